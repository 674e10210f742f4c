// The tests of the suite in locks_suite.h.
#include "locks_suite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/list_names.h"
#include "support/open_modes.h"
#include "support/saves_for_test.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

// Read-append counts as a writer, because a hold against writers keeps that mode out as well; the
// expectations below split the modes by this answer.
bool Writes(OpenMode mode) {
  return mode == OpenMode::kWriteText || mode == OpenMode::kReadAppendText;
}

// A failed listing is recorded with EXPECT, not ASSERT, since ASSERT returns without a value and
// cannot stand in a function that returns one.
std::vector<std::string> NamesOf(Files& files) {
  std::vector<std::string> names;
  EXPECT_TRUE(ListNames(files, names));
  return names;
}

TEST_P(SharedFilesHeld, AHeldFileIsRetriedForMoreThanTheLimitAndAtMostOneSecondMore) {
  // The starts differ because the wait ends on a whole second of the clock: with limit 20, a start
  // at ms 0 must give up exactly 21,000 ms later, while a start at ms 999 may do so from 20,001 ms
  // on.
  struct Case {
    std::int32_t limit;
    int start_millisecond;  // where in its second the first try falls
  } cases[] = {{20, 0}, {20, 999}, {0, 0}, {0, 990}, {3, 500}};
  // Every mode meets every case in a new World, so the naps and descriptors checked belong to one
  // wait alone.
  for (OpenMode mode : kModes) {
    for (const Case& c : cases) {
      World w;
      w.dir->Put("JUXO.KEY", "x\r\n");
      w.clock.Advance(c.start_millisecond);
      std::shared_ptr<void> holder = w.dir->Hold("JUXO.KEY");
      ASSERT_NE(holder, nullptr);
      const std::int64_t start = w.clock.Milliseconds();
      EXPECT_NE(OpenShared(w.files, w.clock, "JUXO.KEY", mode, c.limit), Outcome::kOpened);
      const std::int64_t elapsed = w.clock.Milliseconds() - start;
      SCOPED_TRACE(testing::Message() << ModeName(mode) << " limit " << c.limit << " start at ms "
                                      << c.start_millisecond << ", gave up after " << elapsed);
      // It gives up at the first try in the second after start + limit.
      EXPECT_EQ(w.clock.CalendarSeconds(), start / 1000 + c.limit + 1);
      // More than the limit has to pass even with limit 0, so a held file is retried at least once
      // there too.
      EXPECT_GT(elapsed, std::int64_t{c.limit} * 1000);
      EXPECT_LE(elapsed, std::int64_t{c.limit + 1} * 1000);
      // Without this the loop over the naps would pass on an empty list and prove nothing.
      ASSERT_FALSE(w.clock.Naps().empty());
      for (int nap : w.clock.Naps()) {
        EXPECT_GE(nap, 10);
        EXPECT_LE(nap, 50);
      }
      // Checked while the file is still held, so that a descriptor left by one of the failed tries
      // shows.
      EXPECT_EQ(w.dir->OpenDescriptors(), 0u);
      holder.reset();
      EXPECT_EQ(w.dir->Get("JUXO.KEY"), "x\r\n");
    }
  }
  // The same rule everywhere: a file held for the whole limit does not exist,
  // cannot be loaded, and cannot be saved.
  World w;
  w.dir->Put("JUXO1.CFG", "x\r\n");
  std::shared_ptr<void> holder = w.dir->Hold("JUXO1.CFG");
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(FileExists(w.files, w.clock, "JUXO1.CFG"));
  EXPECT_EQ(LoadTextFile(w.files, w.clock, "JUXO1.CFG", OpenMode::kReadAppendText).status,
            LoadStatus::kFailed);
  EXPECT_EQ(SaveLinesForTest(w.files, w.clock, "JUXO1.CFG", {"y"}), SaveStatus::kCantOpen);
  // The three calls share one clock and each starts on a whole second, so each takes its full 21
  // seconds, 63,000 ms together. A call that gave up early or waited twice would change the sum.
  EXPECT_EQ(w.clock.Milliseconds(), 1'700'000'000'000 + 3 * 21'000);
  EXPECT_EQ(w.dir->OpenDescriptors(), 0u);
  holder.reset();
  EXPECT_EQ(w.dir->Get("JUXO1.CFG"), "x\r\n");
  EXPECT_EQ(NamesOf(w.files), std::vector<std::string>{"JUXO1.CFG"});
}

TEST_P(SharedFilesHeld, AFileHeldAgainstWritersHoldsOffWritersOnlyAndTheWaitEndsWhenItGoes) {
  for (OpenMode mode : kModes) {
    World w;
    w.dir->Put("JUXO1.CFG", "x\r\n");
    // The hold ends by itself after three naps, well within the limit of 20 seconds; a writer must
    // therefore nap three times and then open the file, and a reader must not nap at all.
    std::shared_ptr<void> holder = w.dir->Hold("JUXO1.CFG", HeldAgainst::kWriters, 3);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(OpenShared(w.files, w.clock, "JUXO1.CFG", mode, 20), Outcome::kOpened)
        << ModeName(mode);
    EXPECT_EQ(w.clock.Naps().size(), Writes(mode) ? 3u : 0u) << ModeName(mode);
    EXPECT_EQ(w.dir->OpenDescriptors(), 0u);
  }
  // Held against writers for ever: readers alone get at it.
  for (OpenMode mode : kModes) {
    World w;
    w.dir->Put("JUXO1.CFG", "x\r\n");
    std::shared_ptr<void> holder = w.dir->Hold("JUXO1.CFG", HeldAgainst::kWriters);
    ASSERT_NE(holder, nullptr);
    const TextFileContent content = LoadTextFile(w.files, w.clock, "JUXO1.CFG", mode);
    SCOPED_TRACE(ModeName(mode));
    // The same hold splits the modes: a writer waits out the load's limit and fails, a reader
    // loads without one nap.
    EXPECT_EQ(content.status, Writes(mode) ? LoadStatus::kFailed : LoadStatus::kLoaded);
    EXPECT_EQ(w.clock.Naps().empty(), !Writes(mode));
    EXPECT_EQ(w.dir->OpenDescriptors(), 0u);
  }
}

// Told to end during the wait, a load or save leaves nothing open and the
// file as it was, nothing beside it.
TEST_P(SharedFilesHeld, ASignalDuringTheWaitLeavesNothingOpenOrBehind) {
  for (OpenMode mode : kModes) {
    SCOPED_TRACE(ModeName(mode));
    World w;
    // This clock is passed in place of w.clock, so that the exception comes out of the wait
    // itself.
    InterruptedClock clock;
    w.dir->Put("JUXO.KEY", "old\r\n");
    std::shared_ptr<void> holder = w.dir->Hold("JUXO.KEY");
    ASSERT_NE(holder, nullptr);
    EXPECT_THROW(OpenShared(w.files, clock, "JUXO.KEY", mode, 20), Interrupted);
    EXPECT_THROW(LoadTextFile(w.files, clock, "JUXO.KEY", mode), Interrupted);
    EXPECT_THROW(SaveLinesForTest(w.files, clock, "JUXO.KEY", {"new"}), Interrupted);
    EXPECT_THROW(FileExists(w.files, clock, "JUXO.KEY"), Interrupted);
    // One count after all four calls is enough: a descriptor that any of them left open would
    // still be counted.
    EXPECT_EQ(w.dir->OpenDescriptors(), 0u);
    holder.reset();
    EXPECT_EQ(w.dir->Get("JUXO.KEY"), "old\r\n");
    // The full list of names, not the content alone, would show a second file that the broken-off
    // save had left in the directory.
    EXPECT_EQ(NamesOf(w.files), std::vector<std::string>{"JUXO.KEY"});
  }
}

}  // namespace
}  // namespace juxo::test
