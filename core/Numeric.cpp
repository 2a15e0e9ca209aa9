/*
 * Turns field text into 32-bit integers and back, and does arithmetic that reports overflow as an
 * empty optional. TextToLong checks the syntax itself and leaves only the range check to
 * from_chars. The plain Integer operations detect overflow by widening to 64 bits or by builtins,
 * depending on the compiler; the MaybeInteger overloads go through combine, which calls them only
 * when both operands hold a value.
 */
#include "Numeric.h"

#include <QVarLengthArray>

#include <charconv>
#include <limits>

namespace tallivo {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

template <typename Op> MaybeInteger combine(MaybeInteger a, MaybeInteger b, Op op)
{
    if (!a || !b)
        return std::nullopt;
    return op(*a, *b);
}

} // namespace

MaybeInteger TextToLong(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;

    bool negative = false;
    if (first < last && (text[first] == u'+' || text[first] == u'-')) {
        negative = text[first] == u'-';
        ++first;
    }
    // Catches empty text, blanks only and a lone sign. Blanks after a sign are not skipped, so "-
    // 5" gets past here and fails at the digit check.
    if (first == last)
        return std::nullopt;

    // from_chars works on narrow characters and takes '-' but not '+', so the sign and the
    // already-checked ASCII digits are copied over.
    QVarLengthArray<char, 32> digits;
    digits.reserve(last - first + 1);
    if (negative)
        digits.append('-');
    for (qsizetype i = first; i < last; ++i) {
        if (!isAsciiDigit(text[i]))
            return std::nullopt;
        digits.append(static_cast<char>(text[i].unicode()));
    }

    Integer value = 0;
    const char *end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, 10);
    // The sign is parsed together with the digits, so "-2147483648" fits while "2147483648" is
    // reported as out of range.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

MaybeInteger fieldToLong(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return TextToLong(QStringView(*text));
}

QString LongToText(Integer value)
{
    // The longest value, "-2147483648", takes 11 characters. to_chars writes no terminator, so the
    // length comes from ptr.
    char buffer[16];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 10);
    Q_ASSERT(ec == std::errc());
    return QString::fromLatin1(buffer, ptr - buffer);
}

#if defined(_MSC_VER) && !defined(__clang__)
// MSVC has no overflow builtins; the 64-bit product of two 32-bit values is always exact.
namespace {
MaybeInteger narrow(std::int64_t wide)
{
    if (wide < std::numeric_limits<Integer>::min() || wide > std::numeric_limits<Integer>::max())
        return std::nullopt;
    return static_cast<Integer>(wide);
}
} // namespace

MaybeInteger checkedAdd(Integer a, Integer b)
{
    // Widening a first makes the sum 64-bit: 2147483647 + 1 reaches narrow as 2147483648 and fails
    // there instead of overflowing.
    return narrow(std::int64_t{a} + b);
}

MaybeInteger checkedSub(Integer a, Integer b)
{
    return narrow(std::int64_t{a} - b);
}

MaybeInteger checkedMul(Integer a, Integer b)
{
    return narrow(std::int64_t{a} * b);
}
#else
MaybeInteger checkedAdd(Integer a, Integer b)
{
    Integer r;
    if (__builtin_add_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

MaybeInteger checkedSub(Integer a, Integer b)
{
    Integer r;
    if (__builtin_sub_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

MaybeInteger checkedMul(Integer a, Integer b)
{
    Integer r;
    if (__builtin_mul_overflow(a, b, &r))
        return std::nullopt;
    return r;
}
#endif

MaybeInteger checkedAdd(MaybeInteger a, MaybeInteger b)
{
    // x and y are plain Integers, so overload resolution picks the Integer version, not this one
    // again.
    return combine(a, b, [](Integer x, Integer y) { return checkedAdd(x, y); });
}

MaybeInteger checkedSub(MaybeInteger a, MaybeInteger b)
{
    return combine(a, b, [](Integer x, Integer y) { return checkedSub(x, y); });
}

MaybeInteger checkedMul(MaybeInteger a, MaybeInteger b)
{
    return combine(a, b, [](Integer x, Integer y) { return checkedMul(x, y); });
}

} // namespace tallivo
