#pragma once

#include <cstdint>

#include "util/interruptions.h"

namespace juxo {

// A steady clock that times every wait, and a short sleep between retries.
// No wait is timed by the calendar clock: it may be set forward or back at
// any moment (by NTP's first answer on a board without a clock of its own,
// or by hand).
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since a point of the clock's own, never set with the
  // calendar: it only moves forward, at the pace of real time.
  virtual std::int64_t Milliseconds() const = 0;
  // Sleeps `milliseconds`. Throws Interrupted, at once or as soon as it
  // comes, when the program is told to end.
  virtual void Nap(int milliseconds) = 0;
};

}  // namespace juxo
