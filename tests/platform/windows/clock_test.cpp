// platform/system_clock.h on Windows: the steady clock is the time since the
// system started, which setting the date leaves be.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "platform/system_clock.h"

namespace juxo {
namespace {

TEST(SystemClock, TheSteadyClockIsTheTickCount) {
  SystemClock clock;
  const auto before = static_cast<std::int64_t>(GetTickCount64());
  const std::int64_t steady = clock.Milliseconds();
  const auto after = static_cast<std::int64_t>(GetTickCount64());
  EXPECT_LE(before, steady);
  EXPECT_LE(steady, after);
}

}  // namespace
}  // namespace juxo
