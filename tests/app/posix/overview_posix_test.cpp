// --list and --check on the real POSIX files: what the other tests' game
// directory in memory cannot show (real locks of every kind, permission bits,
// the form of a save's leftovers, and the system calls the commands make).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app_fixture.h"
#include "app/overview.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/command_output.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/node_files.h"
#include "support/other_node.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

struct Directory {
  TempDir dir;
  PosixSystemCalls calls{dir.Path()};
  PosixFiles files{calls};
};

TEST(ListCommand, AFileHeldByAnotherProcessIsShownAsHeldAtOnce) {
  Directory d;
  d.dir.Put("JUXO.KEY", kGoodKey);
  d.dir.Put("JUXO1.CFG", Node(1));
  d.dir.Put("JUXO2.CFG", Node(2));
  OtherNode other(d.dir.File("JUXO2.CFG"), &kWholeFileWriteLock, -1);
  ASSERT_TRUE(other.Holding());
  const auto start = std::chrono::steady_clock::now();
  const CommandResult list = ListOutput(d.files, Charset::kEightBit);
  const CommandResult check = CheckOutput(d.files, Charset::kEightBit);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("\nNode 2  JUXO2.CFG  (held by another process)\n"), std::string::npos);
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out,
            "note: JUXO2.CFG: another process (the game, perhaps) holds the file at this moment, "
            "so it was not checked; the program would wait up to 20 seconds for it. Check again "
            "once it is let go.\n"
            "No problems; 1 note.\n");
}

TEST(CheckCommand, UnreadableFilesAreProblems) {
  Directory d;
  d.dir.Put("JUXO1.CFG", Node(1));
  ASSERT_EQ(mkdir(d.dir.File("JUXO.KEY").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(d.dir.File("JUXO2.CFG").c_str(), 0755), 0);
  d.dir.Put("JUXO3.CFG", Node(3));
  ASSERT_EQ(chmod(d.dir.File("JUXO3.CFG").c_str(), 0), 0);
  ASSERT_EQ(chmod(d.dir.Path().c_str(), 0755), 0);
  // Permission bits refuse only an ordinary user.
  EXPECT_EQ(InChild([&]() -> std::string {
              if (std::string why = DropPrivileges(); !why.empty()) return why;
              PosixSystemCalls calls(d.dir.Path());
              PosixFiles files(calls);
              const std::vector<std::string> found = Found(files);
              const std::vector<std::string> expected{
                  "problem: JUXO.KEY: the file cannot be read (it is no readable regular file, "
                  "or larger than 1 MiB); the program then shows the defaults and never saves "
                  "over it. Make it a readable file, or remove it.",
                  "problem: JUXO2.CFG: the file cannot be read",
                  "problem: JUXO3.CFG: the file cannot be read",
              };
              if (found.size() != expected.size()) return ::testing::PrintToString(found);
              for (std::size_t i = 0; i < found.size(); ++i) {
                if (!found[i].starts_with(expected[i])) return found[i];
              }
              return CheckOutput(files, Charset::kEightBit).status == 1 ? "" : "status";
            }),
            "");
}

// The game's read lock (deny-write) lets the check read the file, but the
// menus would wait for it and refuse its saves: a note, whichever kind of
// read lock stands and on whichever file.
TEST(CheckCommand, AFileHeldAgainstWritersIsANote) {
  constexpr LockKind kWholeFileReadLock{"whole-file read lock", F_SETLK, F_RDLCK, 0, 0};
  const LockKind* const locks[] = {&kLockKinds[0], &kLockKinds[2], &kWholeFileReadLock};
  const std::string note =
      ": another process (the game, perhaps) holds the file against writers at this moment. "
      "It was checked, but while it is held the menus wait up to 20 seconds for it each time "
      "they open it to change it, and then refuse to save it (\"Can't open\"). Change it once "
      "it is let go.";
  for (const LockKind* lock : locks) {
    for (const char* held : {"JUXO.KEY", "JUXO2.CFG"}) {
      SCOPED_TRACE(std::string(lock->title) + " on " + held);
      Directory d;
      d.dir.Put("JUXO.KEY", kGoodKey);
      d.dir.Put("JUXO1.CFG", Node(1));
      d.dir.Put("JUXO2.CFG", Node(2));
      OtherNode other(d.dir.File(held), lock, -1);
      ASSERT_TRUE(other.Holding());
      const CommandResult check = CheckOutput(d.files, Charset::kEightBit);
      EXPECT_EQ(check.status, 0);
      EXPECT_EQ(check.out, "note: " + std::string(held) + note + "\nNo problems; 1 note.\n");
      // Only a check: the list shows the file as it is.
      const CommandResult list = ListOutput(d.files, Charset::kEightBit);
      EXPECT_EQ(list.out.find("held"), std::string::npos) << list.out;
    }
  }
  // A read lock of a mere record (not the whole file, not a share mode)
  // holds writers off all the same: any lock does.
  Directory d;
  d.dir.Put("JUXO.KEY", kGoodKey);
  d.dir.Put("JUXO1.CFG", Node(1, {{3, "BBSDir C:\\BBS\\DOOR.SY"}}));
  constexpr LockKind kRecordReadLock{"read lock on bytes 10 to 19", F_SETLK, F_RDLCK, 10, 10};
  OtherNode other(d.dir.File("JUXO1.CFG"), &kRecordReadLock, -1);
  ASSERT_TRUE(other.Holding());
  const std::vector<std::string> found = Found(d.files);
  ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
  EXPECT_EQ(found[0], "note: JUXO1.CFG" + note);
  // It was checked: its own problems are there too.
  EXPECT_TRUE(found[1].starts_with("problem: JUXO1.CFG line 3 BBSDir: the drop file DOOR.SY"));
}

// Every open the check makes of a file held against writers is for reading,
// and it takes no lock: the holder, the game, is never disturbed.
TEST(CheckCommand, AFileHeldAgainstWritersIsFoundWithoutAWriteOpen) {
  class OpenFlags : public FaultySystemCalls {
   public:
    using FaultySystemCalls::FaultySystemCalls;
    int Open(int at, const std::string& name, int flags, mode_t mode) override {
      opens.push_back({name, flags});
      return FaultySystemCalls::Open(at, name, flags, mode);
    }
    std::vector<std::pair<std::string, int>> opens;
  };
  TempDir dir;
  dir.Put("JUXO.KEY", kGoodKey);
  dir.Put("JUXO1.CFG", Node(1));
  OtherNode other(dir.File("JUXO1.CFG"), &kLockKinds[0], -1);
  ASSERT_TRUE(other.Holding());
  PosixSystemCalls real(dir.Path());
  OpenFlags recorded(real);
  PosixFiles files(recorded);
  const CommandResult check = CheckOutput(files, Charset::kEightBit);
  EXPECT_TRUE(
      check.out.starts_with("note: JUXO1.CFG: another process (the game, perhaps) holds "
                            "the file against writers"))
      << check.out;
  std::size_t opens_of_the_file = 0;
  for (const auto& [name, flags] : recorded.opens) {
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY) << name;
    EXPECT_EQ(flags & (O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE), 0) << name;
    if (name == "JUXO1.CFG") ++opens_of_the_file;
  }
  EXPECT_GT(opens_of_the_file, 0u);
  EXPECT_EQ(recorded.Count(FaultySystemCalls::Op::kSetLock), 0);
  EXPECT_GT(recorded.Count(FaultySystemCalls::Op::kGetLock), 0);
  EXPECT_EQ(recorded.OpenDescriptors(), 0u);
  EXPECT_EQ(other.Released(), false);  // still held: nothing made it let go
}

