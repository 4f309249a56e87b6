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

class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t) : t_(t) {}
  DateTime NowUtc() const override { return t_; }
  void Set(DateTime t) { t_ = t; }

 private:
  DateTime t_;
};

}  // namespace varsel
