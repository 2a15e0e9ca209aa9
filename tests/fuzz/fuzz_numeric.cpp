// Any byte string, read as UTF-8 and as UTF-16 field text, either fails to convert or gives
// the value an independent parse gives; and every Integer survives LongToText and back.

#include "Numeric.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A deliberately plain reading of the accepted notation, sharing nothing with the
// production code: blanks, an optional sign, digits, blanks.
tallivo::MaybeInteger referenceParse(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto blank = [&](qsizetype at) { return text[at] == u' ' || text[at] == u'\t'; };
    while (i < n && blank(i))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t magnitude = 0;
    bool tooLarge = false;
    qsizetype digits = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        if (magnitude > 2147483648LL) {
            tooLarge = true;
            magnitude = 2147483648LL; // keep it small; only "too large" matters from here
        }
        ++i;
        ++digits;
    }
    while (i < n && blank(i))
        ++i;
    if (digits == 0 || i != n || tooLarge)
        return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL || value < -2147483648LL)
        return std::nullopt;
    return static_cast<tallivo::Integer>(value);
}

void check(const QString &text)
{
    if (tallivo::TextToLong(text) != referenceParse(text))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    check(QString::fromUtf8(bytes, static_cast<qsizetype>(size)));

    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    check(QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())));

    if (size >= 4) {
        tallivo::Integer n;
        std::memcpy(&n, data, sizeof n);
        const QString text = tallivo::LongToText(n);
        if (tallivo::TextToLong(text) != n)
            __builtin_trap();
        if (text != QString::fromStdString(std::to_string(n)))
            __builtin_trap();
    }
    return 0;
}
