// Saving under faults: every file call failing in turn, short writes, a file
// size limit, a full disk, links and owners, and kills at random moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "platform/posix/posix_files.h"
#include "platform/system_clock.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/saves_for_test.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Op = FaultySystemCalls::Op;

const std::vector<std::string> kNewLines = {"; new content", "SystemName Other Board", "5", "1"};
const std::string kNewBytes = "; new content\r\nSystemName Other Board\r\n5\r\n1\r\n";
const std::string kOldBytes = "old content, somewhat longer than the new one\r\n0\r\n";

// Every name under a directory, with its path from there, sorted.
std::vector<std::string> Tree(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    names.push_back(std::filesystem::relative(entry.path(), directory).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One arrangement of the game directory before a save of JUXO.KEY, and where
// the bytes of the file then are.
struct Layout {
  const char* title;
  std::function<void(const TempDir&)> make;
  const char* data;  // the file whose bytes are JUXO.KEY's content
  bool exists;       // before the save
  bool in_place;     // several hard links: rewritten where it is
};

const Layout kLayouts[] = {
    {"existing file", [](const TempDir& d) { d.Put("JUXO.KEY", kOldBytes); }, "JUXO.KEY", true,
     false},
    {"new file", [](const TempDir&) {}, "JUXO.KEY", false, false},
    {"lower-case name", [](const TempDir& d) { d.Put("juxo.key", kOldBytes); }, "juxo.key", true,
     false},
    {"symbolic link",
     [](const TempDir& d) {
       std::filesystem::create_directory(d.File("data"));
       d.Put("data/real.key", kOldBytes);
       std::filesystem::create_symlink("data/real.key", d.File("JUXO.KEY"));
     },
     "data/real.key", true, false},
    {"hard link",
     [](const TempDir& d) {
       d.Put("JUXO.KEY", kOldBytes);
       std::filesystem::create_hard_link(d.File("JUXO.KEY"), d.File("BACKUP.KEY"));
     },
     "JUXO.KEY", true, true},
};

bool Essential(const FaultySystemCalls::Call& call) {
  switch (call.op) {
    case Op::kCreateTemporary:
    case Op::kWrite:
    case Op::kWriteAt:
    case Op::kReserve:
    case Op::kFsync:
    case Op::kFchmod:
    case Op::kRename:
    case Op::kRenameNoReplace:
    case Op::kFtruncate:
      return true;
    case Op::kClose:  // the close of the written file reports late write errors
      return call.name.find(".JUXO.KEY.") != std::string::npos;
    default:
      return false;
  }
}

const char* StatusName(SaveStatus status) {
  switch (status) {
    case SaveStatus::kSaved:
      return "saved";
    case SaveStatus::kHeld:
      return "held";
    case SaveStatus::kCantOpen:
      return "Can't open";
    case SaveStatus::kExists:
      return "exists";
    case SaveStatus::kCantWrite:
      return "Can't write";
    case SaveStatus::kCantSync:
      return "Can't write (in place)";
  }
  return "?";
}

// How the file system lets a new file take its name.
enum class Naming {
  kUnnamed,    // an unnamed file, linked to the name
  kNamed,      // a named temporary file, renamed without replacing
  kExclusive,  // neither: the name created exclusively
};

const char* NamingTitle(Naming naming) {
  switch (naming) {
    case Naming::kUnnamed:
      return "";
    case Naming::kNamed:
      return " (named temporary)";
    case Naming::kExclusive:
      return " (exclusive create)";
  }
  return "?";
}

// A fresh game directory laid out as `layout` says, behind a file system
// whose calls can be made to fail.
struct SaveTrial : FaultyGameDir {
  explicit SaveTrial(const Layout& layout, Naming naming = Naming::kUnnamed) {
    layout.make(dir);
    if (naming != Naming::kUnnamed) calls.NoUnnamedFiles();
    if (naming == Naming::kExclusive) calls.Refuse(Op::kRenameNoReplace, EINVAL);
  }
  SaveStatus Save() { return SaveLinesForTest(posix, clock, "JUXO.KEY", kNewLines); }
};

// Makes call 1, 2, ... of a save fail in turn, up to the number of calls a
// save without faults makes.
void SaveUnderCountdown(const Layout& layout, Naming naming) {
  SCOPED_TRACE(testing::Message() << layout.title << NamingTitle(naming));
  std::vector<std::string> expected_tree;
  std::vector<FaultySystemCalls::Call> clean_calls;
  {
    SaveTrial clean(layout, naming);
    ASSERT_EQ(clean.Save(), SaveStatus::kSaved);
    ASSERT_EQ(clean.dir.Get(layout.data), kNewBytes);
    expected_tree = Tree(clean.dir.Path());
    clean_calls = clean.calls.Calls();
  }
  std::map<std::string, int> outcomes;
  for (std::size_t n = 1; n <= clean_calls.size(); ++n) {
    SaveTrial trial(layout, naming);
    const TempDir& dir = trial.dir;
    FaultySystemCalls& calls = trial.calls;
    calls.FailAt(static_cast<int>(n));
    const SaveStatus status = trial.Save();
    ASSERT_GE(calls.Calls().size(), n);
    const FaultySystemCalls::Call& failed = calls.Calls()[n - 1];
    SCOPED_TRACE(testing::Message() << "call " << n << ", " << FaultySystemCalls::OpName(failed.op)
                                    << " " << failed.name << " failed: " << StatusName(status));
    const std::string bytes = dir.Has(layout.data) ? dir.Get(layout.data) : "<none>";
    const std::string old_bytes = layout.exists ? kOldBytes : "<none>";
    EXPECT_EQ(calls.OpenDescriptors(), 0u);
    if (status == SaveStatus::kSaved || status == SaveStatus::kCantSync) {
      EXPECT_EQ(bytes, kNewBytes);
    } else if (status == SaveStatus::kCantOpen) {
      EXPECT_EQ(bytes, old_bytes);
    }
    EXPECT_NE(status, SaveStatus::kExists);
    if (Essential(failed)) {
      EXPECT_NE(status, SaveStatus::kSaved);
    }
    if (layout.in_place) {
      // Rewritten in place, a failed save may leave a mix; the links stay.
      EXPECT_EQ(dir.Get("BACKUP.KEY"), bytes);
    } else if (status == SaveStatus::kCantWrite) {
      EXPECT_EQ(bytes, old_bytes);
    }
    // No temporary file stays, and a failed save of a new file leaves none,
    // unless the removal of one is what failed.
    std::vector<std::string> tree = Tree(dir.Path());
    if (failed.op == Op::kUnlink) std::erase(tree, failed.name);
    if (bytes == "<none>") std::erase(tree, std::string("JUXO.KEY"));
    std::vector<std::string> expected = expected_tree;
    if (bytes == "<none>") std::erase(expected, std::string("JUXO.KEY"));
    EXPECT_EQ(tree, expected);
    ++outcomes[std::string(StatusName(status)) +
               (status == SaveStatus::kSaved
                    ? std::string(" (") + FaultySystemCalls::OpName(failed.op) + ")"
                    : "")];
  }
  std::printf("[ figures  ] %s%s: %zu failure points:", layout.title, NamingTitle(naming),
              clean_calls.size());
  for (const auto& [outcome, count] : outcomes) std::printf(" %d %s;", count, outcome.c_str());
  std::printf("\n");
}

TEST(SaveUnderFaults, EveryFailingCallLeavesTheOldOrTheNewFileWhole) {
  for (const Naming naming : {Naming::kUnnamed, Naming::kNamed, Naming::kExclusive}) {
    for (const Layout& layout : kLayouts) SaveUnderCountdown(layout, naming);
  }
}

TEST(SaveUnderFaults, ShortWritesAreCompletedAndAFailureAfterOneIsCaught) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.title);
    for (int n = 1; n < 40; ++n) {
      for (bool fail_after : {false, true}) {
        SaveTrial trial(layout);
        const TempDir& dir = trial.dir;
        FaultySystemCalls& calls = trial.calls;
        calls.ShortAt(n);
        if (fail_after) calls.FailAt(n + 1, EFBIG);
        const SaveStatus status = trial.Save();
        if (calls.Calls().size() < static_cast<std::size_t>(n)) break;
        if (calls.Calls()[static_cast<std::size_t>(n) - 1].op != Op::kWrite) continue;
        SCOPED_TRACE(testing::Message()
                     << "short write at call " << n << (fail_after ? ", then EFBIG" : ""));
        if (!fail_after) {
          EXPECT_EQ(status, SaveStatus::kSaved);
          EXPECT_EQ(dir.Get(layout.data), kNewBytes);
        } else {
          EXPECT_EQ(status, SaveStatus::kCantWrite);
          if (!layout.in_place) {
            EXPECT_EQ(dir.Has(layout.data), layout.exists);
            if (layout.exists) {
              EXPECT_EQ(dir.Get(layout.data), kOldBytes);
            }
          }
        }
        EXPECT_EQ(calls.OpenDescriptors(), 0u);
      }
    }
  }
}

