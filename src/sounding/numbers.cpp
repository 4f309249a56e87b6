// Number fields of the ascent files, parsed without the C locale's help so that a station
// machine set to a comma separator reads the same numbers.
#include "sounding/numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

#include "util/cp1251.h"
#include "util/datetime.h"
#include "util/error.h"
#include "util/misc.h"

namespace varsel {

namespace {


[[noreturn]] void NotANumber(std::string_view text, const char* what) {
  Raise(ErrorKind::Conversion, "«" + Cp1251ToUtf8(Trim(text)) + "» " + what);
}

}  // namespace

int64_t ParseInteger(std::string_view text) {
  std::string t = Trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) NotANumber(text, "не является целым числом");
  int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) NotANumber(text, "не является целым числом");
    value = value * 10 + (t[i] - '0');
    if (value > 4294967295LL) NotANumber(text, "не является целым числом");
  }
  value = negative ? -value : value;
  if (value < INT32_MIN || value > INT32_MAX) NotANumber(text, "не является целым числом");
  return value;
}

double ParseDecimal(std::string_view text) {
  std::string t = Trim(text);
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t start = i;
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) NotANumber(text, "не является числом");
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++exp;
    if (exp == 0) NotANumber(text, "не является числом");
  }
  if (i != t.size()) NotANumber(text, "не является числом");
  double value = 0;
  auto [end, ec] = std::from_chars(t.data() + start, t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) {
    NotANumber(text, "не является числом");
  }
  return t[0] == '-' ? -value : value;
}

float ToSingle(double value, std::string_view text) {
  if (!(std::fabs(value) <= FLT_MAX)) NotANumber(text, "не является числом");
  return static_cast<float>(value);
}

int64_t RoundClamped(double value) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  if (std::isnan(value)) return 0;
  if (value > kLimit) value = kLimit;
  if (value < -kLimit) value = -kLimit;
  return RoundHalfEvenInt(value);
}

bool IsFixedHeight(float height) {
  if (!(height > -9999.0f)) return false;
  int64_t h = RoundClamped(height);
  return height < 3000.0f ? h % 500 == 0 : h % 1000 == 0;
}

}  // namespace varsel
