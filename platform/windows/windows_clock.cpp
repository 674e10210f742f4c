/*
 * Takes the time from the C library and leaves naps to the console's interruptible wait.
 */
#include <ctime>

#include "platform/system_clock.h"
#include "platform/windows/windows_console.h"

namespace juxo {

std::int64_t SystemClock::Seconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

void SystemClock::Nap(int milliseconds) {
  NapOrInterrupt(milliseconds);
}

}  // namespace juxo