// Lines of `length` bytes in all, CR LF included, for a file of that size.
std::vector<std::string> LinesOfSize(std::size_t length, char fill) {
  std::vector<std::string> lines;
  while (length >= 52) {
    lines.emplace_back(50, fill);
    length -= 52;
  }
  if (length >= 2) lines.emplace_back(length - 2, fill);
  return lines;
}

std::string BytesOf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The file size limit makes a write come back short and the next one fail
// with EFBIG, as a full quota does. A file with a second hard link, which is
// rewritten in place, is not touched either when the new length is over it.
TEST(SaveUnderFaults, FileSizeLimitInAChild) {
  const std::vector<std::string> big = LinesOfSize(4200, 'b');
  const std::string old_bytes = BytesOf(LinesOfSize(4090, 'o'));
  struct Case {
    rlim_t limit;
    bool hard_link;
    SaveStatus status;
  } cases[] = {{0, false, SaveStatus::kCantWrite},    {1500, false, SaveStatus::kCantWrite},
               {4100, false, SaveStatus::kCantWrite}, {4199, false, SaveStatus::kCantWrite},
               {4200, false, SaveStatus::kSaved},     {4100, true, SaveStatus::kCantWrite},
               {4199, true, SaveStatus::kCantWrite},  {4200, true, SaveStatus::kSaved}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << (c.hard_link ? ", hard link" : ""));
    TempDir dir;
    dir.Put("JUXO1.CFG", old_bytes);
    if (c.hard_link) std::filesystem::create_hard_link(dir.File("JUXO1.CFG"), dir.File("B.CFG"));
    std::string failure = InChild([&]() -> std::string {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
      PosixSystemCalls calls(dir.Path());
      PosixFiles files(calls);
      FakeClock clock;
      SaveStatus status = SaveLinesForTest(files, clock, "JUXO1.CFG", big);
      return status == c.status ? "" : std::string("status ") + StatusName(status);
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(dir.Get("JUXO1.CFG"), c.status == SaveStatus::kSaved ? BytesOf(big) : old_bytes);
    if (c.hard_link) {
      EXPECT_EQ(dir.Get("B.CFG"), dir.Get("JUXO1.CFG"));
      EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"B.CFG", "JUXO1.CFG"}));
    } else {
      EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"JUXO1.CFG"});
    }
  }
}

