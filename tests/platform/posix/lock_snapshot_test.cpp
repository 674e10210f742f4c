// The count's snapshot of the kernel's table of locks: which lines make a
// holder, that real holders of every kind the game takes still end the
// count, and that the count probes each file again where the table cannot
// show every holder.
#include "platform/posix/lock_snapshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/posix_files.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/other_node.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Op = FaultySystemCalls::Op;

constexpr std::uint64_t kCopiesByte = std::uint64_t{1} << 62;

TEST(LockTable, HoldersAreTheWriteRecordLocksOfTheDeviceBelowTheCopiesByte) {
  // As the kernel writes the table: ids, kinds, the device in hex.
  const std::string table =
      "1: POSIX  ADVISORY  WRITE 4242 08:01:1001 0 EOF\n"
      "2: OFDLCK ADVISORY  WRITE -1 08:01:1002 4294967299 4294967299\n"
      "3: POSIX  ADVISORY  READ  4243 08:01:1003 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 4244 08:01:1004 0 EOF\n"
      "5: LEASE  ACTIVE    READ  4245 08:01:1005 0 EOF\n"
      "6: POSIX  ADVISORY  WRITE 4246 08:02:1006 0 EOF\n"
      "7: OFDLCK ADVISORY  WRITE -1 08:01:1007 4611686018427387904 4611686018427387904\n"
      "7: -> OFDLCK ADVISORY  WRITE -1 08:01:1008 4611686018427387904 4611686018427387904\n"
      "8: POSIX  MANDATORY WRITE 4247 08:01:1001 10 20\n"
      "9: POSIX  ADVISORY  WRITE 4248 103:1f:1009 0 EOF\n";
  EXPECT_EQ(WriteLockedInodes(table, 8, 1, kCopiesByte), (std::vector<ino_t>{1001, 1002}));
  // Major and minor numbers of more than two hex digits.
  EXPECT_EQ(WriteLockedInodes(table, 0x103, 0x1f, kCopiesByte), (std::vector<ino_t>{1009}));
  EXPECT_EQ(WriteLockedInodes("", 8, 1, kCopiesByte), (std::vector<ino_t>{}));
}

TEST(LockTable, ATableItCannotReadShowsNothingFree) {
  // Each is a line the reader does not know: a new kind, a lock type other
  // than read and write, a cut line, no device.
  for (const char* line : {
           "1: NEWKIND ADVISORY WRITE 4242 08:01:1001 0 EOF\n",
           "1: POSIX ADVISORY UNLCK 4242 08:01:1001 0 EOF\n",
           "1: POSIX ADVISORY WRITE 4242 08:01:\n",
           "1: POSIX ADVISORY WRITE 4242 <none>:0 0 EOF\n",
           "POSIX ADVISORY WRITE 4242 08:01:1001 0 EOF\n",
       }) {
    EXPECT_EQ(WriteLockedInodes(line, 8, 1, kCopiesByte), std::nullopt) << line;
  }
}

// A board of three node files, counted as the menus count them: listed
// once, then each looked up and opened.
struct Board {
  TempDir dir;
  Board() {
    for (const char* name : {"JUXO1.CFG", "JUXO2.CFG", "JUXO3.CFG"}) dir.Put(name, "x\r\n");
  }
  // How many of the files the count finds, and how many lock probes it made.
  std::pair<int, int> Count(SystemCalls& real) {
    FaultySystemCalls calls(real);
    PosixFiles files(calls);
    FakeClock clock;  // a held file's whole wait, without the 20 s
    DirectoryNames names;
    EXPECT_TRUE(names.List(files));
    int found = 0;
    while (found < 3 &&
           FileExists(files, clock, "JUXO" + std::to_string(found + 1) + ".CFG", names)) {
      ++found;
    }
    return {found, calls.Count(Op::kGetLock)};
  }
};

