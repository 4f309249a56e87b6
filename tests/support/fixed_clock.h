// A clock that always tells the same moment, for tests and benchmarks.
#pragma once

#include "station/clock.h"

namespace varsel {

class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t) : t_(t) {}
  DateTime NowUtc() const override { return t_; }
  void Set(DateTime t) { t_ = t; }

 private:
  DateTime t_;
};

}  // namespace varsel
