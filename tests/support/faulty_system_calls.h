#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/fake_clock.h"
#include "support/forwarding_system_calls.h"
#include "support/temp_dir.h"

namespace juxo::test {

// Wraps a real file system, records every call, and makes calls fail on
// demand: the Nth call from now (a countdown), every call of one kind, a
// write that comes back short, or a lock probe that finds the file held.
// What it does not change it forwards as it is: a listing's entry types
// among them, so that code which trusts the listing runs as on the real
// calls.
class FaultySystemCalls : public ForwardingSystemCalls {
 public:
  enum class Op {
    kOpen,
    kCreateTemporary,
    kLinkTemporary,
    kLinkNew,
    kRead,
    kWrite,
    kWriteAt,
    kReserve,
    kFsync,
    kClose,
    kFstat,
    kFileSystemType,
    kReopen,
    kLstat,
    kAccess,
    kFchmod,
    kFchown,
    kFtruncate,
    kRename,
    kRenameNoReplace,
    kUnlink,
    kReadlink,
    kListDirectory,
    kEachEntry,
    kGetLock,
    kSetLock,
  };
  struct Call {
    Op op;
    std::string name;  // the name given, or the one the descriptor was opened under
    int result;
    int flags = 0;  // an open's or a reopen's flags
  };

  explicit FaultySystemCalls(SystemCalls& real) : ForwardingSystemCalls(real) {}

  // Call number `n` from now (1 is the next) fails with `error`, without being
  // made (a close is still made: the descriptor is gone either way).
  void FailAt(int n, int error = EIO) {
    fail_at_ = calls_.size() + static_cast<std::size_t>(n), fail_error_ = error;
  }
  // Call number `n` from now, when it is a write of more than one byte,
  // writes only the first half.
  void ShortAt(int n) { short_at_ = calls_.size() + static_cast<std::size_t>(n); }
  // The process ends (_exit) at call number `n` from now, before making it:
  // a kill at that point, for tests run in a child.
  void ExitAt(int n) { exit_at_ = calls_.size() + static_cast<std::size_t>(n); }
  // Every call of this kind fails with `error` (0 to stop).
  void Refuse(Op op, int error) { refused_[op] = error; }
  // The next `probes` lock probes find a lock of `type` held by another
  // process; -1 for ever, 0 to stop.
  void Hold(short type, int probes = -1) { held_type_ = type, held_probes_ = probes; }
  // Opens of the file `name` (its last path part, in any case; empty: any
  // file), or only those for writing, fail with `error` (0 to stop): another
  // node holding one file, or a file that may not be written. Opens with
  // O_PATH, which the permission bits of a file never refuse, go ahead.
  void RefuseOpens(int error, std::string name = {}, bool writing_only = false) {
    open_refusal_ = {error, std::move(name), writing_only};
  }
  // Opens with O_TMPFILE fail as on a file system without unnamed files.
  void NoUnnamedFiles() { no_unnamed_files_ = true; }
  // Calls that go through /proc/self/fd (reopening a descriptor, naming an
  // unnamed file) fail as where /proc is not mounted.
  void NoProc() { no_proc_ = true; }
  // The file size limit and the effective user that the code is told of.
  void SetFileSizeLimit(std::uint64_t limit) { size_limit_ = limit; }
  void SetEffectiveUser(uid_t user) { user_ = user; }
  // Runs once, right after the first call of kind `op` on `name` from now:
  // another process acting in the middle of an operation.
  void After(Op op, std::string name, std::function<void()> action) {
    after_ = {op, std::move(name), std::move(action)};
  }

  const std::vector<Call>& Calls() const { return calls_; }
  int Count(Op op) const;
  // Descriptors opened through this object and not yet closed.
  std::size_t OpenDescriptors() const { return names_.size(); }
  static const char* OpName(Op op);