TEST(LockSnapshot, EveryKindOfHoldTheGameTakesStillEndsTheCount) {
  for (const LockKind& lock : kLockKinds) {
    SCOPED_TRACE(lock.title);
    Board board;
    OtherNode node(board.dir.File("JUXO2.CFG"), &lock, -1);
    ASSERT_TRUE(node.Holding());
    PosixSystemCalls real(board.dir.Path());
    const auto [found, probes] = board.Count(real);
    if (lock.type == F_WRLCK) {
      EXPECT_EQ(found, 1);
      EXPECT_GT(probes, 1);  // the held file, probed through its wait
    } else {
      // A read lock keeps out writers only; no file needed a probe.
      EXPECT_EQ(found, 3);
      EXPECT_EQ(probes, 0);
    }
  }
}

TEST(LockSnapshot, AnotherCopysLockIsNoHold) {
  Board board;
  const LockKind copies{"OFD write lock at 2^62", F_OFD_SETLK, F_WRLCK,
                        static_cast<off_t>(kCopiesByte), 1};
  OtherNode node(board.dir.File("JUXO2.CFG"), &copies, -1);
  ASSERT_TRUE(node.Holding());
  PosixSystemCalls real(board.dir.Path());
  EXPECT_EQ(board.Count(real), std::make_pair(3, 0));
}

// The real calls, but the directory's file system named as `type`, or no
// table of locks to read.
class OtherPlace : public ForwardingSystemCalls {
 public:
  OtherPlace(SystemCalls& real, std::optional<std::int64_t> type, bool no_table)
      : ForwardingSystemCalls(real), type_(type), no_table_(no_table) {}
  int FileSystemType(int descriptor, std::int64_t& type) override {
    const int result = Target().FileSystemType(descriptor, type);
    if (result == 0 && type_) type = *type_;
    return result;
  }
  int Open(int at, const std::string& name, int flags, mode_t mode) override {
    if (no_table_ && name == "/proc/locks") return -ENOENT;
    return Target().Open(at, name, flags, mode);
  }

 private:
  std::optional<std::int64_t> type_;
  bool no_table_;
};

TEST(LockSnapshot, WhereTheTableCannotTellEachFileIsProbed) {
  struct Case {
    const char* title;
    std::optional<std::int64_t> type;
    bool no_table;
  };
  const Case cases[] = {
      {"NFS", 0x6969, false},       {"SMB", 0xFE534D42, false},
      {"FUSE", 0x65735546, false},  {"overlayfs", 0x794c7630, false},
      {"btrfs", 0x9123683E, false}, {"no /proc/locks", std::nullopt, true},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.title);
    Board board;
    PosixSystemCalls real(board.dir.Path());
    OtherPlace place(real, one.type, one.no_table);
    EXPECT_EQ(board.Count(place), std::make_pair(3, 3));
  }
}

// A process namespace with a /proc of its own shows only the locks of its
// own processes: a holder outside it must still end the count.
TEST(LockSnapshot, AHolderOutsideTheProcessNamespaceEndsTheCount) {
  Board board;
  OtherNode node(board.dir.File("JUXO2.CFG"), &kWholeFileWriteLock, -1);
  ASSERT_TRUE(node.Holding());
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  const std::string result = InChild([&]() -> std::string {
    auto put = [](const std::string& path, const std::string& text) {
      std::ofstream out(path);
      out << text;
      return static_cast<bool>(out.flush());
    };
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID) != 0) {
      return std::string("SKIP: no user, mount and process namespace: ") + std::strerror(errno);
    }
    put("/proc/self/setgroups", "deny");
    if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "SKIP: cannot map the user";
    }
    // The first process of the new namespace, with its own /proc.
    return InChild([&]() -> std::string {
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        return std::string("SKIP: cannot mount /proc: ") + std::strerror(errno);
      }
      std::ifstream table("/proc/locks");
      const std::string text((std::istreambuf_iterator<char>(table)),
                             std::istreambuf_iterator<char>());
      if (text.find(" POSIX ") != std::string::npos) {
        return "SKIP: this kernel's table shows holders of other namespaces";
      }
      PosixSystemCalls real(board.dir.Path());
      const auto [found, probes] = board.Count(real);
      if (found != 1) return "counted " + std::to_string(found) + " past the held file";
      return probes > 1 ? "" : "the held file was not probed";
    });
  });
  if (result.rfind("SKIP", 0) == 0) GTEST_SKIP() << result;
  EXPECT_EQ(result, "");
}

}  // namespace
}  // namespace juxo::test
