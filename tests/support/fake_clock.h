#pragma once

#include <cstdint>
#include <vector>

#include "util/clock.h"
#include "util/interruptions.h"

namespace juxo::test {

// A clock that moves only when told to, or by the naps taken on it.
class FakeClock : public Clock {
 public:
  // The calendar in whole seconds: the steady clock, as set by SetCalendar.
  std::int64_t CalendarSeconds() const { return (milliseconds_ + calendar_set_by_) / 1000; }
  void Nap(int milliseconds) override {
    naps_.push_back(milliseconds);
    milliseconds_ += milliseconds;
  }
  void Advance(std::int64_t milliseconds) { milliseconds_ += milliseconds; }
  std::int64_t Milliseconds() const override { return milliseconds_; }
  // Sets the calendar forward (back when negative); the steady clock stays.
  void SetCalendar(std::int64_t by_milliseconds) { calendar_set_by_ += by_milliseconds; }
  const std::vector<int>& Naps() const { return naps_; }

 private:
  std::int64_t milliseconds_ = 1'700'000'000'000;
  std::int64_t calendar_set_by_ = 0;
  std::vector<int> naps_;
};

// A fake clock whose every nap is cut short by a terminating signal (SIGTERM),
// as the program's own clock is when it is told to end during a wait.
class InterruptedClock : public FakeClock {
 public:
  void Nap(int) override { throw Interrupted{15}; }
};

}  // namespace juxo::test
