// platform/system_clock.h on POSIX: the steady clock is the system's
// monotonic one, which setting the date leaves be.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

#include "platform/system_clock.h"

namespace juxo {
namespace {

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

TEST(SystemClock, TheSteadyClockIsTheMonotonicOne) {
  SystemClock clock;
  const std::int64_t before = MonotonicMilliseconds();
  const std::int64_t steady = clock.Milliseconds();
  const std::int64_t after = MonotonicMilliseconds();
  EXPECT_LE(before, steady);
  EXPECT_LE(steady, after);
  // A nap moves the steady clock by at least its length.
  clock.Nap(30);
  EXPECT_GE(clock.Milliseconds() - steady, 30);
}

}  // namespace
}  // namespace juxo
