// Why a file was refused (LastFault), and whether a save would be let
// through before it is tried (ProbeSave): real permission bits as another
// user, a sticky directory, a read-only mount, the file size limit, a real
// lock holder, and the faulty double for what no test can make the disk do.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/posix/posix_files.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/other_node.h"
#include "support/saves_for_test.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Op = FaultySystemCalls::Op;

const char* Text(FileFault fault) {
  return FileFaultText(fault).empty() ? "none" : FileFaultText(fault).data();
}

// Each failing call's errno names its fault, through the read, the save and
// the probe that meet it; and the next call that succeeds clears it.
TEST(FileFaults, EachFailureIsNamedFromTheCallThatFailed) {
  const struct {
    const char* title;
    std::function<void(FaultyGameDir&)> fault;
    std::function<bool(PosixFiles&)> meets;  // true when refused as expected
    FileFault expected;
  } cases[] = {
      {"a read that may not open", [](FaultyGameDir& f) { f.calls.RefuseOpens(EACCES); },
       [](PosixFiles& files) {
         std::string bytes;
         return files.TryRead("JUXO1.CFG", OpenMode::kReadText, kMaxFileBytes, bytes) ==
                Outcome::kRefused;
       },
       FileFault::kPermission},
      {"a file over the byte limit", [](FaultyGameDir&) {},
       [](PosixFiles& files) {
         std::string bytes;
         return files.TryRead("JUXO1.CFG", OpenMode::kReadText, 3, bytes) == Outcome::kRefused;
       },
       FileFault::kTooLarge},
      {"a read that fails", [](FaultyGameDir& f) { f.calls.Refuse(Op::kRead, EIO); },
       [](PosixFiles& files) {
         std::string bytes;
         return files.TryRead("JUXO1.CFG", OpenMode::kReadText, kMaxFileBytes, bytes) ==
                Outcome::kRefused;
       },
       FileFault::kInputOutput},
      {"a held file", [](FaultyGameDir& f) { f.calls.Hold(F_WRLCK); },
       [](PosixFiles& files) {
         return files.TryOpen("JUXO1.CFG", OpenMode::kReadText) == Outcome::kHeld;
       },
       FileFault::kHeld},
      {"a write past the quota", [](FaultyGameDir& f) { f.calls.Refuse(Op::kWrite, EDQUOT); },
       [](PosixFiles& files) {
         return SaveForTest(files, "JUXO1.CFG", "new\r\n") == SaveStatus::kCantWrite;
       },
       FileFault::kQuota},
      {"a full disk", [](FaultyGameDir& f) { f.calls.Refuse(Op::kWrite, ENOSPC); },
       [](PosixFiles& files) {
         return SaveForTest(files, "JUXO1.CFG", "new\r\n") == SaveStatus::kCantWrite;
       },
       FileFault::kNoSpace},
      {"a write that fails", [](FaultyGameDir& f) { f.calls.Refuse(Op::kWrite, EIO); },
       [](PosixFiles& files) {
         return SaveForTest(files, "JUXO1.CFG", "new\r\n") == SaveStatus::kCantWrite;
       },
       FileFault::kInputOutput},
      {"a failed flush", [](FaultyGameDir& f) { f.calls.Refuse(Op::kFsync, EIO); },
       [](PosixFiles& files) {
         return SaveForTest(files, "JUXO1.CFG", "new\r\n") == SaveStatus::kCantWrite;
       },
       FileFault::kInputOutput},
      {"a rename on a read-only mount",
       [](FaultyGameDir& f) { f.calls.Refuse(Op::kRename, EROFS); },
       [](PosixFiles& files) {
         return SaveForTest(files, "JUXO1.CFG", "new\r\n") == SaveStatus::kCantWrite;
       },
       FileFault::kReadOnlyFileSystem},
      {"an update's write past the quota",
       [](FaultyGameDir& f) { f.calls.Refuse(Op::kWrite, EDQUOT); },
       [](PosixFiles& files) {
         auto change = [](const std::optional<std::string>&) -> std::optional<std::string> {
           return "new\r\n";
         };
         return files.TryUpdate("JUXO1.CFG", kMaxFileBytes, change, "") == SaveStatus::kCantWrite;
       },
       FileFault::kQuota},
      {"a new file past the quota", [](FaultyGameDir& f) { f.calls.Refuse(Op::kWrite, EDQUOT); },
       [](PosixFiles& files) {
         return CreateForTest(files, "JUXO2.CFG", "new\r\n", "JUXO1.CFG") == SaveStatus::kCantWrite;
       },
       FileFault::kQuota},
      {"a dangling link",
       [](FaultyGameDir& f) {
         std::filesystem::remove(f.dir.File("JUXO1.CFG"));
         std::filesystem::create_symlink("nowhere", f.dir.File("JUXO1.CFG"));
       },
       [](PosixFiles& files) {
         return SaveForTest(files, "JUXO1.CFG", "new\r\n") == SaveStatus::kCantOpen;
       },
       FileFault::kUntrustedLink},
      {"a FIFO",
       [](FaultyGameDir& f) {
         std::filesystem::remove(f.dir.File("JUXO1.CFG"));
         ASSERT_EQ(mkfifo(f.dir.File("JUXO1.CFG").c_str(), 0644), 0);
       },
       [](PosixFiles& files) { return files.ProbeWriters("JUXO1.CFG") == Outcome::kRefused; },
       FileFault::kNotRegularFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    FaultyGameDir f;
    f.dir.Put("JUXO1.CFG", "old\r\n");
    std::string bytes;
    ASSERT_EQ(f.posix.TryRead("JUXO1.CFG", OpenMode::kReadText, kMaxFileBytes, bytes),
              Outcome::kOpened);
    c.fault(f);
    EXPECT_TRUE(c.meets(f.posix));
    EXPECT_STREQ(Text(f.posix.LastFault()), Text(c.expected));
    EXPECT_EQ(f.calls.OpenDescriptors(), 0u);
    // Let go, the next call that succeeds names nothing.
    f.calls.Refuse(Op::kWrite, 0);
    f.calls.Refuse(Op::kRead, 0);
    f.calls.Refuse(Op::kFsync, 0);
    f.calls.Refuse(Op::kRename, 0);
    f.calls.RefuseOpens(0);
    f.calls.Hold(F_UNLCK, 0);
    f.dir.Put("JUXO.KEY", "10\r\n");
    EXPECT_EQ(f.posix.TryRead("JUXO.KEY", OpenMode::kReadText, kMaxFileBytes, bytes),
              Outcome::kOpened);
    EXPECT_EQ(f.posix.LastFault(), FileFault::kNone);
  }
}

// A save as far as the file size limit lets it: the write's EFBIG (SIGXFSZ
// ignored, as the program ignores it) is the file's being too large.
TEST(FileFaults, TheFileSizeLimitIsTooLarge) {
  TempDir dir;
  dir.Put("JUXO1.CFG", "old\r\n");
  const std::string failure = InChild([&]() -> std::string {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit { 16, 16 };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "SKIP: setrlimit";
    PosixSystemCalls calls(dir.Path());
    PosixFiles files(calls);
    if (SaveForTest(files, "JUXO1.CFG", std::string(100, 'x')) != SaveStatus::kCantWrite) {
      return "the save went through";
    }
    return files.LastFault() == FileFault::kTooLarge ? "" : Text(files.LastFault());
  });
  if (failure.starts_with("SKIP")) GTEST_SKIP() << failure;
  EXPECT_EQ(failure, "");
  EXPECT_EQ(dir.Get("JUXO1.CFG"), "old\r\n");
}

// ProbeSave as root finds what a save would: a writable file, a missing one,
// a file the game holds against writers (a real lock of another process).
TEST(ProbeSave, FindsTheFileAsASaveWouldWithoutWritingIt) {
  TempDir dir;
  dir.Put("JUXO1.CFG", "old\r\n");
  dir.Put("JUXO2.CFG", "held\r\n");
  PosixSystemCalls real(dir.Path());
  FaultySystemCalls calls(real);
  PosixFiles files(calls);
  EXPECT_EQ(files.ProbeSave("juxo1.cfg"), Outcome::kOpened);  // the save's spelling rule
  EXPECT_EQ(files.LastFault(), FileFault::kNone);
  EXPECT_EQ(files.ProbeSave("JUXO3.CFG"), Outcome::kMissing);
  OtherNode node(dir.File("JUXO2.CFG"), &kLockKinds[0], -1);  // a read lock at 4 GiB
  ASSERT_TRUE(node.Holding());
  EXPECT_EQ(files.ProbeSave("JUXO2.CFG"), Outcome::kHeld);
  EXPECT_EQ(files.LastFault(), FileFault::kHeld);
  for (const FaultySystemCalls::Call& call : calls.Calls()) {
    if (call.op == Op::kOpen || call.op == Op::kReopen) {
      EXPECT_EQ(call.flags & O_ACCMODE, O_RDONLY) << call.name << " opened for writing";
    }
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"JUXO1.CFG", "JUXO2.CFG"}));
  EXPECT_EQ(calls.OpenDescriptors(), 0u);
}

