#include "platform/posix/posix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/list_names.h"
#include "support/open_modes.h"
#include "support/saves_for_test.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Files = FaultyGameDir;

// After a failed call: the load read the file, or counts it as unreadable
// (never as missing), holds no descriptor, and left the directory as it was.
void ExpectReadOrRefusedAndLeft(Files& f, const TextFileContent& content, const std::string& name) {
  EXPECT_EQ(f.calls.OpenDescriptors(), 0u);
  EXPECT_NE(content.status, LoadStatus::kMissing);
  if (content.status == LoadStatus::kLoaded) {
    EXPECT_EQ(content.lines, (std::vector<std::string>{"one", "two"}));
  } else {
    EXPECT_TRUE(content.lines.empty());
  }
  EXPECT_EQ(Names(f.dir.Path()), std::vector<std::string>{name});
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
    EXPECT_EQ(SaveLinesForTest(f.posix, f.clock, name, {"x"}), SaveStatus::kCantOpen) << name;
  }
  EXPECT_EQ(f.calls.OpenDescriptors(), 0u);
  EXPECT_TRUE(f.clock.Naps().empty());
  EXPECT_EQ(Names(f.dir.Path()), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG"}));
}

// The calls with the flags of every open.
class ListedCalls : public FaultySystemCalls {
 public:
  using FaultySystemCalls::FaultySystemCalls;
  int Open(int at, const std::string& name, int flags, mode_t mode) override {
    opens.push_back({name, flags});
    return FaultySystemCalls::Open(at, name, flags, mode);
  }
  std::vector<std::pair<std::string, int>> opens;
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
  // Where the listing could take a snapshot of the kernel's locks, it
  // answers the probe of a file it shows free.
  const bool snapshot = std::any_of(calls.opens.begin(), calls.opens.end(),
                                    [](const auto& open) { return open.first == "/proc/locks"; });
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
      // Whatever stands under the name now, and however it came there, the
      // name is opened only as a path (O_PATH) and never following a link:
      // the file is opened for reading through that descriptor alone.
      if (name == c.name) {
        EXPECT_EQ(flags & (O_PATH | O_NOFOLLOW), O_PATH | O_NOFOLLOW) << std::hex << flags;
      }
    }
    // Nothing but a regular file is read.
    if (c.outcome != Outcome::kOpened) {
      for (std::size_t i = before; i < calls.Calls().size(); ++i) {
        EXPECT_NE(calls.Calls()[i].op, FaultySystemCalls::Op::kRead);
      }
    }
    // The whole way looks the name up (its status) and then opens its path.
    bool looked_up = false;
    bool opened = false;
    for (std::size_t i = before; i < calls.Calls().size(); ++i) {
      if (calls.Calls()[i].op == FaultySystemCalls::Op::kLstat) looked_up = true;
      if (calls.Calls()[i].op == FaultySystemCalls::Op::kOpen) opened = true;
    }
    EXPECT_EQ(looked_up && opened, c.walked);
    // The count's look-up of a listed regular file: where the snapshot shows
    // it free, the name's status and whether it may be read, and nothing
    // opened; else the path's open, its status, the open for reading
    // through it, the lock probe and the two closes.
    if (!c.walked) {
      EXPECT_EQ(calls.Calls().size() - before, snapshot ? 2u : 6u);
      EXPECT_EQ(opened, !snapshot);
    }
    EXPECT_EQ(calls.OpenDescriptors(), 0u);
  }
  // A save ends what the listing told: the next look-up goes the whole way.
  FakeClock clock;
  ASSERT_EQ(SaveLinesForTest(files, clock, "JUXO1.CFG", {"new"}), SaveStatus::kSaved);
  const std::size_t before = calls.Calls().size();
  EXPECT_EQ(files.TryOpen("JUXO1.CFG", OpenMode::kReadBinary), Outcome::kOpened);
  bool walked = false;
  for (std::size_t i = before; i < calls.Calls().size(); ++i) {
    if (calls.Calls()[i].op == FaultySystemCalls::Op::kLstat) walked = true;
  }
  EXPECT_TRUE(walked);
}

// Every call of a load failing in turn: the lines come whole or not at all,
// for a name spelled as the file is (opened at once, the whole way left for
// a failure there) and for one spelled otherwise (the whole way).
TEST(LoadUnderFaults, EveryFailingCallGivesTheLinesOrAFailure) {
  for (const char* stored : {"juxo1.cfg", "JUXO1.CFG"}) {
    for (OpenMode mode : kModes) {
      if (mode == OpenMode::kWriteText) continue;
      for (int n = 1;; ++n) {
        Files f;
        f.dir.Put(stored, "one\r\ntwo\r\n");
        f.calls.FailAt(n);
        TextFileContent content = LoadTextFile(f.posix, f.clock, "JUXO1.CFG", mode);
        SCOPED_TRACE(testing::Message()
                     << stored << ", " << ModeName(mode) << ", call " << n << " failed");
        ExpectReadOrRefusedAndLeft(f, content, stored);
        if (f.calls.Calls().size() < static_cast<std::size_t>(n)) break;
      }
    }
  }
}

