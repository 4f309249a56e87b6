// The system clock as a date-time in UTC.
#include "station/clock.h"

#include <chrono>

namespace varsel {

DateTime SystemClock::NowUtc() const {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // 1970-01-01 is day 25569 of the station's calendar.
  return 25569.0 + static_cast<double>(ms) / 86400000.0;
}

}  // namespace varsel
