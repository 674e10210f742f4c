// Other nodes holding a file: a child process takes each kind of lock that
// DOS emulators use for share modes and record locks, and lets it go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "platform/posix/posix_files.h"
#include "platform/system_clock.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/other_node.h"
#include "support/saves_for_test.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Op = FaultySystemCalls::Op;

enum class Use { kLoadText, kLoadCreating, kExists, kSave };

struct UseCase {
  const char* title;
  Use use;
  bool writes;
};

const UseCase kUses[] = {
    {"load \"rt\"", Use::kLoadText, false},
    {"load \"a+t\"", Use::kLoadCreating, true},
    {"exists \"rb\"", Use::kExists, false},
    {"save", Use::kSave, true},
};

// True when the use succeeded.
bool Succeeds(Use use, SystemCalls& calls, Clock& clock) {
  PosixFiles files(calls);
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
      return SaveLinesForTest(files, clock, "JUXO1.CFG", {"new"}) == SaveStatus::kSaved;
  }
  return false;
}

TEST(OtherNodes, LockedFileIsWaitedForThenUsed) {
  for (const LockKind& lock : kLockKinds) {
    for (const UseCase& use : kUses) {
      SCOPED_TRACE(testing::Message() << use.title << " while another node holds a " << lock.title);
      TempDir dir;
      dir.Put("JUXO1.CFG", "old\r\n");
      PosixSystemCalls real(dir.Path());
      FaultySystemCalls calls(real);  // only counts the lock probes
      SystemClock clock;
      OtherNode node(dir.File("JUXO1.CFG"), &lock, 300);
      ASSERT_TRUE(node.Holding());
      EXPECT_TRUE(Succeeds(use.use, calls, clock));
      // A read lock stands in the way of writers only.
      const bool conflicts = lock.type == F_WRLCK || use.writes;
      EXPECT_EQ(calls.Count(Op::kGetLock) > 1, conflicts) << calls.Count(Op::kGetLock) << " probes";
      EXPECT_EQ(dir.Get("JUXO1.CFG"), use.use == Use::kSave ? "new\r\n" : "old\r\n");
    }
  }
}

TEST(OtherNodes, FileHeldOpenWithoutLocksIsUsedAtOnce) {
  for (const UseCase& use : kUses) {
    SCOPED_TRACE(use.title);
    TempDir dir;
    dir.Put("JUXO1.CFG", "old\r\n");
    PosixSystemCalls real(dir.Path());
    FaultySystemCalls calls(real);
    SystemClock clock;
    OtherNode node(dir.File("JUXO1.CFG"), nullptr, -1);
    ASSERT_TRUE(node.Holding());
    EXPECT_TRUE(Succeeds(use.use, calls, clock));
    EXPECT_EQ(calls.Count(Op::kGetLock), 1);
  }
}

// Copies of this program that rewrite a file with several links in place
// take turns by a write lock on the one byte at 2^62, far above the game's
// ranges, on every build: 32-bit ones too, whose offsets are 64-bit. The
// kernel, asked from another descriptor in the middle of the save, reports
// that lock and no other.
TEST(OtherNodes, TheRewriteLockIsTheByteAtTwoToTheSixtySecond) {
  static_assert(sizeof(off_t) == 8);
  constexpr off_t kByte = off_t{1} << 62;
  static_assert(kByte == 4'611'686'018'427'387'904);
  TempDir dir;
  dir.Put("JUXO1.CFG", "old\r\n");
  std::filesystem::create_hard_link(dir.File("JUXO1.CFG"), dir.File("LINK.CFG"));
  PosixSystemCalls real(dir.Path());
  FaultySystemCalls calls(real);
  struct flock seen {};
  bool asked = false;
  calls.After(Op::kSetLock, "JUXO1.CFG", [&] {
    const int other = open(dir.File("LINK.CFG").c_str(), O_RDWR | O_CLOEXEC);
    seen.l_type = F_WRLCK;
    seen.l_whence = SEEK_SET;
    asked = other >= 0 && fcntl(other, F_OFD_GETLK, &seen) == 0;
    close(other);
  });
  PosixFiles files(calls);
  FakeClock clock;
  EXPECT_EQ(SaveLinesForTest(files, clock, "JUXO1.CFG", {"new"}), SaveStatus::kSaved);
  ASSERT_TRUE(asked);
  EXPECT_EQ(seen.l_type, F_WRLCK);
  EXPECT_EQ(seen.l_start, kByte);
  EXPECT_EQ(seen.l_len, 1);
  EXPECT_EQ(dir.Get("LINK.CFG"), "new\r\n");
}

}  // namespace
}  // namespace juxo::test
