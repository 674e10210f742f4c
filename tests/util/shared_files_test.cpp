// util/shared_files.h on a game directory in memory: refusals and missing
// files, which are not waited for, and text mode's lines. The waits for a
// held file are a suite that each Files is held to (locks_suite.h).
#include "util/shared_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/memory_files.h"
#include "support/open_modes.h"
#include "support/saves_for_test.h"

namespace juxo::test {
namespace {

using namespace std::string_literals;

struct GameDir {
  MemoryFiles dir;
  FakeClock clock;
};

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
  EXPECT_EQ(SaveLinesForTest(f.dir, f.clock, "JUXO.KEY", {"new"}), SaveStatus::kCantOpen);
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
