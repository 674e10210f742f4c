#include "platform/posix/posix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "console/console.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/list_names.h"
#include "support/open_modes.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Files = FaultyGameDir;

// A clock whose nap is cut short by a terminating signal.
class InterruptedClock : public FakeClock {
 public:
  void Nap(int) override { throw Interrupted{15}; }
};

// The wait of OpenShared (util) on these files: one for a file held the whole
// limit, and one cut short by a signal, leave no descriptor open and the
// file as it was.
TEST(OpenShared, HeldAndInterruptedWaitsLeaveNothingOpen) {
  for (OpenMode mode : kModes) {
    SCOPED_TRACE(ModeName(mode));
    for (std::int32_t limit : {20, 0, 3}) {
      Files f;
      f.dir.Put("JUXO.KEY", "x\r\n");
      f.calls.Hold(F_WRLCK);
      EXPECT_NE(OpenShared(f.posix, f.clock, "JUXO.KEY", mode, limit), Outcome::kOpened);
      EXPECT_EQ(f.calls.OpenDescriptors(), 0u);
      EXPECT_EQ(f.dir.Get("JUXO.KEY"), "x\r\n");
    }
    Files f;
    InterruptedClock clock;
    f.dir.Put("JUXO.KEY", "old\r\n");
    f.calls.Hold(F_WRLCK);
    EXPECT_THROW(OpenShared(f.posix, clock, "JUXO.KEY", mode, 20), Interrupted);
    EXPECT_THROW(LoadTextFile(f.posix, clock, "JUXO.KEY", mode), Interrupted);
    EXPECT_THROW(SaveTextFile(f.posix, clock, "JUXO.KEY", {"new"}), Interrupted);
    EXPECT_EQ(f.calls.OpenDescriptors(), 0u);
    EXPECT_EQ(f.dir.Get("JUXO.KEY"), "old\r\n");
    EXPECT_EQ(Names(f.dir.Path()), std::vector<std::string>{"JUXO.KEY"});
  }
}

TEST(OpenShared, OnlyRegularFilesAreOpened) {
  Files f;
  ASSERT_EQ(mkdir(f.dir.File("JUXO.KEY").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(f.dir.File("JUXO1.CFG").c_str(), 0644), 0);
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    for (OpenMode mode : kModes) {
      EXPECT_NE(OpenShared(f.posix, f.clock, name, mode, 20), Outcome::kOpened)
          << name << ' ' << ModeName(mode);
    }
    EXPECT_FALSE(FileExists(f.posix, f.clock, name));
    EXPECT_EQ(LoadTextFile(f.posix, f.clock, name, OpenMode::kReadAppendText).status,
              LoadStatus::kFailed);
    EXPECT_EQ(SaveTextFile(f.posix, f.clock, name, {"x"}), SaveStatus::kCantOpen) << name;
  }
  EXPECT_EQ(f.calls.OpenDescriptors(), 0u);
  EXPECT_TRUE(f.clock.Naps().empty());
  EXPECT_EQ(Names(f.dir.Path()), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG"}));
}

// The calls with the types that the real listing gives, and the flags of
// every open.
class ListedCalls : public FaultySystemCalls {
 public:
  explicit ListedCalls(SystemCalls& real) : FaultySystemCalls(real), real_(real) {}
  int EachEntry(int at, const EntrySink& take) override { return real_.EachEntry(at, take); }
  int Open(int at, const std::string& name, int flags, mode_t mode) override {
    opens.push_back({name, flags});
    return FaultySystemCalls::Open(at, name, flags, mode);
  }
  std::vector<std::pair<std::string, int>> opens;

 private:
  SystemCalls& real_;
};

TEST(ListedNames, RegularFilesSkipTheWalkAndNothingButAFileIsEverRead) {
  TempDir dir;
  PosixSystemCalls real(dir.Path());
  ListedCalls calls(real);
  PosixFiles files(calls);
  dir.Put("JUXO1.CFG", "regular\r\n");
  std::filesystem::create_directory(dir.File("data"));
  dir.Put("data/real.cfg", "linked\r\n");
  std::filesystem::create_symlink("data/real.cfg", dir.File("JUXO2.CFG"));
  ASSERT_EQ(mkfifo(dir.File("JUXO3.CFG").c_str(), 0644), 0);
  dir.Put("JUXO4.CFG", "a FIFO after the listing\r\n");
  dir.Put("JUXO5.CFG", "a dangling link after the listing\r\n");
  std::vector<std::string> names;
  ASSERT_TRUE(ListNames(files, names));
  std::filesystem::remove(dir.File("JUXO4.CFG"));
  ASSERT_EQ(mkfifo(dir.File("JUXO4.CFG").c_str(), 0644), 0);
  std::filesystem::remove(dir.File("JUXO5.CFG"));
  std::filesystem::create_symlink("nowhere", dir.File("JUXO5.CFG"));
  struct Case {
    std::string name;
    Outcome outcome;
    bool walked;  // the whole way: the name looked up and its path walked again
  } cases[] = {
      {"JUXO1.CFG", Outcome::kOpened, false}, {"JUXO2.CFG", Outcome::kOpened, true},
      {"JUXO3.CFG", Outcome::kRefused, true}, {"JUXO4.CFG", Outcome::kRefused, true},
      {"JUXO5.CFG", Outcome::kRefused, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.opens.clear();
    const std::size_t before = calls.Calls().size();
    EXPECT_EQ(files.TryOpen(c.name, OpenMode::kReadBinary), c.outcome);
    for (const auto& [name, flags] : calls.opens) {
      // Whatever stands under the name now, and however it came there, it
      // is opened only as a path (O_PATH), or without following a link and
      // without blocking, until it is known to be a file.
      if (name == c.name && (flags & O_PATH) == 0) {
        EXPECT_EQ(flags & (O_NOFOLLOW | O_NONBLOCK | O_NOCTTY), O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
      }
    }
    // Nothing but a regular file is read.
    if (c.outcome != Outcome::kOpened) {
      for (std::size_t i = before; i < calls.Calls().size(); ++i) {
        EXPECT_NE(calls.Calls()[i].op, FaultySystemCalls::Op::kRead);
      }
    }
    bool walked = false;
    for (std::size_t i = before; i < calls.Calls().size(); ++i) {
      if (calls.Calls()[i].op == FaultySystemCalls::Op::kLstat) walked = true;
    }
    EXPECT_EQ(walked, c.walked);
    // The count's look-up of a listed regular file: the open, its status,
    // the lock probe and the close.
    if (!c.walked) {
      EXPECT_EQ(calls.Calls().size() - before, 4u);
    }
    EXPECT_EQ(calls.OpenDescriptors(), 0u);
  }
  // A save ends what the listing told: the next look-up goes the whole way.
  FakeClock clock;
  ASSERT_EQ(SaveTextFile(files, clock, "JUXO1.CFG", {"new"}), SaveStatus::kSaved);
  const std::size_t before = calls.Calls().size();
  EXPECT_EQ(files.TryOpen("JUXO1.CFG", OpenMode::kReadBinary), Outcome::kOpened);
  bool walked = false;
  for (std::size_t i = before; i < calls.Calls().size(); ++i) {
    if (calls.Calls()[i].op == FaultySystemCalls::Op::kLstat) walked = true;
  }
  EXPECT_TRUE(walked);
}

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
