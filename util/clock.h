#pragma once

#include <cstdint>

namespace juxo {

// The calendar clock in whole seconds, and a short sleep between retries.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t Seconds() = 0;
  virtual void Nap(int milliseconds) = 0;
};

}  // namespace juxo