// In a child with a mount namespace of its own (a user namespace where
// unprivileged ones are allowed, or root's own right), mounts a tmpfs of
// `size` at `disk` and runs `body`; "SKIP: ..." where that cannot be done.
std::string InTmpfs(const std::string& disk, const char* size,
                    const std::function<std::string()>& body) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  return InChild([&]() -> std::string {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
      auto put = [](const char* path, const std::string& text) {
        std::ofstream out(path);
        out << text;
        return static_cast<bool>(out.flush());
      };
      put("/proc/self/setgroups", "deny");
      if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "SKIP: cannot map the user";
      }
    } else if (unshare(CLONE_NEWNS) != 0) {
      return "SKIP: no mount namespace here";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("juxo", disk.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
      return "SKIP: cannot mount a tmpfs here";
    }
    return body();
  });
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A tiny tmpfs fills up for real: a plain file and one with a second hard
// link (rewritten in place) both keep their old content whole.
TEST(SaveUnderFaults, FullDiskInATinyTmpfs) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("disk"));
  const std::string disk = dir.File("disk");
  const std::string linked_old = BytesOf(LinesOfSize(4090, 'o'));
  const std::vector<std::string> longer = LinesOfSize(4200, 'n');
  std::string failure = InTmpfs(disk, "64k", [&]() -> std::string {
    PosixSystemCalls calls(disk);
    PosixFiles files(calls);
    FakeClock clock;
    if (SaveLinesForTest(files, clock, "JUXO.KEY", {"old"}) != SaveStatus::kSaved)
      return "first save";
    {
      std::ofstream linked(disk + "/JUXO1.CFG");
      linked << linked_old;
    }
    std::filesystem::create_hard_link(disk + "/JUXO1.CFG", disk + "/BACKUP.CFG");
    // Fill the disk up to the last byte.
    {
      std::ofstream filler(disk + "/FILLER");
      std::string block(4096, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
             filler.flush()) {
      }
    }
    std::vector<std::string> big(200, std::string(50, 'n'));
    SaveStatus status = SaveLinesForTest(files, clock, "JUXO.KEY", big);
    if (status != SaveStatus::kCantWrite) return std::string("full disk: ") + StatusName(status);
    if (ReadAll(disk + "/JUXO.KEY") != "old\r\n") return "old file changed on a full disk";
    status = SaveLinesForTest(files, clock, "JUXO1.CFG", longer);
    if (status != SaveStatus::kCantWrite) return std::string("hard link: ") + StatusName(status);
    if (ReadAll(disk + "/JUXO1.CFG") != linked_old) return "hard-linked file torn on a full disk";
    if (Names(disk) != std::vector<std::string>{"BACKUP.CFG", "FILLER", "JUXO.KEY", "JUXO1.CFG"}) {
      return "temporary file left";
    }
    std::filesystem::remove(disk + "/FILLER");
    if (SaveLinesForTest(files, clock, "JUXO.KEY", big) != SaveStatus::kSaved)
      return "save after room";
    if (SaveLinesForTest(files, clock, "JUXO1.CFG", longer) != SaveStatus::kSaved)
      return "linked save";
    if (ReadAll(disk + "/BACKUP.CFG") != BytesOf(longer)) return "the link was lost";
    return "";
  });
  if (failure.rfind("SKIP", 0) == 0) GTEST_SKIP() << failure;
  EXPECT_EQ(failure, "");
}

