// Date-time values as the station's tools keep them: days since 30 December 1899 (double),
// the fraction being the time of day, UTC.
#pragma once

#include <cstdint>

namespace varsel {

using DateTime = double;

struct DateParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, msec = 0;
  int dayOfWeek = 0;  // 1 = Sunday ... 7 = Saturday
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// False when the fields do not form a valid date (year 1..9999) or time (h 0..23, m/s 0..59, ms 0..999).
bool TryEncodeDate(int year, int month, int day, DateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, DateTime& out);
// Splits a value into its fields; the time is rounded to the nearest millisecond first,
// so 59.9999 s never shows as second 60.
DateParts DecodeDateTime(DateTime value);

// Round half to even, as everywhere in this system.
double RoundHalfEven(double x);
int64_t RoundHalfEvenInt(double x);

}  // namespace varsel
