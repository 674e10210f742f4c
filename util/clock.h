#pragma once

#include <cstdint>

#include "util/interruptions.h"

namespace juxo {

// The calendar clock in whole seconds, and a short sleep between retries.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t Seconds() = 0;
  // Sleeps `milliseconds`. Throws Interrupted, at once or as soon as it
  // comes, when the program is told to end.
  virtual void Nap(int milliseconds) = 0;
};

}  // namespace juxo