// As an ordinary user, where the bits refuse: root's file 0644 in a directory
// anyone may write; root's file 0666 in a sticky directory, which a rename
// may not replace; a missing file in root's directory 0755.
TEST(ProbeSave, RefusesWhatThePermissionBitsRefuse) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of another user";
  TempDir top;
  ASSERT_EQ(chmod(top.Path().c_str(), 0755), 0);
  const struct {
    const char* title;
    mode_t directory_mode;
    mode_t file_mode;  // 0: no file
    Outcome outcome;
    FileFault fault;
  } cases[] = {
      {"another user's file 0644", 0777, 0644, Outcome::kRefused, FileFault::kPermission},
      {"another user's file in a sticky directory", 01777, 0666, Outcome::kRefused,
       FileFault::kPermission},
      {"another user's file 0666", 0777, 0666, Outcome::kOpened, FileFault::kNone},
      {"missing in a directory of another user", 0755, 0, Outcome::kRefused,
       FileFault::kPermission},
      {"missing in a writable directory", 0777, 0, Outcome::kMissing, FileFault::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir(top.Path());
    ASSERT_EQ(chmod(dir.Path().c_str(), c.directory_mode), 0);
    if (c.file_mode != 0) {
      dir.Put("JUXO1.CFG", "old\r\n");
      ASSERT_EQ(chmod(dir.File("JUXO1.CFG").c_str(), c.file_mode), 0);
    }
    const std::string failure = InChild([&]() -> std::string {
      if (std::string dropped = DropPrivileges(); !dropped.empty()) return "SKIP: " + dropped;
      PosixSystemCalls calls(dir.Path());
      PosixFiles files(calls);
      const Outcome outcome = files.ProbeSave("JUXO1.CFG");
      std::string wrong;
      if (outcome != c.outcome) wrong += "outcome " + std::to_string(static_cast<int>(outcome));
      if (files.LastFault() != c.fault) wrong += std::string(" fault ") + Text(files.LastFault());
      return wrong;
    });
    if (failure.starts_with("SKIP")) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
    if (c.file_mode != 0) {
      EXPECT_EQ(dir.Get("JUXO1.CFG"), "old\r\n");
    }
  }
}

