#include "platform/posix/posix_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

constexpr OpenMode kModes[] = {OpenMode::kReadText, OpenMode::kWriteText, OpenMode::kReadAppendText,
                               OpenMode::kReadBinary};

const char* ModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadText:
      return "rt";
    case OpenMode::kWriteText:
      return "wt";
    case OpenMode::kReadAppendText:
      return "a+t";
    case OpenMode::kReadBinary:
      return "rb";
  }
  return "?";
}

using Files = FaultyGameDir;

// Every call of a load failing in turn: the lines come whole or not at all.
TEST(LoadUnderFaults, EveryFailingCallGivesTheLinesOrAFailure) {
  for (OpenMode mode : kModes) {
    if (mode == OpenMode::kWriteText) continue;
    for (int n = 1;; ++n) {
      Files f;
      f.dir.Put("juxo1.cfg", "one\r\ntwo\r\n");
      f.calls.FailAt(n);
      TextFileContent content = LoadTextFile(f.posix, f.clock, "JUXO1.CFG", mode);
      SCOPED_TRACE(testing::Message() << ModeName(mode) << ", call " << n << " failed");
      EXPECT_EQ(f.calls.OpenDescriptors(), 0u);
      EXPECT_NE(content.status, LoadStatus::kMissing);
      if (content.status == LoadStatus::kLoaded) {
        EXPECT_EQ(content.lines, (std::vector<std::string>{"one", "two"}));
      } else {
        EXPECT_TRUE(content.lines.empty());
      }
      EXPECT_EQ(Names(f.dir.Path()), std::vector<std::string>{"juxo1.cfg"});
      if (f.calls.Calls().size() < static_cast<std::size_t>(n)) break;
    }
  }
}

TEST(SaveTextFile, WritesEachLineWithCrLf) {
  const std::string long_line(5000, 'x');
  struct Case {
    std::vector<std::string> lines;
    std::string bytes;
  } cases[] = {
      {{}, ""},
      {{""}, "\r\n"},
      {{"5", "", "1"}, "5\r\n\r\n1\r\n"},
      {{"a\nb"}, "a\r\nb\r\n"},  // a line feed inside a line is written as text mode writes it
      {{long_line}, long_line + "\r\n"},
  };
  for (const Case& c : cases) {
    Files f;
    f.dir.Put("JUXO.KEY", "an older and longer content\r\n");
    EXPECT_EQ(SaveTextFile(f.posix, f.clock, "JUXO.KEY", c.lines), SaveStatus::kSaved);
    EXPECT_EQ(f.dir.Get("JUXO.KEY"), c.bytes);
    EXPECT_EQ(Names(f.dir.Path()), std::vector<std::string>{"JUXO.KEY"});
    EXPECT_EQ(f.calls.OpenDescriptors(), 0u);
  }
  Files f;  // a new file
  EXPECT_EQ(SaveTextFile(f.posix, f.clock, "JUXO3.CFG", {"x"}), SaveStatus::kSaved);
  EXPECT_EQ(f.dir.Get("JUXO3.CFG"), "x\r\n");
}

TEST(FileNames, AreMatchedWithoutRegardToCase) {
  struct Case {
    std::vector<std::string> present;  // each file holds its own name
    std::string asked;
    std::string found;  // "" when none
  } cases[] = {
      {{"juxo.key"}, "JUXO.KEY", "juxo.key"},
      {{"Juxo1.Cfg"}, "JUXO1.CFG", "Juxo1.Cfg"},
      {{"juxo.key", "JUXO.KEY"}, "JUXO.KEY", "JUXO.KEY"},  // the exact spelling wins
      {{"juxo.key", "Juxo.key"}, "JUXO.KEY", "Juxo.key"},  // else always the same one
      {{"juxo.keys", "xjuxo.key"}, "JUXO.KEY", ""},
      {{}, "JUXO.KEY", ""},
  };
  for (const Case& c : cases) {
    Files f;
    for (const std::string& name : c.present) f.dir.Put(name, name + "\r\n");
    SCOPED_TRACE(c.asked + " among " + testing::PrintToString(c.present));
    EXPECT_EQ(FileExists(f.posix, f.clock, c.asked), !c.found.empty());
    TextFileContent content = LoadTextFile(f.posix, f.clock, c.asked, OpenMode::kReadText);
    if (c.found.empty()) {
      EXPECT_EQ(content.status, LoadStatus::kMissing);
    } else {
      EXPECT_EQ(content.lines, std::vector<std::string>{c.found});
      EXPECT_EQ(OpenShared(f.posix, f.clock, c.asked, OpenMode::kReadAppendText, 20),
                Outcome::kOpened);
    }
    // The save goes under the spelling found, or the name as given.
    EXPECT_EQ(SaveTextFile(f.posix, f.clock, c.asked, {"new"}), SaveStatus::kSaved);
    const std::string saved = c.found.empty() ? c.asked : c.found;
    EXPECT_EQ(f.dir.Get(saved), "new\r\n");
    std::vector<std::string> expected = c.present;
    if (c.found.empty()) expected.push_back(c.asked);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(f.dir.Path()), expected);
  }
}

}  // namespace
}  // namespace juxo::test
