// An update on POSIX: its lock at 2^62 against other copies' updates and
// no one else, the name checked once the lock is granted, the lock held
// until the new file has its name, and file systems that keep no locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/faulty_system_calls.h"
#include "support/forwarding_system_calls.h"
#include "support/other_node.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

using Op = FaultySystemCalls::Op;

constexpr off_t kCopiesByte = off_t{1} << 62;
constexpr std::size_t kLimit = 1 << 20;

// An update that appends `line` to what it is handed, and keeps that.
struct Appender {
  std::string line;
  std::vector<std::optional<std::string>> seen;
  Files::Update update() {
    return [this](const std::optional<std::string>& current) -> std::optional<std::string> {
      seen.push_back(current);
      return current.value_or("") + line;
    };
  }
};

// The lock that another descriptor finds on the copies' byte of `path`:
// F_UNLCK when there is none.
short CopiesLockOn(const std::string& path) {
  const int other = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (other < 0) return -1;
  struct flock seen {};
  seen.l_type = F_WRLCK;
  seen.l_whence = SEEK_SET;
  seen.l_start = kCopiesByte;
  seen.l_len = 1;
  const int result = fcntl(other, F_OFD_GETLK, &seen);
  close(other);
  return result == 0 ? seen.l_type : -1;
}

// Another process's lock just below the copies' byte is the game's, and
// holds the update off as every use; one on that byte is another copy's,
// which only an update waits for: loads and the probes never see it.
TEST(PosixUpdate, OnlyUpdatesWaitForTheCopiesByteAndEveryUseForTheGamesLocks) {
  static constexpr LockKind kGames{"OFD write lock below 2^62", F_OFD_SETLK, F_WRLCK,
                                   kCopiesByte - 1, 1};
  static constexpr LockKind kCopys{"another copy's update lock", F_OFD_SETLK, F_WRLCK, kCopiesByte,
                                   1};
  static constexpr LockKind kBeyond{"a POSIX lock from 2^62 on", F_SETLK, F_WRLCK, kCopiesByte, 0};
  const struct {
    const LockKind* lock;
    bool game;
  } cases[] = {{&kGames, true}, {&kCopys, false}, {&kBeyond, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock->title);
    TempDir dir;
    dir.Put("JUXO1.CFG", "old\r\n");
    PosixSystemCalls real(dir.Path());
    FaultySystemCalls calls(real);
    PosixFiles files(calls);
    OtherNode node(dir.File("JUXO1.CFG"), c.lock, -1);
    ASSERT_TRUE(node.Holding());
    const Outcome free = c.game ? Outcome::kHeld : Outcome::kOpened;
    EXPECT_EQ(files.ProbeWriters("JUXO1.CFG"), free);
    std::string bytes;
    EXPECT_EQ(files.TryRead("JUXO1.CFG", OpenMode::kReadText, kLimit, bytes), free);
    EXPECT_EQ(files.TryOpen("JUXO1.CFG", OpenMode::kReadAppendText), free);
    Appender appender{"new\r\n", {}};
    EXPECT_EQ(files.TryUpdate("JUXO1.CFG", kLimit, appender.update(), ""), SaveStatus::kHeld);
    // The game's lock holds off the first read; another copy's is met only
    // once that read's call asks to write, and what it gave is not written.
    EXPECT_EQ(appender.seen, c.game ? std::vector<std::optional<std::string>>{}
                                    : std::vector<std::optional<std::string>>{"old\r\n"});
    EXPECT_EQ(calls.OpenDescriptors(), 0u);
    EXPECT_EQ(dir.Get("JUXO1.CFG"), "old\r\n");
  }
}

// The real calls, but each look at the copies' lock (taking it) first lets
// another copy's save rename a new file over the name, `moves` times.
class MovesAtLock : public ForwardingSystemCalls {
 public:
  MovesAtLock(SystemCalls& target, const TempDir& dir, int moves)
      : ForwardingSystemCalls(target), dir_(dir), moves_(moves) {}
  int SetLock(int descriptor, const struct flock& lock) override {
    const int result = ForwardingSystemCalls::SetLock(descriptor, lock);
    if (moves_ > 0) {
      --moves_;
      const std::string bytes = "saved by the other copy " + std::to_string(++saves_) + "\r\n";
      dir_.Put(".other", bytes);
      std::rename(dir_.File(".other").c_str(), dir_.File("JUXO1.CFG").c_str());
    }
    return result;
  }
  int saves_ = 0;

 private:
  const TempDir& dir_;
  int moves_;
};

