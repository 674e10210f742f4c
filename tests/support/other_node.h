// Another node holding a file: a child process of the test that opens the
// file and takes one of the locks that DOS emulators keep share modes and
// record locks as, holds it for a while, and lets it go.
//
//   OtherNode node(dir.File("JUXO.KEY"), &kLockKinds[1], 300);
//   ASSERT_TRUE(node.Holding());
//   ... use the file ...
//   EXPECT_EQ(node.BytesAtRelease(), "old\r\n");  // nobody wrote while it held
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace juxo::test {

struct LockKind {
  const char* title;
  int command;  // F_SETLK for a process's lock, F_OFD_SETLK for a descriptor's
  short type;
  off_t start, length;
};

inline constexpr off_t k4GiB = 0x100000000;

// Share modes sit at 4 GiB and above, record locks anywhere in the file.
inline constexpr LockKind kLockKinds[] = {
    {"POSIX read lock at 4 GiB", F_SETLK, F_RDLCK, k4GiB, 1},
    {"POSIX write lock at 4 GiB", F_SETLK, F_WRLCK, k4GiB, 1},
    {"OFD read lock at 4 GiB + 3", F_OFD_SETLK, F_RDLCK, k4GiB + 3, 1},
    {"OFD write lock at 4 GiB + 3", F_OFD_SETLK, F_WRLCK, k4GiB + 3, 1},
    {"whole-file write lock", F_SETLK, F_WRLCK, 0, 0},
};
inline constexpr const LockKind& kWholeFileWriteLock = kLockKinds[4];

class OtherNode {
 public:
  // Opens `path` for reading and writing, takes `lock` (none when null) and
  // holds it for `hold_ms` milliseconds, or until the object goes when
  // negative. Returns once the lock is taken (or failed).
  OtherNode(const std::string& path, const LockKind* lock, int hold_ms);
  ~OtherNode();  // kills the child if it still holds, and reaps it
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

  bool Holding() const { return holding_; }
  // Whether the child has let go by now (never for a hold without end).
  bool Released();
  // Waits up to `timeout_ms` for the child to let go, and gives the bytes the
  // file held (read by its name) just before it did; nothing on a timeout.
  std::optional<std::string> BytesAtRelease(int timeout_ms = 10000);

 private:
  // Reads the child's report until it ends or `timeout_ms` passes.
  bool ReadReport(int timeout_ms);

  pid_t child_ = -1;
  int report_ = -1;  // the child's end of report: its last bytes, then end of file
  bool holding_ = false;
  bool ended_ = false;
  std::string bytes_;
};

}  // namespace juxo::test
