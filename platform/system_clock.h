// The system's clock, each platform's own: the steady clock (the system's
// monotonic one), and a nap that the program's interruption (a terminating
// signal, Ctrl-C, a closed console window) cuts short with Interrupted.
#pragma once

#include <cstdint>

#include "util/clock.h"

namespace juxo {

class SystemClock final : public Clock {
 public:
  std::int64_t Milliseconds() const override;
  void Nap(int milliseconds) override;
};

}  // namespace juxo
