// util/shared_files.h: the wait for a file that another node holds, and
// text mode's lines, on a game directory in memory.
#include "util/shared_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/memory_files.h"
#include "support/open_modes.h"

namespace juxo::test {
namespace {

using Against = MemoryFiles::Against;
using namespace std::string_literals;

bool Writes(OpenMode mode) {
  return mode == OpenMode::kWriteText || mode == OpenMode::kReadAppendText;
}

struct GameDir {
  MemoryFiles dir;
  FakeClock clock;
};

TEST(OpenShared, HeldFileIsRetriedForMoreThanTheLimitAndAtMostOneSecondMore) {
  struct Case {
    std::int32_t limit;
    int start_millisecond;  // where in its second the first try falls
  } cases[] = {{20, 0}, {20, 999}, {0, 0}, {0, 990}, {3, 500}};
  for (OpenMode mode : kModes) {
    for (const Case& c : cases) {
      GameDir f;
      f.dir.Put("JUXO.KEY", "x\r\n");
      f.clock.Advance(c.start_millisecond);
      f.dir.Hold("JUXO.KEY", Against::kReaders);
      const std::int64_t start = f.clock.Milliseconds();
      EXPECT_NE(OpenShared(f.dir, f.clock, "JUXO.KEY", mode, c.limit), Outcome::kOpened);
      const std::int64_t elapsed = f.clock.Milliseconds() - start;
      SCOPED_TRACE(testing::Message() << ModeName(mode) << " limit " << c.limit << " start at ms "
                                      << c.start_millisecond << ", gave up after " << elapsed);
      // It gives up at the first try in the second after start + limit.
      EXPECT_EQ(f.clock.Seconds(), start / 1000 + c.limit + 1);
      EXPECT_GT(elapsed, std::int64_t{c.limit} * 1000);
      EXPECT_LE(elapsed, std::int64_t{c.limit + 1} * 1000);
      ASSERT_FALSE(f.clock.Naps().empty());
      for (int nap : f.clock.Naps()) {
        EXPECT_GE(nap, 10);
        EXPECT_LE(nap, 50);
      }
      EXPECT_EQ(f.dir.Get("JUXO.KEY"), "x\r\n");
    }
  }
  // The same rule everywhere: a file held for the whole limit does not exist,
  // cannot be loaded, and cannot be saved.
  GameDir f;
  f.dir.Put("JUXO1.CFG", "x\r\n");
  f.dir.Hold("JUXO1.CFG", Against::kReaders);
  EXPECT_FALSE(FileExists(f.dir, f.clock, "JUXO1.CFG"));
  EXPECT_EQ(LoadTextFile(f.dir, f.clock, "JUXO1.CFG", OpenMode::kReadAppendText).status,
            LoadStatus::kFailed);
  EXPECT_EQ(SaveTextFile(f.dir, f.clock, "JUXO1.CFG", {"y"}), SaveStatus::kCantOpen);
  EXPECT_EQ(f.dir.Get("JUXO1.CFG"), "x\r\n");
  EXPECT_EQ(f.clock.Milliseconds(), 1'700'000'000'000 + 3 * 21'000);
}

TEST(OpenShared, AFileHeldAgainstWritersHoldsOffWritersOnlyAndTheWaitEndsWhenItGoes) {
  for (OpenMode mode : kModes) {
    GameDir f;
    f.dir.Put("JUXO1.CFG", "x\r\n");
    f.dir.Hold("JUXO1.CFG", Against::kWriters, 3);
    auto file = OpenShared(f.dir, f.clock, "JUXO1.CFG", mode, 20);
    EXPECT_EQ(file, Outcome::kOpened) << ModeName(mode);
    EXPECT_EQ(f.clock.Naps().size(), Writes(mode) ? 3u : 0u) << ModeName(mode);
  }
}

TEST(OpenShared, PermissionRefusalFailsAtOnce) {
  for (OpenMode mode : kModes) {
    GameDir f;
    f.dir.Put("JUXO.KEY", "old\r\n");
    f.dir.Refuse("JUXO.KEY");
    EXPECT_NE(OpenShared(f.dir, f.clock, "JUXO.KEY", mode, 20), Outcome::kOpened) << ModeName(mode);
    EXPECT_EQ(LoadTextFile(f.dir, f.clock, "JUXO.KEY", mode).status, LoadStatus::kFailed);
    EXPECT_TRUE(f.clock.Naps().empty()) << ModeName(mode);
  }
  GameDir f;
  f.dir.Put("JUXO.KEY", "old\r\n");
  f.dir.Refuse("JUXO.KEY");
  EXPECT_FALSE(FileExists(f.dir, f.clock, "JUXO.KEY"));
  EXPECT_EQ(SaveTextFile(f.dir, f.clock, "JUXO.KEY", {"new"}), SaveStatus::kCantOpen);
  EXPECT_TRUE(f.clock.Naps().empty());
  EXPECT_EQ(f.dir.Get("JUXO.KEY"), "old\r\n");
  EXPECT_EQ(Names(f.dir), std::vector<std::string>{"JUXO.KEY"});
}

// Only a save creates a file: no open and no load does, in any mode.
TEST(OpenShared, MissingFileFailsAtOnceInEveryModeAndIsNeverCreated) {
  for (OpenMode mode : kModes) {
    GameDir f;
    EXPECT_NE(OpenShared(f.dir, f.clock, "JUXO2.CFG", mode, 20), Outcome::kOpened)
        << ModeName(mode);
    EXPECT_EQ(LoadTextFile(f.dir, f.clock, "JUXO2.CFG", mode).status, LoadStatus::kMissing)
        << ModeName(mode);
    EXPECT_TRUE(f.clock.Naps().empty());
    EXPECT_TRUE(Names(f.dir).empty()) << ModeName(mode);
  }
  GameDir f;
  EXPECT_FALSE(FileExists(f.dir, f.clock, "JUXO1.CFG"));
}

TEST(OpenShared, WriteModesNeverEmptyTheFile) {
  for (OpenMode mode : {OpenMode::kWriteText, OpenMode::kReadAppendText}) {
    GameDir f;
    f.dir.Put("JUXO.KEY", "keep\r\n");
    EXPECT_EQ(OpenShared(f.dir, f.clock, "JUXO.KEY", mode, 20), Outcome::kOpened);
    EXPECT_EQ(f.dir.Get("JUXO.KEY"), "keep\r\n") << ModeName(mode);
  }
}

TEST(OpenShared, SignalDuringTheWaitLeavesNothingOpenOrBehind) {
  for (OpenMode mode : kModes) {
    GameDir f;
    InterruptedClock clock;
    f.dir.Put("JUXO.KEY", "old\r\n");
    f.dir.Hold("JUXO.KEY", Against::kReaders);
    EXPECT_THROW(OpenShared(f.dir, clock, "JUXO.KEY", mode, 20), Interrupted);
    EXPECT_THROW(LoadTextFile(f.dir, clock, "JUXO.KEY", mode), Interrupted);
    EXPECT_THROW(SaveTextFile(f.dir, clock, "JUXO.KEY", {"new"}), Interrupted);
    EXPECT_EQ(f.dir.Get("JUXO.KEY"), "old\r\n") << ModeName(mode);
    EXPECT_EQ(Names(f.dir), std::vector<std::string>{"JUXO.KEY"});
  }
}

TEST(ReadTextLines, ReadsTextModeLikeDos) {
  const std::string long_line(100'000, 'L');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},                 // bare LF, last line without one
      {"a\r\r\nb\rc\r\n", {"a", "bc"}},             // every CR goes, wherever it is
      {"\r", {}},                                   // a lone CR is no line
      {"\n\n", {"", ""}},                           // a final LF starts no further line
      {"one\r\ntw\x1aignored\r\n", {"one", "tw"}},  // Ctrl-Z ends the file
      {"one\r\n\x1a", {"one"}},
      {"\x1a\r\nx", {}},
      {"a\tb \0c\r\n"s, {"a\tb \0c"s}},  // tabs, blanks and NUL bytes stay
      {long_line + "\r\n" + long_line, {long_line, long_line}},
  };
  for (const Case& c : cases) {
    GameDir f;
    f.dir.Put("JUXO.KEY", c.bytes);
    for (OpenMode mode : {OpenMode::kReadText, OpenMode::kReadAppendText}) {
      TextFileContent content = LoadTextFile(f.dir, f.clock, "JUXO.KEY", mode);
      EXPECT_EQ(content.status, LoadStatus::kLoaded);
      EXPECT_EQ(content.lines, c.lines) << testing::PrintToString(c.bytes.substr(0, 40));
    }
  }
}

}  // namespace
}  // namespace juxo::test