// A copy that saved while this one took its lock has put a new file under
// the name: that one is updated, its change kept, and the old one let go
// unread. A name that keeps moving is a wait, never a refusal.
TEST(PosixUpdate, ANameThatMovedOnceTheLockWasTakenIsLookedUpAgain) {
  for (const int moves : {1, 3, 1000}) {
    SCOPED_TRACE(testing::Message() << moves << " moves");
    TempDir dir;
    dir.Put("JUXO1.CFG", "old\r\n");
    PosixSystemCalls real(dir.Path());
    MovesAtLock moving(real, dir, moves);
    FaultySystemCalls calls(moving);
    PosixFiles files(calls);
    Appender appender{"mine\r\n", {}};
    const SaveStatus status = files.TryUpdate("JUXO1.CFG", kLimit, appender.update(), "");
    EXPECT_EQ(calls.OpenDescriptors(), 0u);
    if (moves >= 1000) {
      EXPECT_EQ(status, SaveStatus::kHeld);
      // Only the first read, without the lock, was handed over.
      EXPECT_EQ(appender.seen, std::vector<std::optional<std::string>>{"old\r\n"});
      EXPECT_LE(calls.Count(Op::kSetLock), 20) << "a bounded number of looks";
      continue;
    }
    const std::string theirs = "saved by the other copy " + std::to_string(moves) + "\r\n";
    EXPECT_EQ(status, SaveStatus::kSaved);
    // The first call decides on the old file; the second, under the lock,
    // is handed the other copy's, and only its result is written.
    EXPECT_EQ(appender.seen, (std::vector<std::optional<std::string>>{"old\r\n", theirs}));
    EXPECT_EQ(dir.Get("JUXO1.CFG"), theirs + "mine\r\n");
    EXPECT_EQ(calls.Count(Op::kSetLock), moves + 1);
  }
}

// The real calls, but what another descriptor finds on the copies' byte at
// the rename (or the in-place write) of an update is kept.
class LookAtTheLock : public ForwardingSystemCalls {
 public:
  LookAtTheLock(SystemCalls& target, const TempDir& dir)
      : ForwardingSystemCalls(target), dir_(dir) {}
  int Rename(int at, const std::string& from, const std::string& to) override {
    seen_at_rename = CopiesLockOn(dir_.File("JUXO1.CFG"));
    return ForwardingSystemCalls::Rename(at, from, to);
  }
  int Ftruncate(int descriptor, off_t length) override {
    seen_at_truncate = CopiesLockOn(dir_.File("JUXO1.CFG"));
    return ForwardingSystemCalls::Ftruncate(descriptor, length);
  }
  short seen_at_rename = -1, seen_at_truncate = -1;

 private:
  const TempDir& dir_;
};

TEST(PosixUpdate, TheLockIsHeldUntilTheNewContentStandsAndThenLetGo) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "rewritten in place" : "renamed over");
    TempDir dir;
    dir.Put("JUXO1.CFG", "old\r\n");
    if (linked) {
      ASSERT_EQ(link(dir.File("JUXO1.CFG").c_str(), dir.File("LINK.CFG").c_str()), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(dir.File("JUXO1.CFG").c_str(), &before), 0);
    PosixSystemCalls real(dir.Path());
    LookAtTheLock looking(real, dir);
    FaultySystemCalls calls(looking);
    PosixFiles files(calls);
    Appender appender{"new\r\n", {}};
    EXPECT_EQ(files.TryUpdate("JUXO1.CFG", kLimit, appender.update(), ""), SaveStatus::kSaved);
    EXPECT_EQ(linked ? looking.seen_at_truncate : looking.seen_at_rename, F_WRLCK);
    EXPECT_EQ(CopiesLockOn(dir.File("JUXO1.CFG")), F_UNLCK);
    EXPECT_EQ(calls.OpenDescriptors(), 0u);
    EXPECT_EQ(dir.Get("JUXO1.CFG"), "old\r\nnew\r\n");
    struct stat after {};
    ASSERT_EQ(stat(dir.File("JUXO1.CFG").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, linked);
    if (linked) {
      EXPECT_EQ(dir.Get("LINK.CFG"), "old\r\nnew\r\n");
    }
  }
}

