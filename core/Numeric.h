#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace tallivo {

// Every count, penalty, subtotal, bonus and total.
using Integer = std::int32_t;

// A value that may have failed to come into being. An empty result is a failure; callers
// have to look before they can take the value.
using MaybeInteger = std::optional<Integer>;

// Converts the text of a field into an Integer.
//
// Accepted, and nothing else: any number of blanks (space or tab), an optional '+' or '-',
// one or more ASCII digits '0'-'9', any number of blanks. Leading zeros are allowed.
// Fails for:
//  - an empty text, or blanks only;
//  - a sign without digits, or blanks between the sign and the digits;
//  - any other character anywhere, including non-ASCII digits, digit grouping, a decimal
//    mark, an exponent or a radix prefix ("12abc", "1,000", "1.5", "1e3", "0x10");
//  - a value outside [-2147483648, 2147483647].
// The conversion never consults the locale: an operator's regional settings cannot change
// what a field counts.
[[nodiscard]] MaybeInteger TextToLong(QStringView text);

// Plain decimal: digits, with a leading '-' for negative values; no blanks, no grouping.
[[nodiscard]] QString LongToText(Integer value);

// Guarded arithmetic: a result outside the Integer range fails instead of wrapping.
[[nodiscard]] MaybeInteger checkedAdd(Integer a, Integer b);
[[nodiscard]] MaybeInteger checkedSub(Integer a, Integer b);
[[nodiscard]] MaybeInteger checkedMul(Integer a, Integer b);

// The same operations on values that may already have failed; a failure carries through.
[[nodiscard]] MaybeInteger checkedAdd(MaybeInteger a, MaybeInteger b);
[[nodiscard]] MaybeInteger checkedSub(MaybeInteger a, MaybeInteger b);
[[nodiscard]] MaybeInteger checkedMul(MaybeInteger a, MaybeInteger b);

// TextToLong of a text that itself may not have been read.
[[nodiscard]] MaybeInteger fieldToLong(const std::optional<QString> &text);

} // namespace tallivo