  int Open(int at, const std::string& name, int flags, mode_t mode) override;
  int CreateTemporary(int at, const std::string& prefix, mode_t mode, std::string& name) override;
  int LinkTemporary(int descriptor, int at, const std::string& prefix, std::string& name) override;
  int LinkNew(int descriptor, int at, const std::string& name) override;
  ssize_t Read(int descriptor, void* buffer, std::size_t size) override;
  ssize_t Write(int descriptor, const void* buffer, std::size_t size) override;
  ssize_t WriteAt(int descriptor, const void* buffer, std::size_t size, off_t offset) override;
  int Reserve(int descriptor, off_t length) override;
  int Fsync(int descriptor) override;
  int Close(int descriptor) override;
  int Fstat(int descriptor, struct stat& status) override;
  int FileSystemType(int descriptor, std::int64_t& type) override;
  int Reopen(int descriptor, int flags) override;
  int Lstat(int at, const std::string& name, struct stat& status) override;
  int Access(int at, const std::string& name, int mode, int flags) override;
  int Fchmod(int descriptor, mode_t mode) override;
  int Fchown(int descriptor, uid_t owner, gid_t group) override;
  int Ftruncate(int descriptor, off_t length) override;
  int Rename(int at, const std::string& from, const std::string& to) override;
  int RenameNoReplace(int at, const std::string& from, const std::string& to) override;
  int Unlink(int at, const std::string& name) override;
  int Readlink(int descriptor, std::string& target) override;
  int ListDirectory(int at, std::vector<std::string>& names) override;
  int EachEntry(int at, const EntrySink& take) override;
  int GetLock(int descriptor, struct flock& lock) override;
  int SetLock(int descriptor, const struct flock& lock) override;
  std::uint64_t FileSizeLimit() override;
  uid_t EffectiveUser() override;

 private:
  // Records the call; the error it must fail with, or 0 to go ahead.
  int Begin(Op op, const std::string& name);
  std::string NameOf(int descriptor) const;
  template <typename T>
  T End(T result) {
    calls_.back().result = static_cast<int>(result);
    if (after_.action && calls_.back().op == after_.op && calls_.back().name == after_.name) {
      std::exchange(after_.action, nullptr)();
    }
    return result;
  }

  std::vector<Call> calls_;
  std::size_t fail_at_ = 0;
  int fail_error_ = 0;
  std::size_t short_at_ = 0;
  std::size_t exit_at_ = 0;
  std::map<Op, int> refused_;
  struct OpenRefusal {
    int error = 0;
    std::string name;
    bool writing_only = false;
  } open_refusal_;
  short held_type_ = F_UNLCK;
  int held_probes_ = 0;
  bool no_unnamed_files_ = false;
  bool no_proc_ = false;
  std::optional<std::uint64_t> size_limit_;
  std::optional<uid_t> user_;
  struct Hook {
    Op op = Op::kOpen;
    std::string name;
    std::function<void()> action;
  } after_;
  std::map<int, std::string> names_;
};

// A process blocked in opening a FIFO for writing, as a daemon waits for its
// reader: the fault that a reader's open, even a non-blocking one closed at
// once, wakes it. Woken() tells whether any reader opened the FIFO while it
// waited, and the answer does not hang on timing: the kernel settles it at
// the reader's open, and the writer, interrupted, reports which it was.
class BlockedFifoWriter {
 public:
  // Returns once the writer waits in its open (or could not be started:
  // Blocked() is then false).
  explicit BlockedFifoWriter(const std::string& fifo);
  ~BlockedFifoWriter();  // lets the writer go, if Woken() has not, and reaps it
  BlockedFifoWriter(const BlockedFifoWriter&) = delete;
  BlockedFifoWriter& operator=(const BlockedFifoWriter&) = delete;

  bool Blocked() const { return blocked_; }
  // Interrupts the writer's open and reaps it: true when a reader had opened
  // the FIFO meanwhile, so that the open was let through. Once only.
  bool Woken();

 private:
  pid_t child_ = -1;
  bool blocked_ = false;
};

// A fresh game directory behind the fault-injecting calls, the POSIX files
// over them, and a fake clock: what the file tests of every module share.
struct FaultyGameDir {
  TempDir dir;
  PosixSystemCalls real{dir.Path()};
  FaultySystemCalls calls{real};
  PosixFiles posix{calls};
  FakeClock clock;
};

}  // namespace juxo::test