// A read of a name that stands as it is spelled, with no listing before it
// (JUXO.KEY at start-up): one open, checked on its descriptor, and no walk;
// a name spelled otherwise, or a link, goes the whole way and reads the
// same.
TEST(SpelledNames, AReadOfANameAsItStandsOpensItOnceWithoutAWalk) {
  using Op = FaultySystemCalls::Op;
  struct Case {
    const char* stored;
    bool link;
    bool walked;
  } cases[] = {{"JUXO.KEY", false, false}, {"juxo.key", false, true}, {"JUXO.KEY", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << (c.link ? ", a link" : ""));
    TempDir dir;
    if (c.link) {
      dir.Put("key.real", "10\r\n");
      std::filesystem::create_symlink("key.real", dir.File(c.stored));
    } else {
      dir.Put(c.stored, "10\r\n");
    }
    PosixSystemCalls real(dir.Path());
    FaultySystemCalls calls(real);
    PosixFiles files(calls);
    std::string bytes;
    EXPECT_EQ(files.TryRead("JUXO.KEY", OpenMode::kReadText, kMaxFileBytes, bytes),
              Outcome::kOpened);
    EXPECT_EQ(bytes, "10\r\n");
    const int walk =
        calls.Count(Op::kLstat) + calls.Count(Op::kListDirectory) + calls.Count(Op::kEachEntry);
    EXPECT_EQ(walk > 0, c.walked) << walk;
    if (!c.walked) {
      // The path's open, its status and file system, the open for reading
      // through it, the lock probe, the read's status, the reads to the end,
      // and the two closes.
      EXPECT_EQ(calls.Count(Op::kOpen), 1);
      EXPECT_EQ(calls.Count(Op::kReopen), 1);
      EXPECT_EQ(calls.Calls().size(), 10u);
    }
    EXPECT_EQ(calls.OpenDescriptors(), 0u);
  }
}

// Every call of a listing and of the read that follows it failing in turn.
// The read takes the listed way, which opens the name without walking it;
// a failure there leaves the whole way to tell, so the lines still come.
TEST(LoadUnderFaults, AfterAListingEveryFailingCallGivesTheLinesOrAFailure) {
  using Op = FaultySystemCalls::Op;
  // The calls of the listed way: those after the listing, before a walk.
  auto listed_way = [](const std::vector<FaultySystemCalls::Call>& calls) {
    std::size_t begin = 0;
    while (begin < calls.size() && calls[begin].op != Op::kEachEntry) ++begin;
    // The listing ends with its look at the directory's file system.
    while (begin < calls.size() && calls[begin].name != "JUXO1.CFG") ++begin;
    std::size_t end = begin;
    while (end < calls.size() && calls[end].op != Op::kLstat) ++end;
    return std::pair{begin, end};
  };
  std::size_t clean_calls = 0;
  {
    Files f;
    f.dir.Put("JUXO1.CFG", "one\r\ntwo\r\n");
    std::vector<std::string> names;
    ASSERT_TRUE(ListNames(f.posix, names));
    ASSERT_EQ(LoadTextFile(f.posix, f.clock, "JUXO1.CFG", OpenMode::kReadText).status,
              LoadStatus::kLoaded);
    clean_calls = f.calls.Calls().size();
    const auto [begin, end] = listed_way(f.calls.Calls());
    // Without a fault the read is the listed way's alone: no walk at all.
    ASSERT_EQ(end, clean_calls);
    ASSERT_LT(begin, end);
  }
  int failed_on_the_listed_way = 0;
  for (std::size_t n = 1; n <= clean_calls; ++n) {
    Files f;
    f.dir.Put("JUXO1.CFG", "one\r\ntwo\r\n");
    f.calls.FailAt(static_cast<int>(n));
    std::vector<std::string> names;
    const bool listed = ListNames(f.posix, names);
    const TextFileContent content =
        LoadTextFile(f.posix, f.clock, "JUXO1.CFG", OpenMode::kReadText);
    // The kernel's table of locks, which the listing reads, is read in as
    // many pieces as it is long at that moment: with other tests' locks
    // gone, this run can make fewer calls than the clean one did.
    if (n > f.calls.Calls().size()) continue;
    const FaultySystemCalls::Call& failed = f.calls.Calls()[n - 1];
    SCOPED_TRACE(testing::Message() << "call " << n << ", " << FaultySystemCalls::OpName(failed.op)
                                    << " " << failed.name << " failed");
    ExpectReadOrRefusedAndLeft(f, content, "JUXO1.CFG");
    const auto [begin, end] = listed_way(f.calls.Calls());
    if (listed && n - 1 >= begin && n - 1 < end) {
      ++failed_on_the_listed_way;
      // Its open or its look at what was opened: the whole way is walked
      // instead.
      if (n - 1 < begin + 2) {
        EXPECT_LT(end, f.calls.Calls().size());
        EXPECT_EQ(content.status, LoadStatus::kLoaded);
      }
    }
  }
  // The open, the look at the file, the lock probe, the reads and the close.
  EXPECT_GE(failed_on_the_listed_way, 5);
}

