// The start-up time comes from a clock that tests replace.
#pragma once

#include "util/datetime.h"

namespace varsel {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime NowUtc() const = 0;
};

class SystemClock : public Clock {
 public:
  DateTime NowUtc() const override;
};

}  // namespace varsel
