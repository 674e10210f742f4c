// Other nodes holding a file: a child process takes each kind of lock that
// DOS emulators use for share modes and record locks, and lets it go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "file_test_support.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Op = FaultyFileSystem::Op;

struct LockKind {
  const char* title;
  int command;  // F_SETLK for a process's lock, F_OFD_SETLK for a descriptor's
  short type;
  // A length of 0 reaches from the start to the end of the file, however far it grows.
  off_t start, length;
};

// Far beyond the few bytes in the test files: a lock range may lie past the end of a file.
constexpr off_t k4GiB = 0x100000000;

// The order matters: the slow test below picks the whole-file lock by its index, 4.
const LockKind kLocks[] = {
    {"POSIX read lock at 4 GiB", F_SETLK, F_RDLCK, k4GiB, 1},
    {"POSIX write lock at 4 GiB", F_SETLK, F_WRLCK, k4GiB, 1},
    {"OFD read lock at 4 GiB + 3", F_OFD_SETLK, F_RDLCK, k4GiB + 3, 1},
    {"OFD write lock at 4 GiB + 3", F_OFD_SETLK, F_WRLCK, k4GiB + 3, 1},
    {"whole-file write lock", F_SETLK, F_WRLCK, 0, 0},
};

// Another node: a child process that opens `path`, takes `lock` (none when
// null) and holds it for `hold_ms` milliseconds, or until it is killed.
class OtherNode {
 public:
  // Returns only after the child has reported through the pipe, so the lock is in place before the
  // test touches the file. A failed pipe, fork, open or lock leaves Holding() false.
  OtherNode(const std::string& path, const LockKind* lock, int hold_ms) {
    int ready[2];
    if (pipe(ready) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      int descriptor = open(path.c_str(), O_RDWR);
      // The braces zero every field; the F_OFD_ commands demand that l_pid is 0.
      struct flock range {};
      if (lock != nullptr) {
        range.l_type = lock->type;
        range.l_whence = SEEK_SET;
        range.l_start = lock->start;
        range.l_len = lock->length;
      }
      bool held =
          descriptor >= 0 && (lock == nullptr || fcntl(descriptor, lock->command, &range) == 0);
      ssize_t ignored = write(ready[1], held ? "L" : "F", 1);
      (void)ignored;
      if (hold_ms < 0) {
        for (;;) pause();
      }
      // The descriptor stays open during the hold, since closing it would drop the lock. The exit
      // of the process releases it.
      usleep(static_cast<useconds_t>(hold_ms) * 1000);
      _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies without an answer makes
    // the read return 0 instead of blocking forever.
    close(ready[1]);
    char answer = 'F';
    if (child_ > 0 && read(ready[0], &answer, 1) != 1) answer = 'F';
    close(ready[0]);
    holding_ = answer == 'L';
  }
  ~OtherNode() {
    // The check also protects the kill: a child_ of -1, left by a failed pipe or fork, would
    // address every process the user may signal.
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

  bool Holding() const { return holding_; }

 private:
  pid_t child_ = -1;
  bool holding_ = false;
};

enum class Use { kLoadText, kLoadCreating, kExists, kSave };

struct UseCase {
  const char* title;
  Use use;
  // True when the use needs write access, and so conflicts with a read lock too. "a+t" counts
  // although the load only reads.
  bool writes;
};

const UseCase kUses[] = {
    {"load \"rt\"", Use::kLoadText, false},
    {"load \"a+t\"", Use::kLoadCreating, true},
    {"exists \"rb\"", Use::kExists, false},
    {"save", Use::kSave, true},
};

// True when the use succeeded.
bool Succeeds(Use use, FileSystem& files, Clock& clock) {
  switch (use) {
    case Use::kLoadText:
      return LoadTextFile(files, clock, "JUXO1.CFG", OpenMode::kReadText).lines ==
             std::vector<std::string>{"old"};
    case Use::kLoadCreating:
      return LoadTextFile(files, clock, "JUXO1.CFG", OpenMode::kReadAppendText).lines ==
             std::vector<std::string>{"old"};
    case Use::kExists:
      return FileExists(files, clock, "JUXO1.CFG");
    case Use::kSave:
      return SaveTextFile(files, clock, "JUXO1.CFG", {"new"}) == SaveStatus::kSaved;
  }
  return false;
}

// Runs 5 locks against 4 uses, each in its own directory. The child lets go after 300 ms, well
// within the wait limit, so all 20 pairs must succeed in the end.
TEST(OtherNodes, LockedFileIsWaitedForThenUsed) {
  for (const LockKind& lock : kLocks) {
    for (const UseCase& use : kUses) {
      SCOPED_TRACE(testing::Message() << use.title << " while another node holds a " << lock.title);
      TempDir dir;
      dir.Put("JUXO1.CFG", "old\r\n");
      PosixFileSystem real(dir.Path());
      FaultyFileSystem files(real);  // only counts the lock probes
      RealClock clock;
      OtherNode node(dir.File("JUXO1.CFG"), &lock, 300);
      ASSERT_TRUE(node.Holding());
      EXPECT_TRUE(Succeeds(use.use, files, clock));
      // A read lock stands in the way of writers only.
      const bool conflicts = lock.type == F_WRLCK || use.writes;
      // More than one probe means that the use had to retry. Under a read lock, load "rt" may
      // probe once at most, while load "a+t" must probe again.
      EXPECT_EQ(files.Count(Op::kGetLock) > 1, conflicts) << files.Count(Op::kGetLock) << " probes";
      EXPECT_EQ(dir.Get("JUXO1.CFG"), use.use == Use::kSave ? "new\r\n" : "old\r\n");
    }
  }
}

TEST(OtherNodes, FileHeldOpenWithoutLocksIsUsedAtOnce) {
  for (const UseCase& use : kUses) {
    SCOPED_TRACE(use.title);
    TempDir dir;
    dir.Put("JUXO1.CFG", "old\r\n");
    PosixFileSystem real(dir.Path());
    FaultyFileSystem files(real);
    RealClock clock;
    // The child has the file open but takes no lock, and stays until the destructor kills it. One
    // probe finds nothing in the way, so no retry follows.
    OtherNode node(dir.File("JUXO1.CFG"), nullptr, -1);
    ASSERT_TRUE(node.Holding());
    EXPECT_TRUE(Succeeds(use.use, files, clock));
    EXPECT_EQ(files.Count(Op::kGetLock), 1);
  }
}

// The one test that waits for real: the whole limit of 20 seconds.
TEST(SlowRealWait, FileLockedPastTheLimitIsGivenUpAfterTwentySeconds) {
  TempDir dir;
  dir.Put("JUXO.KEY", "old\r\n");
  PosixFileSystem files(dir.Path());
  RealClock clock;
  // A write lock on the whole file conflicts with any use, and a hold of -1 outlasts the wait.
  OtherNode node(dir.File("JUXO.KEY"), &kLocks[4], -1);
  ASSERT_TRUE(node.Holding());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SaveTextFile(files, clock, "JUXO.KEY", {"new"}), SaveStatus::kCantOpen);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The limit counts whole clock seconds, so the wait depends on where in its second it starts:
  // begun at .0 it takes about 21 seconds, begun at .9 about 20.1. The upper bound leaves 1.5
  // seconds for a slow machine.
  EXPECT_GT(waited, std::chrono::seconds(20));
  EXPECT_LT(waited, std::chrono::milliseconds(22'500));
  EXPECT_EQ(dir.Get("JUXO.KEY"), "old\r\n");
  // A save that gives up must leave no temporary file behind.
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"JUXO.KEY"});
}

}  // namespace
}  // namespace juxo::test
