// platform/system_clock.h on Windows: the steady clock is the time since the
// system started, which setting the date leaves be, and the calendar is the
// C library's.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <ctime>

#include "platform/system_clock.h"

namespace juxo {
namespace {

TEST(SystemClock, TheSteadyClockIsTheTickCountAndTheCalendarTheCLibrarys) {
  SystemClock clock;
  const auto before = static_cast<std::int64_t>(GetTickCount64());
  const std::int64_t steady = clock.Milliseconds();
  const auto after = static_cast<std::int64_t>(GetTickCount64());
  EXPECT_LE(before, steady);
  EXPECT_LE(steady, after);
  const auto calendar_before = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t calendar = clock.Seconds();
  EXPECT_LE(calendar_before, calendar);
  EXPECT_LE(calendar, static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace
}  // namespace juxo