// On a read-only mount (a bind mount made read-only, in a mount namespace of
// the child's own) even root is refused.
TEST(ProbeSave, AReadOnlyMountIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace of its own";
  TempDir dir;
  dir.Put("JUXO1.CFG", "old\r\n");
  const std::string failure = InChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return std::string("SKIP: unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(dir.Path().c_str(), dir.Path().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, dir.Path().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
      return std::string("SKIP: a read-only bind mount: ") + std::strerror(errno);
    }
    PosixSystemCalls calls(dir.Path());
    PosixFiles files(calls);
    std::string wrong;
    if (files.ProbeSave("JUXO1.CFG") != Outcome::kRefused) wrong += "not refused; ";
    if (files.LastFault() != FileFault::kReadOnlyFileSystem) wrong += Text(files.LastFault());
    if (files.ProbeSave("JUXO2.CFG") != Outcome::kRefused ||
        files.LastFault() != FileFault::kReadOnlyFileSystem) {
      wrong += "; a new file is not refused so";
    }
    if (SaveForTest(files, "JUXO1.CFG", "new\r\n") != SaveStatus::kCantOpen ||
        files.LastFault() != FileFault::kReadOnlyFileSystem) {
      wrong += "; the save is not refused so";
    }
    return wrong;
  });
  if (failure.starts_with("SKIP")) GTEST_SKIP() << failure;
  EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace juxo::test
