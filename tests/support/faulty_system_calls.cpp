/*
 * Stands between the tests and a real set of system calls, recording file calls and failing,
 * shortening or cutting them off where a test has asked for it. A file call goes through Begin(),
 * which records it and picks a planned error, then to Target(), then through End(), which stores
 * the result and may run the one-shot hook. Errors travel as negative errno values, and names_
 * ties descriptors to names until Close(). The last part parks a child process in the open of a
 * FIFO.
 */
#include "support/faulty_system_calls.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <string>
#include <utility>

namespace juxo::test {

int FaultySystemCalls::Count(Op op) const {
  int count = 0;
  for (const Call& call : calls_) count += call.op == op ? 1 : 0;
  return count;
}

const char* FaultySystemCalls::OpName(Op op) {
  // Indexed by the value of Op, so the entries must keep the enum's order, and a new kind needs
  // its name at the same place.
  static const char* const kNames[] = {
      "open",   "create temporary", "link temporary", "link new",   "read",
      "write",  "write at",         "reserve",        "fsync",      "close",
      "fstat",  "file system type", "reopen",         "lstat",      "access",
      "fchmod", "fchown",           "ftruncate",      "rename",     "rename without replacing",
      "unlink", "readlink",         "list directory", "each entry", "lock probe",
      "lock",
  };
  return kNames[static_cast<int>(op)];
}

// The record is pushed first, so the call's own number is calls_.size(): after 5 calls FailAt(1)
// sets fail_at_ to 6, which the next push reaches. A countdown never set stays 0 and cannot match.
// A planned exit comes before a planned failure, and that before a refusal of the whole kind.
int FaultySystemCalls::Begin(Op op, const std::string& name) {
  calls_.push_back({op, name, 0});
  // Nothing has been written by then, so InChild() gives back empty text here, as it does for
  // success.
  if (calls_.size() == exit_at_) _exit(0);
  if (calls_.size() == fail_at_) return fail_error_;
  auto refused = refused_.find(op);
  return refused == refused_.end() ? 0 : refused->second;
}

std::string FaultySystemCalls::NameOf(int descriptor) const {
  auto found = names_.find(descriptor);
  return found == names_.end() ? std::string() : found->second;
}

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

int FaultySystemCalls::Open(int at, const std::string& name, int flags, mode_t mode) {
  if (int error = Begin(Op::kOpen, name)) return End(-error);
  const OpenRefusal& refusal = open_refusal_;
  // The access mode is a masked value, not a bit of its own, so it is compared with O_RDONLY. In
  // "saves/JUXO.KEY" the slash is at 5 and the name is compared from 6; without a slash npos + 1
  // wraps to 0, which takes the whole name.
  if (refusal.error != 0 && (flags & O_PATH) == 0 &&
      (!refusal.writing_only || (flags & O_ACCMODE) != O_RDONLY) &&
      (refusal.name.empty() || SameIgnoringCase(name.substr(name.rfind('/') + 1), refusal.name))) {
    return End(-refusal.error);
  }
  // O_TMPFILE contains the bits of O_DIRECTORY, so only the full pattern counts: a plain open of a
  // directory must go ahead.
  if (no_unnamed_files_ && (flags & O_TMPFILE) == O_TMPFILE) return End(-EOPNOTSUPP);
  calls_.back().flags = flags;
  int result = Target().Open(at, name, flags, mode);
  if (result >= 0) names_[result] = name;
  return End(result);
}

int FaultySystemCalls::CreateTemporary(int at, const std::string& prefix, mode_t mode,
                                       std::string& name) {
  if (int error = Begin(Op::kCreateTemporary, prefix)) return End(-error);
  int result = Target().CreateTemporary(at, prefix, mode, name);
  // The record was made under the prefix and now takes the name chosen, which is the one After()
  // must be given. A failed call keeps the prefix.
  if (result >= 0) names_[result] = calls_.back().name = name;
  return End(result);
}

int FaultySystemCalls::LinkTemporary(int descriptor, int at, const std::string& prefix,
                                     std::string& name) {
  if (int error = Begin(Op::kLinkTemporary, NameOf(descriptor))) return End(-error);
  if (no_proc_) return End(-ENOENT);
  int result = Target().LinkTemporary(descriptor, at, prefix, name);
  if (result == 0) names_[descriptor] = calls_.back().name = name;
  return End(result);
}

int FaultySystemCalls::LinkNew(int descriptor, int at, const std::string& name) {
  if (int error = Begin(Op::kLinkNew, name)) return End(-error);
  if (no_proc_) return End(-ENOENT);
  int result = Target().LinkNew(descriptor, at, name);
  if (result == 0) names_[descriptor] = name;
  return End(result);
}

ssize_t FaultySystemCalls::Read(int descriptor, void* buffer, std::size_t size) {
  if (int error = Begin(Op::kRead, NameOf(descriptor))) return End(ssize_t{-error});
  return End(Target().Read(descriptor, buffer, size));
}

ssize_t FaultySystemCalls::Write(int descriptor, const void* buffer, std::size_t size) {
  if (int error = Begin(Op::kWrite, NameOf(descriptor))) return End(ssize_t{-error});
  // The number counts calls of all kinds, so one that falls on a read shortens nothing. 7 bytes
  // become 3; a single byte goes whole, since its half would be an empty write.
  if (calls_.size() == short_at_ && size > 1) size /= 2;
  return End(Target().Write(descriptor, buffer, size));
}

ssize_t FaultySystemCalls::WriteAt(int descriptor, const void* buffer, std::size_t size,
                                   off_t offset) {
  if (int error = Begin(Op::kWriteAt, NameOf(descriptor))) return End(ssize_t{-error});
  if (calls_.size() == short_at_ && size > 1) size /= 2;
  return End(Target().WriteAt(descriptor, buffer, size, offset));
}

int FaultySystemCalls::Reserve(int descriptor, off_t length) {
  if (int error = Begin(Op::kReserve, NameOf(descriptor))) return End(-error);
  return End(Target().Reserve(descriptor, length));
}

int FaultySystemCalls::Fsync(int descriptor) {
  if (int error = Begin(Op::kFsync, NameOf(descriptor))) return End(-error);
  return End(Target().Fsync(descriptor));
}

int FaultySystemCalls::Close(int descriptor) {
  int error = Begin(Op::kClose, NameOf(descriptor));
  // Forgotten before End(), whose hook may open a file that gets the same descriptor number:
  // erasing later would lose the new name.
  names_.erase(descriptor);
  int result = Target().Close(descriptor);
  return End(error != 0 ? -error : result);
}

int FaultySystemCalls::Fstat(int descriptor, struct stat& status) {
  if (int error = Begin(Op::kFstat, NameOf(descriptor))) return End(-error);
  return End(Target().Fstat(descriptor, status));
}

int FaultySystemCalls::FileSystemType(int descriptor, std::int64_t& type) {
  if (int error = Begin(Op::kFileSystemType, NameOf(descriptor))) return End(-error);
  return End(Target().FileSystemType(descriptor, type));
}

int FaultySystemCalls::Reopen(int descriptor, int flags) {
  if (int error = Begin(Op::kReopen, NameOf(descriptor))) return End(-error);
  const OpenRefusal& refusal = open_refusal_;
  const std::string name = NameOf(descriptor);
  if (refusal.error != 0 && (!refusal.writing_only || (flags & O_ACCMODE) != O_RDONLY) &&
      (refusal.name.empty() || SameIgnoringCase(name.substr(name.rfind('/') + 1), refusal.name))) {
    return End(-refusal.error);
  }
  calls_.back().flags = flags;
  if (no_proc_) return End(-ENOENT);
  int result = Target().Reopen(descriptor, flags);
  if (result >= 0) names_[result] = name;
  return End(result);
}

int FaultySystemCalls::Lstat(int at, const std::string& name, struct stat& status) {
  if (int error = Begin(Op::kLstat, name)) return End(-error);
  return End(Target().Lstat(at, name, status));
}

int FaultySystemCalls::Access(int at, const std::string& name, int mode, int flags) {
  if (int error = Begin(Op::kAccess, name)) return End(-error);
  return End(Target().Access(at, name, mode, flags));
}

int FaultySystemCalls::Fchmod(int descriptor, mode_t mode) {
  if (int error = Begin(Op::kFchmod, NameOf(descriptor))) return End(-error);
  return End(Target().Fchmod(descriptor, mode));
}

int FaultySystemCalls::Fchown(int descriptor, uid_t owner, gid_t group) {
  if (int error = Begin(Op::kFchown, NameOf(descriptor))) return End(-error);
  return End(Target().Fchown(descriptor, owner, group));
}

int FaultySystemCalls::Ftruncate(int descriptor, off_t length) {
  if (int error = Begin(Op::kFtruncate, NameOf(descriptor))) return End(-error);
  return End(Target().Ftruncate(descriptor, length));
}

int FaultySystemCalls::Rename(int at, const std::string& from, const std::string& to) {
  // Recorded under the old name, so a hook set with After() must name `from`, not `to`.
  if (int error = Begin(Op::kRename, from)) return End(-error);
  return End(Target().Rename(at, from, to));
}

int FaultySystemCalls::RenameNoReplace(int at, const std::string& from, const std::string& to) {
  if (int error = Begin(Op::kRenameNoReplace, from)) return End(-error);
  return End(Target().RenameNoReplace(at, from, to));
}

int FaultySystemCalls::Unlink(int at, const std::string& name) {
  if (int error = Begin(Op::kUnlink, name)) return End(-error);
  return End(Target().Unlink(at, name));
}

int FaultySystemCalls::Readlink(int descriptor, std::string& target) {
  if (int error = Begin(Op::kReadlink, NameOf(descriptor))) return End(-error);
  return End(Target().Readlink(descriptor, target));
}

int FaultySystemCalls::ListDirectory(int at, std::vector<std::string>& names) {
  if (int error = Begin(Op::kListDirectory, NameOf(at))) return End(-error);
  return End(Target().ListDirectory(at, names));
}

int FaultySystemCalls::EachEntry(int at, const EntrySink& take) {
  if (int error = Begin(Op::kEachEntry, NameOf(at))) return End(-error);
  return End(Target().EachEntry(at, take));
}

// A lock that the real probe finds is given back as it is; the planned hold is put in only where
// the file is free. After Hold(F_RDLCK, 1) a probe for a read lock passes without using the hold
// up, and the next probe for a write lock meets it. A count of -1 is never lowered.
int FaultySystemCalls::GetLock(int descriptor, struct flock& lock) {
  if (int error = Begin(Op::kGetLock, NameOf(descriptor))) return End(-error);
  // The real probe overwrites l_type with its answer, so the kind asked for is kept first.
  const short asked = lock.l_type;
  int result = Target().GetLock(descriptor, lock);
  // A read lock of another process stands in the way of writers only.
  if (result == 0 && lock.l_type == F_UNLCK && held_probes_ != 0 && held_type_ != F_UNLCK &&
      (held_type_ == F_WRLCK || asked == F_WRLCK)) {
    if (held_probes_ > 0) --held_probes_;
    lock.l_type = held_type_;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x100000000;
    lock.l_len = 1;
    lock.l_pid = -1;
  }
  return End(result);
}

int FaultySystemCalls::SetLock(int descriptor, const struct flock& lock) {
  if (int error = Begin(Op::kSetLock, NameOf(descriptor))) return End(-error);
  return End(Target().SetLock(descriptor, lock));
}

// Neither this nor EffectiveUser() goes through Begin(), so asking does not move the countdowns. A
// value of 0, which is root for the user, still counts as set.
std::uint64_t FaultySystemCalls::FileSizeLimit() {
  return size_limit_ ? *size_limit_ : Target().FileSizeLimit();
}

uid_t FaultySystemCalls::EffectiveUser() {
  return user_ ? *user_ : Target().EffectiveUser();
}

namespace {

// Empty but needed: the default action of SIGUSR1 would kill the writer, and an ignored signal
// would not interrupt its open.
void Interrupted(int) {}

// The state letter of a process ('S': asleep), or 0 where it cannot be read.
char StateOf(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The process name stands in parentheses and may itself hold a ')', so the last one is sought:
  // in "7 (a) b) S 1" it is at 7, and the letter at 9.
  const std::size_t end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() ? 0 : line[end + 2];
}

}  // namespace

BlockedFifoWriter::BlockedFifoWriter(const std::string& fifo) {
  int ready[2];
  if (pipe(ready) != 0) return;
  child_ = fork();
  if (child_ == 0) {
    // No SA_RESTART: the signal ends the open with EINTR, unless a reader has
    // come, which the kernel lets through whatever is pending.
    struct sigaction action {};
    action.sa_handler = Interrupted;
    sigaction(SIGUSR1, &action, nullptr);
    close(ready[0]);
    close(ready[1]);  // the parent's read ends: the open comes next
    const int descriptor = open(fifo.c_str(), O_WRONLY);
    // The exit status carries the outcome to Woken(): 1 for an open let through, 0 for one
    // interrupted, 2 for another failure.
    _exit(descriptor >= 0 ? 1 : errno == EINTR ? 0 : 2);
  }
  // The parent's own copy must go first, or the read below would never meet the end of the pipe.
  // No byte is sent: the read ends once the child has closed its copy, its handler then in place,
  // or at once when the fork failed.
  close(ready[1]);
  char byte;
  while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  if (child_ < 0) return;
  // Asleep once it waits in the open, the one call left before its end.
  for (int look = 0; look < 2000 && StateOf(child_) != 'S'; ++look) usleep(1000);
  blocked_ = StateOf(child_) == 'S';
}

bool BlockedFifoWriter::Woken() {
  if (child_ < 0) return false;
  int status = 0;
  // A signal that came before the open would be lost: it is sent again
  // until the writer ends.
  for (;;) {
    kill(child_, SIGUSR1);
    // Until this call reaps the child, its number cannot pass to another process, so the repeated
    // signals reach no one else.
    const pid_t ended = waitpid(child_, &status, WNOHANG);
    if (ended == child_) break;
    if (ended < 0 && errno != EINTR) break;
    usleep(10'000);
  }
  child_ = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

BlockedFifoWriter::~BlockedFifoWriter() {
  // The test matters: kill() with -1 would signal every process the caller may signal.
  if (child_ > 0) {
    kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
  }
}

}  // namespace juxo::test
