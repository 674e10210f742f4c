#include <windows.h>

#include "platform/system_clock.h"
#include "platform/windows/windows_console.h"

namespace juxo {

std::int64_t SystemClock::Milliseconds() const {
  // The time since the system started: setting the date leaves it be.
  return static_cast<std::int64_t>(GetTickCount64());
}

void SystemClock::Nap(int milliseconds) {
  NapOrInterrupt(milliseconds);
}

}  // namespace juxo
