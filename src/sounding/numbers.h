// Number fields of the ascent files: strict decimal and integer parsing with "." as the
// separator whatever the locale, and the narrowing to the single-precision level fields.
#pragma once

#include <cstddef>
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
bool StrictSingleByDouble(std::string_view text, float& value);
// The same, with the usual level field (at most 7 digits, no exponent) taken a shorter way
// that gives the same float. Inline: the profile reader calls it for every field.
inline bool StrictSingle(std::string_view t, float& value) {
  // Its digits m < 2^24 over 10^k (k <= 7) lie at least 2^-41 of themselves away from any
  // point halfway between two floats, and m times the double nearest 10^-k is within 2^-52
  // of m / 10^k: so rounding that product to float gives the float that from_chars' double
  // rounds to, with no division.
  size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  int32_t whole = 0;
  size_t digits = 0, fraction = 0;
  bool point = false;
  for (; i < t.size() && digits <= 7; ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      whole = whole * 10 + (c - '0');
      ++digits;
      fraction += point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i != t.size() || digits == 0 || digits > 7) return StrictSingleByDouble(t, value);
  static constexpr double kInversePow10[] = {1, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
  const double v = static_cast<double>(whole) * kInversePow10[fraction];
  value = static_cast<float>(negative ? -v : v);
  return true;
}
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