// Where the file system cannot reserve room, a file with several links is
// still rewritten in place, after the size limit is checked; a reservation
// refused for want of room leaves it as it was.
TEST(SaveUnderFaults, InPlaceRewriteReservesRoomAndChecksTheLimitFirst) {
  struct Case {
    const char* title;
    int reserve_error;
    std::uint64_t limit;
    SaveStatus status;
  } cases[] = {
      {"no room", ENOSPC, UINT64_MAX, SaveStatus::kCantWrite},
      {"quota", EDQUOT, UINT64_MAX, SaveStatus::kCantWrite},
      {"no reservations here", EOPNOTSUPP, UINT64_MAX, SaveStatus::kSaved},
      {"no reservations, over the limit", EOPNOTSUPP, kNewBytes.size() - 1, SaveStatus::kCantWrite},
      {"at the limit", 0, kNewBytes.size(), SaveStatus::kSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SaveTrial trial(kLayouts[4]);  // the hard link
    if (c.reserve_error != 0) trial.calls.Refuse(Op::kReserve, c.reserve_error);
    trial.calls.SetFileSizeLimit(c.limit);
    EXPECT_EQ(trial.Save(), c.status);
    const std::string bytes = trial.dir.Get("JUXO.KEY");
    EXPECT_EQ(bytes, c.status == SaveStatus::kSaved ? kNewBytes : kOldBytes);
    EXPECT_EQ(trial.dir.Get("BACKUP.KEY"), bytes);
    if (c.status != SaveStatus::kSaved) {
      EXPECT_EQ(trial.calls.Count(Op::kWriteAt), 0);
    }
  }
}

// A file with several links is rewritten in place. A kill between any two
// of the calls leaves a file that reads, as the game's DOS text mode reads
// it (up to the first Ctrl-Z), as the old or the new content: a shorter new
// content is written with Ctrl-Z up to the old length before the cut.
TEST(SaveUnderKill, AKillAtAnyCallOfAnInPlaceRewriteLeavesAWholeVersion) {
  const std::string long_bytes = kOldBytes + "a third line that makes the old content longer\r\n";
  const std::vector<std::string> long_lines = TextLines(long_bytes);
  const std::vector<std::string> short_lines = {"; short"};
  struct Case {
    const char* title;
    std::string old_bytes;
    std::vector<std::string> new_lines;
  } cases[] = {
      {"new content shorter", long_bytes, short_lines},
      {"new content longer", "; short\r\n", long_lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto arrange = [&c](const TempDir& dir) {
      dir.Put("JUXO.KEY", c.old_bytes);
      std::filesystem::create_hard_link(dir.File("JUXO.KEY"), dir.File("BACKUP.KEY"));
    };
    std::size_t calls = 0;
    {
      FaultyGameDir clean;
      arrange(clean.dir);
      ASSERT_EQ(SaveLinesForTest(clean.posix, clean.clock, "JUXO.KEY", c.new_lines),
                SaveStatus::kSaved);
      calls = clean.calls.Calls().size();
    }
    int old_seen = 0, new_seen = 0;
    for (std::size_t n = 1; n <= calls + 1; ++n) {
      FaultyGameDir trial;
      arrange(trial.dir);
      const std::string died = InChild([&]() -> std::string {
        trial.calls.ExitAt(static_cast<int>(n));
        SaveLinesForTest(trial.posix, trial.clock, "JUXO.KEY", c.new_lines);
        return "";
      });
      ASSERT_EQ(died, "");
      const std::string bytes = trial.dir.Get("JUXO.KEY");
      const std::vector<std::string> read = TextLines(bytes);
      SCOPED_TRACE(testing::Message() << "killed before call " << n << " of " << calls);
      if (read == c.new_lines) {
        ++new_seen;
      } else {
        EXPECT_EQ(bytes, c.old_bytes);
        ++old_seen;
      }
      EXPECT_EQ(trial.dir.Get("BACKUP.KEY"), bytes);
      EXPECT_EQ(Names(trial.dir.Path()), (std::vector<std::string>{"BACKUP.KEY", "JUXO.KEY"}));
    }
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
  }
}

// Two copies of this program save the same hard-linked file at the same
// moment, over and over, while a third process reads it. They take turns,
// so once both are done the file is one whole version, never one cut by the
// other's truncation. Reads that take no lock may still see a mix.
TEST(SaveUnderFaults, TwoCopiesRewritingAHardLinkedFileInPlaceTakeTurns) {
  const std::vector<std::string> longer(1200, std::string(50, 'L'));  // 62,400 bytes
  const std::vector<std::string> shorter(3, "short version");
  const std::string long_bytes = BytesOf(longer), short_bytes = BytesOf(shorter);
  TempDir dir;
  dir.Put("JUXO1.CFG", short_bytes);
  std::filesystem::create_hard_link(dir.File("JUXO1.CFG"), dir.File("LINK.CFG"));
  constexpr int kRounds = 300;
  int go[2][2];  // per copy: the parent writes one byte per round
  int done[2];   // the copies write one byte per round done
  ASSERT_EQ(pipe(done), 0);
  pid_t copies[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(pipe(go[i]), 0);
    copies[i] = fork();
    ASSERT_GE(copies[i], 0);
    if (copies[i] == 0) {
      for (int j = 0; j <= i; ++j) close(go[j][1]);  // the end of the rounds is seen
      close(done[0]);
      PosixSystemCalls calls(dir.Path());
      PosixFiles files(calls);
      SystemClock clock;  // each waits for the other's turn in real time
      char byte;
      while (read(go[i][0], &byte, 1) == 1) {
        // One writes the long version, the other the short one, in turn.
        const bool use_long = (byte + i) % 2 == 0;
        byte = SaveLinesForTest(files, clock, "JUXO1.CFG", use_long ? longer : shorter) ==
                       SaveStatus::kSaved
                   ? 'y'
                   : 'n';
        if (write(done[1], &byte, 1) != 1) _exit(1);
      }
      _exit(0);
    }
    close(go[i][0]);
  }
  close(done[1]);
  int damaged = 0, failed = 0, mixed_reads = 0, reads = 0;
  for (int round = 0; round < kRounds; ++round) {
    const char byte = static_cast<char>(round % 2);
    for (auto& pipe_ends : go) ASSERT_EQ(write(pipe_ends[1], &byte, 1), 1);
    for (int copy = 0; copy < 2; ++copy) {
      const std::string seen = dir.Get("LINK.CFG");
      ++reads;
      mixed_reads += seen == long_bytes || seen == short_bytes ? 0 : 1;
      char answer = 'n';
      ASSERT_EQ(read(done[0], &answer, 1), 1);
      failed += answer == 'y' ? 0 : 1;
    }
    const std::string bytes = dir.Get("JUXO1.CFG");
    damaged += bytes == long_bytes || bytes == short_bytes ? 0 : 1;
  }
  for (auto& pipe_ends : go) close(pipe_ends[1]);
  for (pid_t copy : copies) waitpid(copy, nullptr, 0);
  close(done[0]);
  std::printf(
      "[ figures  ] %d rounds of two saves at once: %d left a damaged file; "
      "%d of %d unlocked reads saw a mix\n",
      kRounds, damaged, mixed_reads, reads);
  EXPECT_EQ(damaged, 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(dir.Get("LINK.CFG"), dir.Get("JUXO1.CFG"));
}

// The same, with the other copy's save made at the worst moment: between
// this copy's write and its truncation. It waits for its turn instead of
// cutting the content just written.
TEST(SaveUnderFaults, ACopyThatComesInTheMiddleOfAnInPlaceRewriteWaits) {
  const std::vector<std::string> shorter = {"short"};
  SaveTrial trial(kLayouts[4]);  // the hard link
  PosixSystemCalls other_calls(trial.dir.Path());
  PosixFiles other_copy(other_calls);
  FakeClock other_clock;
  SaveStatus other = SaveStatus::kSaved;
  trial.calls.After(Op::kWriteAt, "JUXO.KEY", [&] {
    other = SaveLinesForTest(other_copy, other_clock, "JUXO.KEY", shorter);
  });
  EXPECT_EQ(trial.Save(), SaveStatus::kSaved);
  EXPECT_EQ(other, SaveStatus::kCantOpen);  // held for the whole wait of its fake clock
  EXPECT_GT(other_clock.Milliseconds(), 20'000);
  EXPECT_EQ(trial.dir.Get("JUXO.KEY"), kNewBytes);
  EXPECT_EQ(trial.dir.Get("BACKUP.KEY"), kNewBytes);
}

// Real links with real owners. A link is followed when its owner is the
// user or root, or owns what it points at; any other, a dangling one and a
// loop are refused by loads and saves alike, and nothing is created.
TEST(SaveKeepsTheFile, SymbolicLinksAreFollowedOnlyWhenTrusted) {
  constexpr uid_t kOther = 65534;  // another user of the machine
  const uid_t me = geteuid();
  struct Link {
    std::string name, target;
    bool others = false;  // owned by the other user
  };
  struct Case {
    const char* title;
    std::vector<Link> links;
    bool others_file;  // data/real.key belongs to the other user
    const char* data;  // where the content ends up; nullptr: refused
  } cases[] = {
      {"relative", {{"JUXO.KEY", "data/real.key"}}, false, "data/real.key"},
      {"chain", {{"JUXO.KEY", "data/link"}, {"data/link", "real.key"}}, false, "data/real.key"},
      {"absolute", {{"JUXO.KEY", "@/data/real.key"}}, false, "data/real.key"},
      {"dangling", {{"JUXO.KEY", "data/missing.key"}}, false, nullptr},
      {"dangling into a missing directory", {{"JUXO.KEY", "gone/x.key"}}, false, nullptr},
      {"loop", {{"JUXO.KEY", "JUXO.KEY"}}, false, nullptr},
      {"planted at my file", {{"JUXO.KEY", "data/real.key", true}}, false, nullptr},
      {"the other user's link at its own file",
       {{"JUXO.KEY", "data/real.key", true}},
       true,
       "data/real.key"},
      {"my link, then a planted one",
       {{"JUXO.KEY", "data/link"}, {"data/link", "real.key", true}},
       false,
       nullptr},
      {"planted chain at my file",
       {{"JUXO.KEY", "data/link", true}, {"data/link", "real.key", true}},
       false,
       nullptr},
      {"the other user's chain at its own file",
       {{"JUXO.KEY", "data/link", true}, {"data/link", "real.key", true}},
       true,
       "data/real.key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    std::filesystem::create_directory(dir.File("data"));
    dir.Put("data/real.key", kOldBytes);
    bool needs_other = c.others_file;
    for (const Link& link : c.links) needs_other |= link.others;
    if (needs_other && me != 0) {
      std::printf("[ skipped  ] %s: only root can give a link to another user\n", c.title);
      continue;
    }
    if (c.others_file) {
      ASSERT_EQ(chown(dir.File("data/real.key").c_str(), kOther, kOther), 0);
    }
    for (const Link& link : c.links) {
      std::string to = link.target[0] == '@' ? dir.Path() + link.target.substr(1) : link.target;
      std::filesystem::create_symlink(to, dir.File(link.name));
      if (link.others) {
        ASSERT_EQ(lchown(dir.File(link.name).c_str(), kOther, kOther), 0);
      }
    }
    PosixSystemCalls calls(dir.Path());
    PosixFiles files(calls);
    FakeClock clock;
    const LoadStatus load = LoadTextFile(files, clock, "JUXO.KEY", OpenMode::kReadText).status;
    const bool exists = FileExists(files, clock, "JUXO.KEY");
    const SaveStatus status = SaveLinesForTest(files, clock, "JUXO.KEY", kNewLines);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("JUXO.KEY")));
    // Nothing created: the two names at the top, the file and any link in data.
    EXPECT_EQ(Names(dir.Path()).size() + Names(dir.File("data")).size(), 2 + c.links.size());
    if (c.data == nullptr) {
      EXPECT_EQ(load, LoadStatus::kFailed);
      EXPECT_FALSE(exists);
      EXPECT_EQ(status, SaveStatus::kCantOpen);
      EXPECT_EQ(dir.Get("data/real.key"), kOldBytes);
      continue;
    }
    EXPECT_EQ(load, LoadStatus::kLoaded);
    EXPECT_TRUE(exists);
    EXPECT_EQ(status, SaveStatus::kSaved);
    EXPECT_EQ(dir.Get(c.data), kNewBytes);
    struct stat after {};
    ASSERT_EQ(stat(dir.File(c.data).c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, c.others_file ? kOther : me);
  }
}

// What was checked is what is used. A file that becomes a link after the
// update's last check, under its lock, is not followed: the new file takes
// the name in the directory that was checked. A directory swapped for a
// link elsewhere does not redirect the save, which works through the
// directory it opened.
TEST(SaveKeepsTheFile, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  struct Case {
    const char* title;
    Op op;              // the call whose check the swap follows
    const char* after;  // on this name
    std::function<void(const TempDir&)> swap;
    SaveStatus status;
    const char* data;  // where the new content then is
  } cases[] = {
      {"the file becomes a link", Op::kLstat, "real.key",
       [](const TempDir& d) {
         std::filesystem::rename(d.File("data/real.key"), d.File("data/kept.key"));
         std::filesystem::create_symlink("../elsewhere/victim", d.File("data/real.key"));
       },
       SaveStatus::kSaved, "data/real.key"},
      {"the directory becomes a link", Op::kOpen, "data",
       [](const TempDir& d) {
         std::filesystem::rename(d.File("data"), d.File("moved"));
         std::filesystem::create_symlink("elsewhere", d.File("data"));
       },
       SaveStatus::kSaved, "moved/real.key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    std::filesystem::create_directory(dir.File("data"));
    std::filesystem::create_directory(dir.File("elsewhere"));
    dir.Put("data/real.key", kOldBytes);
    dir.Put("elsewhere/victim", "victim\r\n");
    dir.Put("elsewhere/real.key", "victim\r\n");
    std::filesystem::create_symlink("data/real.key", dir.File("JUXO.KEY"));
    PosixSystemCalls real(dir.Path());
    FaultySystemCalls calls(real);
    PosixFiles posix(calls);
    FakeClock clock;
    calls.After(c.op, c.after, [&] { c.swap(dir); });
    EXPECT_EQ(SaveLinesForTest(posix, clock, "JUXO.KEY", kNewLines), c.status);
    EXPECT_EQ(dir.Get("elsewhere/victim"), "victim\r\n");
    EXPECT_EQ(dir.Get("elsewhere/real.key"), "victim\r\n");
    if (c.data != nullptr) {
      EXPECT_EQ(dir.Get(c.data), kNewBytes);
    }
  }
}

TEST(SaveKeepsTheFile, HardLinksStayOneFile) {
  for (const std::string& old_bytes : {kOldBytes, std::string("0\r\n")}) {  // longer, shorter
    TempDir dir;
    dir.Put("JUXO.KEY", old_bytes);
    std::filesystem::create_hard_link(dir.File("JUXO.KEY"), dir.File("BACKUP.KEY"));
    struct stat before {};
    ASSERT_EQ(stat(dir.File("JUXO.KEY").c_str(), &before), 0);
    PosixSystemCalls calls(dir.Path());
    PosixFiles files(calls);
    FakeClock clock;
    EXPECT_EQ(SaveLinesForTest(files, clock, "JUXO.KEY", kNewLines), SaveStatus::kSaved);
    struct stat after {};
    ASSERT_EQ(stat(dir.File("JUXO.KEY").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(dir.Get("BACKUP.KEY"), kNewBytes);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"BACKUP.KEY", "JUXO.KEY"}));
  }
}

TEST(SaveKeepsTheFile, PermissionBits) {
  for (mode_t mode : {0600u, 0640u, 0604u, 0755u, 0664u}) {
    TempDir dir;
    dir.Put("JUXO.KEY", kOldBytes);
    ASSERT_EQ(chmod(dir.File("JUXO.KEY").c_str(), mode), 0);
    PosixSystemCalls calls(dir.Path());
    PosixFiles files(calls);
    FakeClock clock;
    EXPECT_EQ(SaveLinesForTest(files, clock, "JUXO.KEY", kNewLines), SaveStatus::kSaved);
    struct stat after {};
    ASSERT_EQ(stat(dir.File("JUXO.KEY").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, mode);
  }
}

TEST(SaveKeepsTheFile, OwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  TempDir dir;
  dir.Put("JUXO.KEY", kOldBytes);
  ASSERT_EQ(chown(dir.File("JUXO.KEY").c_str(), 65534, 65534), 0);
  PosixSystemCalls calls(dir.Path());
  PosixFiles files(calls);
  FakeClock clock;
  EXPECT_EQ(SaveLinesForTest(files, clock, "JUXO.KEY", kNewLines), SaveStatus::kSaved);
  struct stat after {};
  ASSERT_EQ(stat(dir.File("JUXO.KEY").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
}

// Refusals by permission bits, seen by an ordinary user: no waiting, and the
// file as it was.
TEST(SaveKeepsTheFile, PermissionRefusalsAsAnOrdinaryUser) {
  struct Case {
    const char* title;
    mode_t file_mode;
    mode_t directory_mode;
    SaveStatus save;
    LoadStatus load;
  } cases[] = {
      {"read-only file", 0444, 0777, SaveStatus::kCantOpen, LoadStatus::kLoaded},
      {"unreadable file", 0000, 0777, SaveStatus::kCantOpen, LoadStatus::kFailed},
      // A save is an update, which reads the file before it writes.
      {"write-only file", 0222, 0777, SaveStatus::kCantOpen, LoadStatus::kFailed},
      {"read-only directory", 0666, 0555, SaveStatus::kCantOpen, LoadStatus::kLoaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    dir.Put("JUXO.KEY", kOldBytes);
    ASSERT_EQ(chmod(dir.File("JUXO.KEY").c_str(), c.file_mode), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), c.directory_mode), 0);
    std::string failure = InChild([&]() -> std::string {
      if (std::string why = DropPrivileges(); !why.empty()) return why;
      PosixSystemCalls calls(dir.Path());
      PosixFiles files(calls);
      FakeClock clock;
      LoadStatus load = LoadTextFile(files, clock, "JUXO.KEY", OpenMode::kReadText).status;
      bool exists = FileExists(files, clock, "JUXO.KEY");
      SaveStatus save = SaveLinesForTest(files, clock, "JUXO.KEY", kNewLines);
      std::string result;
      if (load != c.load) result += "load; ";
      if (exists != (c.load == LoadStatus::kLoaded)) result += "exists; ";
      if (save != c.save) result += std::string("save: ") + StatusName(save) + "; ";
      if (!clock.Naps().empty()) result += "waited; ";
      return result;
    });
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(failure, "");
    chmod(dir.File("JUXO.KEY").c_str(), 0600);
    EXPECT_EQ(dir.Get("JUXO.KEY"), c.save == SaveStatus::kSaved ? kNewBytes : kOldBytes);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"JUXO.KEY"});
  }
}

// A child saves two versions in turn until it is killed at a random moment;
// the file must always hold one of them whole. A file with several links,
// rewritten in place, must always read as one of them, as the game reads it
// (up to the first Ctrl-Z).
TEST(SaveUnderKill, KillAtRandomMomentsLeavesOneWholeVersion) {
  const std::vector<std::string> a(17, "SystemName The version A line, long enough to matter");
  const std::vector<std::string> b = {"; version B", "5"};
  std::string a_bytes, b_bytes;
  for (const auto& line : a) a_bytes += line + "\r\n";
  for (const auto& line : b) b_bytes += line + "\r\n";
  for (bool hard_link : {false, true}) {
    SCOPED_TRACE(hard_link ? "hard-linked file" : "file with one name");
    TempDir dir;
    dir.Put("JUXO.KEY", a_bytes);
    if (hard_link) {
      std::filesystem::create_hard_link(dir.File("JUXO.KEY"), dir.File("BACKUP.KEY"));
    }
    // Where the file system makes unnamed files, one is named only when whole.
    const int unnamed_probe = open(dir.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    const bool unnamed = unnamed_probe >= 0;
    if (unnamed) close(unnamed_probe);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, hard_link ? 1500 : 4000);
    const int rounds = hard_link ? 500 : 400;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int iterations = 0, saw_b = 0, temporaries_left = 0, padded = 0;
    for (; iterations < rounds && std::chrono::steady_clock::now() < deadline; ++iterations) {
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        PosixSystemCalls calls(dir.Path());
        PosixFiles files(calls);
        FakeClock clock;
        ssize_t ignored = write(ready[1], "r", 1);
        (void)ignored;
        for (unsigned i = 0;; ++i) SaveLinesForTest(files, clock, "JUXO.KEY", i % 2 ? a : b);
      }
      close(ready[1]);
      char byte;
      ASSERT_EQ(read(ready[0], &byte, 1), 1);
      close(ready[0]);
      usleep(static_cast<useconds_t>(delay_us(random)));
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      const std::string bytes = dir.Get("JUXO.KEY");
      if (hard_link) {
        const std::vector<std::string> lines = TextLines(bytes);
        ASSERT_TRUE(lines == a || lines == b) << "after " << iterations << " kills: " << bytes;
        EXPECT_EQ(dir.Get("BACKUP.KEY"), bytes);
        padded += bytes != a_bytes && bytes != b_bytes ? 1 : 0;
        saw_b += lines == b ? 1 : 0;
        continue;
      }
      ASSERT_TRUE(bytes == a_bytes || bytes == b_bytes) << "after " << iterations << " kills";
      saw_b += bytes == b_bytes ? 1 : 0;
      // A kill between creating the temporary file and the rename leaves it.
      for (const std::string& name : Names(dir.Path())) {
        if (name == "JUXO.KEY") continue;
        ASSERT_EQ(name.rfind(".JUXO.KEY.", 0), 0u) << name;
        if (unnamed) {
          const std::string left = dir.Get(name);
          EXPECT_TRUE(left == a_bytes || left == b_bytes) << "a part-written file was left";
        }
        ++temporaries_left;
        std::filesystem::remove(dir.File(name));
      }
    }
    std::printf(
        "[ figures  ] %s: %d kills, %d left version B, %d left a %stemporary file, %d "
        "left B ended by Ctrl-Z before the cut\n",
        hard_link ? "hard-linked" : "one name", iterations, saw_b, temporaries_left,
        unnamed ? "whole " : "", padded);
    EXPECT_GE(iterations, 100);
  }
}

}  // namespace
}  // namespace juxo::test