// Where the file system keeps no locks the update goes on without one and
// says so, as the probe does; any other failure of the lock is a refusal.
TEST(PosixUpdate, AFileSystemWithoutLocksIsUpdatedUnlockedAndSaysSo) {
  const struct {
    int error;
    SaveStatus status;
  } cases[] = {
      {ENOLCK, SaveStatus::kSaved},
      {EINVAL, SaveStatus::kSaved},
      {EOPNOTSUPP, SaveStatus::kSaved},
      {EIO, SaveStatus::kCantOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "errno " << c.error);
    TempDir dir;
    dir.Put("JUXO1.CFG", "old\r\n");
    PosixSystemCalls real(dir.Path());
    FaultySystemCalls calls(real);
    PosixFiles files(calls);
    EXPECT_EQ(files.ProbeWriters("JUXO1.CFG"), Outcome::kOpened);
    EXPECT_FALSE(files.FoundNoLocks());
    calls.Refuse(Op::kSetLock, c.error);
    Appender appender{"new\r\n", {}};
    EXPECT_EQ(files.TryUpdate("JUXO1.CFG", kLimit, appender.update(), ""), c.status);
    const bool unlocked = c.status == SaveStatus::kSaved;
    EXPECT_EQ(files.FoundNoLocks(), unlocked);
    EXPECT_EQ(dir.Get("JUXO1.CFG"), unlocked ? "old\r\nnew\r\n" : "old\r\n");
    calls.Refuse(Op::kGetLock, c.error);
    EXPECT_EQ(files.ProbeWriters("JUXO1.CFG"), Outcome::kOpened);
    EXPECT_EQ(files.FoundNoLocks(), unlocked);
    calls.Refuse(Op::kGetLock, 0);
    calls.Refuse(Op::kSetLock, 0);
    EXPECT_EQ(files.TryUpdate("JUXO1.CFG", kLimit, appender.update(), ""), SaveStatus::kSaved);
    EXPECT_FALSE(files.FoundNoLocks());
    EXPECT_EQ(calls.OpenDescriptors(), 0u);
  }
}

// Every step of an update failing in turn: the file holds its old content
// or, once a rename has put it in place, its new one, never a mix; nothing
// is left beside it, no descriptor stays open, and no lock.
TEST(PosixUpdate, AFailureAtAnyStepLeavesTheOldOrTheNewFileAndNoLock) {
  for (int step = 1;; ++step) {
    SCOPED_TRACE(testing::Message() << "call " << step << " fails");
    TempDir dir;
    dir.Put("JUXO1.CFG", "old\r\n");
    PosixSystemCalls real(dir.Path());
    FaultySystemCalls calls(real);
    PosixFiles files(calls);
    calls.FailAt(step);
    Appender appender{"new\r\n", {}};
    const SaveStatus status = files.TryUpdate("JUXO1.CFG", kLimit, appender.update(), "");
    const std::string bytes = dir.Get("JUXO1.CFG");
    EXPECT_TRUE(bytes == "old\r\n" || bytes == "old\r\nnew\r\n") << bytes;
    if (status == SaveStatus::kSaved) {
      EXPECT_EQ(bytes, "old\r\nnew\r\n");
    }
    // Handed the file once to decide, and once more under the lock.
    EXPECT_LE(appender.seen.size(), 2u);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"JUXO1.CFG"});
    EXPECT_EQ(calls.OpenDescriptors(), 0u);
    EXPECT_EQ(CopiesLockOn(dir.File("JUXO1.CFG")), F_UNLCK);
    if (static_cast<std::size_t>(step) > calls.Calls().size()) break;  // no call failed
  }
}

// As root, a file that an update creates as a copy of another takes that
// one's owner, group and bits as the model's read found them, though other
// files were read in between and the model's name now leads elsewhere.
TEST(PosixUpdate, AFileMadeByAnUpdateIsLikeTheModelAsItWasRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TempDir dir;
  dir.Put("JUXO1.CFG", "model\r\n");
  dir.Put("JUXO.KEY", "key\r\n");
  ASSERT_EQ(chown(dir.File("JUXO1.CFG").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir.File("JUXO1.CFG").c_str(), 0640), 0);
  PosixSystemCalls real(dir.Path());
  PosixFiles files(real);
  std::string bytes;
  ASSERT_EQ(files.TryRead("JUXO1.CFG", OpenMode::kReadText, kLimit, bytes), Outcome::kOpened);
  ASSERT_EQ(files.TryRead("JUXO.KEY", OpenMode::kReadText, kLimit, bytes), Outcome::kOpened);
  ASSERT_EQ(files.TryRead("JUXO2.CFG", OpenMode::kReadText, kLimit, bytes), Outcome::kMissing);
  // Swapped for root's own file after the read.
  dir.Put(".swap", "root's\r\n");
  ASSERT_EQ(chmod(dir.File(".swap").c_str(), 0604), 0);
  ASSERT_EQ(std::rename(dir.File(".swap").c_str(), dir.File("JUXO1.CFG").c_str()), 0);
  Appender appender{"made\r\n", {}};
  EXPECT_EQ(files.TryUpdate("JUXO2.CFG", kLimit, appender.update(), "JUXO1.CFG"),
            SaveStatus::kSaved);
  struct stat made {};
  ASSERT_EQ(lstat(dir.File("JUXO2.CFG").c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, 65534u);
  EXPECT_EQ(made.st_gid, 65534u);
  EXPECT_EQ(made.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Get("JUXO2.CFG"), "made\r\n");
}

}  // namespace
}  // namespace juxo::test
