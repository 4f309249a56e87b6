// Number fields of the ascent files: strict decimal and integer parsing with "." as the
// separator whatever the locale, and the narrowing to the single-precision level fields.
#pragma once

#include <cstdint>
#include <string_view>

namespace varsel {

// A decimal integer with an optional sign; blanks (codes up to 32) around it are ignored.
// Anything else, an empty text or a value outside 32 bits raises a conversion error.
int64_t ParseInteger(std::string_view text);
// A decimal number with an optional sign, "." as separator and an optional exponent; blanks
// around it are ignored. "inf", "nan", hexadecimal and an empty text raise a conversion error.
double ParseDecimal(std::string_view text);
// The value of `text` when it is exactly an optional sign, digits with an optional "." among
// or after them, and an optional exponent ("e" or "E", optional sign, digits): correctly
// rounded, the double from_chars gives. False for anything else (blanks included) and for a
// value beyond the double's range either way.
bool StrictDecimal(std::string_view text, double& value);
// The same text as a level field: the double above rounded to single precision, false also
// for a value beyond single precision.
bool StrictSingle(std::string_view text, float& value);
// `value` as a level field; a value beyond single precision raises a conversion error
// instead of becoming infinity.
float ToSingle(double value, std::string_view text);
// Round half to even, clamped to +-2^53 so that a wild value read from a file cannot overflow
// the integer it is compared as.
int64_t RoundClamped(double value);
// A level at a whole height step: a multiple of 500 m below 3000 m, of 1000 m from 3000 m up.
// The missing value never qualifies; 0 and negative multiples do.
bool IsFixedHeight(float height);

}  // namespace varsel
