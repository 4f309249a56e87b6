// Moments for tests and benchmarks, from their calendar fields.
#pragma once

#include <stdexcept>

#include "util/datetime.h"

namespace varsel::test {

// A moment (UTC); fields that form no valid date or time throw, which fails the test.
inline DateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                   int msec = 0) {
  DateTime date = 0, time = 0;
  if (!TryEncodeDate(year, month, day, date) ||
      !TryEncodeTime(hour, minute, second, msec, time)) {
    throw std::invalid_argument("no such moment");
  }
  return date + time;
}

}  // namespace varsel::test
