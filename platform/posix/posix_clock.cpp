#include "console/console.h"
#include "platform/posix/signals.h"
#include "platform/system_clock.h"

namespace juxo {

using namespace signals;

std::int64_t SystemClock::Milliseconds() const {
  return signals::Milliseconds();
}

void SystemClock::Nap(int milliseconds) {
  // A stop or a continue waits for the terminal's next key read.
  const std::int64_t end = signals::Milliseconds() + milliseconds;
  for (std::int64_t left = milliseconds;; left = end - signals::Milliseconds()) {
    if (g_terminating != 0) throw Interrupted{g_terminating};
    if (left <= 0) return;
    Wait(-1, 0, left, TerminatingSignal);
  }
}

}  // namespace juxo
