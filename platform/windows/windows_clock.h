// The system's clock on Windows.
#pragma once

#include <cstdint>

#include "util/clock.h"

namespace juxo {

// The calendar clock in whole seconds, and a nap that Ctrl-C, Ctrl-Break or
// a closed window cuts short with Interrupted.
class SystemClock final : public Clock {
 public:
  std::int64_t Seconds() override;
  void Nap(int milliseconds) override;
};

}  // namespace juxo