// Which kind of file system a file is on keeps the kernel's files out: where
// that cannot be learnt, the file is not used, on the listed way as on the
// whole way, for any use.
TEST(FileSystemType, WhereItCannotBeLearntTheFileIsNotUsed) {
  using Op = FaultySystemCalls::Op;
  struct Case {
    const char* title;
    std::function<bool(juxo::Files&)> used;  // whether the use got at the file
  } cases[] = {
      {"open rb",
       [](juxo::Files& files) {
         return files.TryOpen("JUXO1.CFG", OpenMode::kReadBinary) != Outcome::kRefused;
       }},
      {"read rt",
       [](juxo::Files& files) {
         std::string bytes;
         return files.TryRead("JUXO1.CFG", OpenMode::kReadText, 100, bytes) != Outcome::kRefused;
       }},
      {"open a+t",
       [](juxo::Files& files) {
         return files.TryOpen("JUXO1.CFG", OpenMode::kReadAppendText) != Outcome::kRefused;
       }},
      {"probe for writers",
       [](juxo::Files& files) { return files.ProbeWriters("JUXO1.CFG") != Outcome::kRefused; }},
      {"save",
       [](juxo::Files& files) {
         return SaveForTest(files, "JUXO1.CFG", "new\r\n") != SaveStatus::kCantOpen;
       }},
  };
  for (const Case& c : cases) {
    for (bool listed : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.title << (listed ? " after a listing" : ""));
      Files f;
      f.dir.Put("JUXO1.CFG", "old\r\n");
      f.calls.Refuse(Op::kFileSystemType, EIO);
      std::vector<std::string> names;
      if (listed) {
        ASSERT_TRUE(ListNames(f.posix, names));
      }
      EXPECT_FALSE(c.used(f.posix));
      EXPECT_GE(f.calls.Count(Op::kFileSystemType), listed ? 2 : 1);
      EXPECT_EQ(f.calls.Count(Op::kRead), 0);
      EXPECT_EQ(f.calls.OpenDescriptors(), 0u);
      EXPECT_EQ(f.dir.Get("JUXO1.CFG"), "old\r\n");
      EXPECT_EQ(Names(f.dir.Path()), std::vector<std::string>{"JUXO1.CFG"});
    }
  }
  // Only the listed way's look fails: it leaves the file to the whole way,
  // whose own look succeeds.
  Files f;
  f.dir.Put("JUXO1.CFG", "old\r\n");
  f.calls.Refuse(Op::kFileSystemType, EIO);  // the listing's look at the directory too
  f.calls.After(Op::kFileSystemType, "JUXO1.CFG", [&] { f.calls.Refuse(Op::kFileSystemType, 0); });
  std::vector<std::string> names;
  ASSERT_TRUE(ListNames(f.posix, names));
  std::string bytes;
  EXPECT_EQ(f.posix.TryRead("JUXO1.CFG", OpenMode::kReadText, 100, bytes), Outcome::kOpened);
  EXPECT_EQ(bytes, "old\r\n");
  EXPECT_EQ(f.calls.Count(Op::kFileSystemType), 3);  // the directory's, the listed and the walked
  EXPECT_GT(f.calls.Count(Op::kLstat), 0);
}

TEST(UpdateTextFile, WritesEachLineWithCrLf) {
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
    EXPECT_EQ(SaveLinesForTest(f.posix, f.clock, "JUXO.KEY", c.lines), SaveStatus::kSaved);
    EXPECT_EQ(f.dir.Get("JUXO.KEY"), c.bytes);
    EXPECT_EQ(Names(f.dir.Path()), std::vector<std::string>{"JUXO.KEY"});
    EXPECT_EQ(f.calls.OpenDescriptors(), 0u);
  }
  Files f;  // a new file
  EXPECT_EQ(SaveLinesForTest(f.posix, f.clock, "JUXO3.CFG", {"x"}), SaveStatus::kSaved);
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
    EXPECT_EQ(SaveLinesForTest(f.posix, f.clock, c.asked, {"new"}), SaveStatus::kSaved);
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