// A kill between a save's temporary file and its rename leaves the
// temporary file: the check names each one of this program's, and only
// those, as a note.
TEST(CheckCommand, LeftoversOfInterruptedSavesAreNotes) {
  Directory d;
  d.dir.Put("JUXO.KEY", kGoodKey);
  d.dir.Put("JUXO1.CFG", Node(1));
  const std::set<std::string> ours{
      ".JUXO1.CFG.K3Q9ZT0A",    // node 1's
      ".JUXO.KEY.00000000",     // JUXO.KEY's
      ".juxo1.cfg.ZZZZZZZZ",    // a save of the file under its lower-case spelling
      ".JUXO2.CFG.A1B2C3D4",    // of a node whose file is not there (any more)
      ".JUXO007.CFG.QWERTY12",  // of an other node file, which the menus save too
  };
  const char* const not_ours[] = {
      ".JUXO1.CFG.k3q9zt0a",   // small letters: not the generator's
      ".JUXO1.CFG.K3Q9ZT0",    // seven characters
      ".JUXO1.CFG.K3Q9ZT0AB",  // nine
      ".JUXO1.CFG-K3Q9ZT0A",   // no dot before them
      "JUXO1.CFG.K3Q9ZT0A",    // no leading dot
      ".NOTES.TXT.K3Q9ZT0A",   // another file's
      ".JUXO1.CFGX.K3Q9ZT0A",  // no node file's name
      "..JUXO1.CFG.K3Q9ZT0A",  ".JUXO1.CFG.K3Q9_T0A",
      "~JUXO1.CFG.1234-5.new",  // Windows' form
  };
  for (const std::string& name : ours) d.dir.Put(name, "partial");
  for (const char* name : not_ours) d.dir.Put(name, "partial");
  const CommandResult check = CheckOutput(d.files, Charset::kEightBit);
  EXPECT_EQ(check.status, 0);
  std::string expected;
  for (const std::string& name : ours) {
    expected += "note: " + name +
                ": left by an interrupted save; safe to delete when no copy of juxocfg is "
                "running\n";
  }
  EXPECT_EQ(check.out, expected + "No problems; 5 notes.\n");
  // The list is of settings: it names none of them.
  EXPECT_EQ(ListOutput(d.files, Charset::kEightBit).out.find("K3Q9"), std::string::npos);
}

// Neither command writes, creates, renames or locks anything: only the
// calls that look are made.
TEST(CheckCommand, OnlyLooksAtTheFiles) {
  TempDir dir;
  dir.Put("JUXO.KEY", "a\r\nb\r\nx\r\n0\r\n");
  dir.Put("JUXO1.CFG", Node(1, {{3, "BBSDir C:\\X"}}));
  dir.Put("juxo1.cfg", "");
  dir.Put("JUXO3.CFG", "short\r\n");
  PosixSystemCalls real(dir.Path());
  FaultySystemCalls faulty(real);
  PosixFiles files(faulty);
  EXPECT_EQ(ListOutput(files, Charset::kUtf8).status, 0);
  EXPECT_EQ(CheckOutput(files, Charset::kUtf8).status, 1);
  using Op = FaultySystemCalls::Op;
  const std::set<Op> looking{Op::kOpen,      Op::kReopen,         Op::kRead,    Op::kClose,
                             Op::kFstat,     Op::kFileSystemType, Op::kLstat,   Op::kListDirectory,
                             Op::kEachEntry, Op::kGetLock,        Op::kReadlink};
  for (const FaultySystemCalls::Call& call : faulty.Calls()) {
    EXPECT_EQ(looking.count(call.op), 1u) << FaultySystemCalls::OpName(call.op) << " " << call.name;
  }
  EXPECT_GT(faulty.Count(Op::kRead), 0);
  EXPECT_EQ(faulty.OpenDescriptors(), 0u);
}

}  // namespace
}  // namespace juxo::test
