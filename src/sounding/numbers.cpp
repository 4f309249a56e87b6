// Number fields of the ascent files, parsed without the C locale's help so that a station
// machine set to a comma separator reads the same numbers.
#include "sounding/numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "util/cp1251.h"
#include "util/datetime.h"
#include "util/error.h"
#include "util/misc.h"

namespace varsel {

namespace {


// Shared failure exit of the parsers below; quotes the caller's text, trimmed and turned into
// UTF-8.
[[noreturn]] void NotANumber(std::string_view text, const char* what) {
  Raise(ErrorKind::Conversion, "«" + Cp1251ToUtf8(Trim(text)) + "» " + what);
}

}  // namespace

int64_t ParseInteger(std::string_view text) {
  const std::string_view t = TrimmedView(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) NotANumber(text, "не является целым числом");
  int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) NotANumber(text, "не является целым числом");
    value = value * 10 + (t[i] - '0');
    // Tested after each digit, so the value never passes 42949672959 and a digit string of any
    // length cannot overflow 64 bits.
    if (value > 4294967295LL) NotANumber(text, "не является целым числом");
  }
  value = negative ? -value : value;
  // The sign is applied first because the range is lopsided: -2147483648 passes, 2147483648 does
  // not.
  if (value < INT32_MIN || value > INT32_MAX) NotANumber(text, "не является целым числом");
  return value;
}

bool StrictDecimal(std::string_view t, double& value) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // from_chars takes no leading "+", so the sign is left out of its range and applied at the end.
  const size_t start = i;
  size_t digits = 0, fraction = 0;
  int64_t whole = 0;  // the first 18 digits, point ignored
  auto take = [&] {
    // Digits past the 18th are counted but not added, which keeps the sum inside 64 bits; such
    // long numbers go to from_chars anyway.
    if (digits < 18) whole = whole * 10 + (t[i] - '0');
    ++i, ++digits;
  };
  while (i < t.size() && IsDigit(t[i])) take();
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) take(), ++fraction;
  }
  // A lone sign or point fails here, while ".5" and "5." pass.
  if (digits == 0) return false;
  bool exponent = false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  double v = 0;
  if (!exponent && digits <= 15) {
    // The usual field: up to 15 digits are an exact double and so is every power of ten up
    // to 10^15, so one division rounds the value correctly, as from_chars would.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // For "-12.50" the digits give 1250 and the fraction 2, so 1250 / 100 = 12.5, negated below.
    v = static_cast<double>(whole) / kPow10[fraction];
  } else {
    // Longer numbers and those with an exponent; a result out of range, such as 1e999, comes back
    // as an error code and is refused.
    auto [end, ec] = std::from_chars(t.data() + start, t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
  }
  value = negative ? -v : v;
  return true;
}

bool StrictSingleByDouble(std::string_view t, float& value) {
  double v = 0;
  // The range is tested before the cast, since converting a double beyond float's range is
  // undefined; on failure the caller's value stays untouched.
  if (!StrictDecimal(t, v) || !(std::fabs(v) <= FLT_MAX)) return false;
  value = static_cast<float>(v);
  return true;
}

double ParseDecimal(std::string_view text) {
  double value = 0;
  if (!StrictDecimal(TrimmedView(text), value)) NotANumber(text, "не является числом");
  return value;
}

float ToSingle(double value, std::string_view text) {
  // Written as a negated "<=" so that NaN, which fails every comparison, is refused along with
  // infinity.
  if (!(std::fabs(value) <= FLT_MAX)) NotANumber(text, "не является числом");
  return static_cast<float>(value);
}

int64_t RoundClamped(double value) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  // NaN would slip past both limit tests below, so it gets its own result.
  if (std::isnan(value)) return 0;
  if (value > kLimit) value = kLimit;
  if (value < -kLimit) value = -kLimit;
  return RoundHalfEvenInt(value);
}

bool IsFixedHeight(float height) {
  // The negated test also turns away NaN, which RoundClamped would make 0, a whole step.
  if (!(height > -9999.0f)) return false;
  int64_t h = RoundClamped(height);
  // The unrounded height picks the step and the rounded one is divided: 1500.4 counts as 1500 and
  // qualifies, 3500 leaves 500 and does not.
  return height < 3000.0f ? h % 500 == 0 : h % 1000 == 0;
}

}  // namespace varsel
