// util/shared_files.h: the wait for a file that another node holds is timed
// by the steady clock, so that setting the calendar during it (NTP's first
// answer on a board without a clock of its own) neither ends nor stretches
// it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_clock.h"
#include "support/memory_files.h"
#include "support/saves_for_test.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Against = MemoryFiles::Against;

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kYears = 20 * 365 * kDay;

// A clock whose calendar is set by `by` milliseconds after its `nap`th nap.
// A wait that passes a minute is cut short, so that a wait timed by the
// calendar fails the test instead of lasting for years.
class SetCalendarClock : public FakeClock {
 public:
  struct Step {
    int nap;
    std::int64_t by;
  };
  explicit SetCalendarClock(std::vector<Step> steps) : steps_(std::move(steps)) {}
  void Nap(int milliseconds) override {
    FakeClock::Nap(milliseconds);
    for (const Step& step : steps_) {
      if (step.nap == static_cast<int>(Naps().size())) SetCalendar(step.by);
    }
    if (Milliseconds() - start_ > 60'000) throw Interrupted{15};
  }

 private:
  std::vector<Step> steps_;
  std::int64_t start_ = Milliseconds();
};

// The calendar set a second forward and a second back in turn, at every
// other nap of the whole wait.
std::vector<SetCalendarClock::Step> ToAndFro() {
  std::vector<SetCalendarClock::Step> steps;
  for (int nap = 1; nap < 900; nap += 2) steps.push_back({nap, nap % 4 == 1 ? 1000 : -1000});
  return steps;
}

TEST(SteadyWait, SettingTheCalendarDuringAWaitNeitherEndsNorStretchesIt) {
  struct Case {
    const char* what;
    std::vector<SetCalendarClock::Step> steps;
  } cases[] = {
      {"nothing set", {}},
      {"a day forward at the first nap", {{1, kDay}}},
      {"a day back at the first nap", {{1, -kDay}}},
      {"twenty years forward, as a board's first NTP answer does", {{1, kYears}}},
      {"an hour back, then two forward", {{40, -kDay / 24}, {80, kDay / 12}}},
      {"back by years just before the limit", {{790, -kYears}}},
      {"a second forward and back in turn", ToAndFro()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFiles dir;
    dir.Put("JUXO1.CFG", "old\r\n");
    dir.Hold("JUXO1.CFG", Against::kReaders);
    SetCalendarClock clock(c.steps);
    const std::int64_t start = clock.Milliseconds();
    Outcome outcome = Outcome::kOpened;
    EXPECT_NO_THROW(outcome = OpenShared(dir, clock, "JUXO1.CFG", OpenMode::kReadText, 20));
    EXPECT_EQ(outcome, Outcome::kHeld);
    const std::int64_t waited = clock.Milliseconds() - start;
    EXPECT_GT(waited, 20'000);
    EXPECT_LE(waited, 21'000);
  }
}

// The savers and loaders wait by the same rule.
TEST(SteadyWait, ASaveAndALoadWaitTheirTwentySecondsWhateverTheCalendarDoes) {
  for (std::int64_t by : {kYears, -kYears}) {
    MemoryFiles dir;
    dir.Put("JUXO.KEY", "old\r\n");
    dir.Hold("JUXO.KEY", Against::kReaders);
    SetCalendarClock clock({{1, by}});
    std::int64_t start = clock.Milliseconds();
    EXPECT_EQ(LoadTextFile(dir, clock, "JUXO.KEY", OpenMode::kReadText).status,
              LoadStatus::kFailed);
    EXPECT_GT(clock.Milliseconds() - start, 20'000) << by;
    SetCalendarClock other({{1, by}});
    start = other.Milliseconds();
    EXPECT_EQ(SaveLinesForTest(dir, other, "JUXO.KEY", {"new"}), SaveStatus::kCantOpen);
    EXPECT_GT(other.Milliseconds() - start, 20'000) << by;
    EXPECT_LE(other.Milliseconds() - start, 21'000) << by;
    EXPECT_EQ(dir.Get("JUXO.KEY"), "old\r\n");
  }
}

}  // namespace
}  // namespace juxo::test
