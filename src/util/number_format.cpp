// Fixed-decimal texts by decimal rounding of the shortest form std::to_chars gives.
#include "util/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace varsel {
namespace {

// `shortest` is a plain decimal ("-0.000125", "229.45", "1e+300" never: fixed form). The digits
// after the point are rounded to `decimals` by the next digit, half away from zero.
std::string RoundDecimal(std::string_view shortest, int decimals, DecimalSign sign) {
  decimals = std::clamp(decimals, 0, 15);
  bool negative = false;
  if (!shortest.empty() && shortest.front() == '-') {
    negative = true;
    shortest.remove_prefix(1);
  }
  const size_t point = shortest.find('.');
  std::string whole(shortest.substr(0, point));
  std::string fraction;
  if (point != std::string_view::npos) fraction = shortest.substr(point + 1);
  const bool up = fraction.size() > static_cast<size_t>(decimals) && fraction[decimals] >= '5';
  fraction.resize(static_cast<size_t>(decimals), '0');
  // Digits as one number, so that a carry runs from the last decimal into the whole part.
  std::string digits = whole + fraction;
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  const size_t wholeDigits = digits.size() - static_cast<size_t>(decimals);
  std::string out;
  out.reserve(digits.size() + 2);
  if (negative && digits.find_first_not_of('0') != std::string::npos) out += '-';
  out.append(digits, 0, wholeDigits);
  if (decimals > 0) {
    out += static_cast<char>(sign);
    out.append(digits, wholeDigits, std::string::npos);
  }
  return out;
}

template <typename T>
std::string Fixed(T v, int decimals, DecimalSign sign) {
  if (!std::isfinite(v)) return {};
  // The shortest fixed form of a double has at most 309 whole digits or 324 after the point.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return RoundDecimal(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), decimals, sign);
}

}  // namespace

std::string FormatFixed(double v, int decimals, DecimalSign sign) { return Fixed(v, decimals, sign); }

std::string FormatFixed(float v, int decimals, DecimalSign sign) { return Fixed(v, decimals, sign); }

std::string FormatTrimmed(double v, int maxDecimals, DecimalSign sign) {
  std::string s = Fixed(v, maxDecimals, sign);
  const size_t mark = s.find(static_cast<char>(sign));
  if (mark == std::string::npos) return s;
  size_t end = s.size();
  while (end > mark + 1 && s[end - 1] == '0') --end;
  if (end == mark + 1) --end;
  s.resize(end);
  return s;
}

}  // namespace varsel
