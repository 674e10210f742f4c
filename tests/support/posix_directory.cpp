/*
 * Runs file operations against a real temporary directory for tests that see only the
 * ContractDirectory interface. One PosixFiles goes through a layer that can imitate locks; a
 * second works on the same directory through system calls of its own. Endless holds, interrupted
 * saves and copies that run at once come from child processes. PosixPlatform makes a new directory
 * on each call of its factory.
 */
#include "support/posix_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/forwarding_system_calls.h"
#include "support/other_node.h"
#include "support/saves_for_test.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

// The real calls, but the process ends where a save would rename its
// temporary file over the old one: a kill at the worst moment.
class DiesAtRename : public ForwardingSystemCalls {
 public:
  using ForwardingSystemCalls::ForwardingSystemCalls;
  // _exit runs no destructors or exit handlers, so nothing in the save can tidy up the temporary
  // file.
  int Rename(int, const std::string&, const std::string&) override { _exit(0); }
};

class PosixDirectory : public ContractDirectory {
 public:
  Files& files() override { return files_; }
  void Put(const std::string& name, const std::string& bytes) override { dir_.Put(name, bytes); }
  std::string Get(const std::string& name) override {
    return dir_.Has(name) ? dir_.Get(name) : std::string();
  }
  std::shared_ptr<void> Hold(const std::string& name, HeldAgainst against, int attempts) override {
    const bool all = against == HeldAgainst::kReadersAndWriters;
    // A counted hold is set on the system calls and ignores the name; a negative count takes a
    // real lock in another process, since a process's own POSIX locks never conflict with each
    // other.
    if (attempts >= 0) {
      calls_.Hold(all ? F_WRLCK : F_RDLCK, attempts);
      // Owns nothing: dropping the last copy only lifts the hold, so it must go before this object
      // does.
      return std::shared_ptr<void>(
          &calls_, [](void* calls) { static_cast<FaultySystemCalls*>(calls)->Hold(F_UNLCK, 0); });
    }
    // kLockKinds[0]: a POSIX read lock at 4 GiB.
    auto node = std::make_shared<OtherNode>(dir_.File(name),
                                            all ? &kWholeFileWriteLock : &kLockKinds[0], -1);
    return node->Holding() ? node : nullptr;
  }
  void MakeUnreadable(const std::string& name) override {
    ASSERT_EQ(mkdir(dir_.File(name).c_str(), 0755), 0);
  }
  std::string CutShortSave(const std::string& name, const std::string& bytes) override {
    const std::vector<std::string> before = Names(dir_);
    const std::string child = InChild([&]() -> std::string {
      PosixSystemCalls real(dir_.Path());
      DiesAtRename dying(real);
      PosixFiles files(dying);
      SaveForTest(files, name, bytes);
      return "the save came to no rename";
    });
    EXPECT_EQ(child, "");
    std::vector<std::string> left;
    const std::vector<std::string> after = Names(dir_);
    // Both lists must be sorted alike. Before {A} and after {A, B} leave {B}; a leftover under a
    // name that was already there would leave nothing and fail the check below.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(left));
    EXPECT_EQ(left.size(), 1u) << testing::PrintToString(after);
    return left.size() == 1 ? left[0] : std::string();
  }
  std::size_t OpenDescriptors() override { return calls_.OpenDescriptors(); }
  Files* OtherCopy() override { return &other_; }
  bool AddName(const std::string& name, const std::string& other) override {
    return link(dir_.File(name).c_str(), dir_.File(other).c_str()) == 0;
  }
  // The inode number, or 0 when the name is missing: a file renamed over the name changes it, a
  // hard link shares it.
  std::uint64_t Identity(const std::string& name) override {
    struct stat status {};
    return lstat(dir_.File(name).c_str(), &status) == 0 ? status.st_ino : 0;
  }
  // Forked children, each with its own system calls and files, started
  // together once all are forked: each waits for the end of one pipe.
  std::optional<std::string> RunCopies(int copies, const CopyBody& body) override {
    int start[2];
    if (pipe(start) != 0) return "pipe failed";
    struct Child {
      pid_t pid;
      int report;
    };
    std::vector<Child> children;
    std::string said;
    for (int copy = 0; copy < copies; ++copy) {
      int report[2];
      if (pipe(report) != 0) {
        said += "pipe failed; ";
        break;
      }
      const pid_t pid = fork();
      if (pid == 0) {
        close(start[1]);
        close(report[0]);
        char go = 0;
        // Nobody writes to this pipe: read gives 0 once the last write end is closed, so each
        // child closes its own copy and the parent closes its after the last fork.
        std::string message = read(start[0], &go, 1) == 0 ? std::string() : "no start";
        if (message.empty()) {
          try {
            PosixSystemCalls real(dir_.Path());
            PosixFiles files(real);
            message = body(files, copy);
          } catch (...) {
            message = "exception in copy " + std::to_string(copy);
          }
        }
        ssize_t ignored = write(report[1], message.data(), message.size());
        (void)ignored;
        _exit(0);
      }
      // With this end left open in the parent, the read loop below would never see the end of the
      // report.
      close(report[1]);
      if (pid < 0) {
        close(report[0]);
        said += "fork failed; ";
        break;
      }
      children.push_back({pid, report[0]});
    }
    close(start[0]);
    close(start[1]);
    for (const Child& child : children) {
      char buffer[256];
      ssize_t count;
      // Drained before waitpid, since a child blocked on a full pipe could not exit.
      while ((count = read(child.report, buffer, sizeof buffer)) > 0) {
        said.append(buffer, static_cast<std::size_t>(count));
      }
      close(child.report);
      int status = 0;
      waitpid(child.pid, &status, 0);
      if (!WIFEXITED(status)) said += " (a copy died)";
    }
    return said;
  }

 private:
  // The order matters: later members are built on earlier ones and are destroyed before them.
  TempDir dir_;
  PosixSystemCalls real_{dir_.Path()};
  FaultySystemCalls calls_{real_};
  PosixFiles files_{calls_};
  PosixSystemCalls other_real_{dir_.Path()};
  PosixFiles other_{other_real_};
};

}  // namespace

FilesPlatform PosixPlatform() {
  return {"Posix", [] { return std::make_unique<PosixDirectory>(); }};
}

}  // namespace juxo::test
