// Days-since-1899 date-times built from and taken apart into their calendar fields.
#include "util/datetime.h"

#include <cmath>

namespace varsel {
namespace {
constexpr int64_t kMsPerDay = 86400000;
// Days from 0001-01-01 to 1899-12-30.
constexpr int64_t kDelta = 693593;

int64_t DaysFromCivil(int y, int m, int d) {  // days since 0001-01-01 (proleptic Gregorian)
  int64_t days = 0;
  int64_t py = y - 1;
  days = py * 365 + py / 4 - py / 100 + py / 400;
  static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  days += cum[m - 1];
  if (m > 2 && IsLeapYear(y)) days += 1;
  return days + d - 1;
}
}  // namespace

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && IsLeapYear(y)) return 29;
  return dim[m - 1];
}

bool TryEncodeDate(int y, int m, int d, DateTime& out) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  out = static_cast<double>(DaysFromCivil(y, m, d) - kDelta);
  return true;
}

bool TryEncodeTime(int h, int n, int s, int ms, DateTime& out) {
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
  out = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / kMsPerDay;
  return true;
}

DateParts DecodeDateTime(DateTime value) {
  DateParts p;
  // Whole milliseconds from the epoch, rounded once, then split.
  int64_t total = static_cast<int64_t>(std::llround(value * kMsPerDay));
  int64_t days = total >= 0 ? total / kMsPerDay : -((-total + kMsPerDay - 1) / kMsPerDay);
  int64_t ms = total - days * kMsPerDay;
  int64_t n = days + kDelta;  // days since 0001-01-01
  // 400-year cycles
  int64_t y = 1;
  int64_t c400 = n / 146097;
  n %= 146097;
  if (n < 0) {
    n += 146097;
    --c400;
  }
  y += c400 * 400;
  int64_t c100 = n / 36524;
  if (c100 == 4) c100 = 3;
  n -= c100 * 36524;
  y += c100 * 100;
  int64_t c4 = n / 1461;
  n -= c4 * 1461;
  y += c4 * 4;
  int64_t c1 = n / 365;
  if (c1 == 4) c1 = 3;
  n -= c1 * 365;
  y += c1;
  p.year = static_cast<int>(y);
  int m = 1;
  while (n >= DaysInMonth(p.year, m)) {
    n -= DaysInMonth(p.year, m);
    ++m;
  }
  p.month = m;
  p.day = static_cast<int>(n) + 1;
  // 1899-12-30 was a Saturday (7).
  int64_t dow = ((days % 7) + 7) % 7;  // 0 => Saturday
  p.dayOfWeek = static_cast<int>((dow + 6) % 7) + 1;
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p;
}

double RoundHalfEven(double x) { return std::nearbyint(x); }

int64_t RoundHalfEvenInt(double x) { return static_cast<int64_t>(std::nearbyint(x)); }

}  // namespace varsel
