// The operating system's file calls, one virtual function each, so that tests
// can make any single call fail. Every call returns what the system call
// returns on success and the negated errno on failure (-ENOENT, ...). Names
// are taken against a directory descriptor `at`: kGameDirectory for the
// directory the file system was made for, or a descriptor that Open gave.
// Every call is pure virtual, built on no other, so that an implementation
// that leaves one out fails to build rather than inheriting a stand-in.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace juxo {

class SystemCalls {
 public:
  // Stands for the game directory wherever a directory descriptor is asked for.
  static constexpr int kGameDirectory = -200;

  virtual ~SystemCalls() = default;

  // openat(2): a descriptor, or -errno. With O_TMPFILE it makes a file
  // without a name in the directory given.
  virtual int Open(int at, const std::string& name, int flags, mode_t mode) = 0;
  // Creates a file that did not exist, named `prefix` and a few random
  // characters, opened for writing; `name` receives its name.
  virtual int CreateTemporary(int at, const std::string& prefix, mode_t mode,
                              std::string& name) = 0;
  // Gives a file made with O_TMPFILE a name of that form (linkat(2)).
  virtual int LinkTemporary(int descriptor, int at, const std::string& prefix,
                            std::string& name) = 0;
  // Gives a file made with O_TMPFILE the name `name`, never replacing what
  // stands there: -EEXIST when the name is taken.
  virtual int LinkNew(int descriptor, int at, const std::string& name) = 0;
  virtual ssize_t Read(int descriptor, void* buffer, std::size_t size) = 0;
  virtual ssize_t Write(int descriptor, const void* buffer, std::size_t size) = 0;
  // pwrite(2).
  virtual ssize_t WriteAt(int descriptor, const void* buffer, std::size_t size, off_t offset) = 0;
  // fallocate(2) with FALLOC_FL_KEEP_SIZE over bytes 0 to `length`: room on
  // the disk, without a change of the file's size or content.
  virtual int Reserve(int descriptor, off_t length) = 0;
  virtual int Fsync(int descriptor) = 0;
  virtual int Close(int descriptor) = 0;
  virtual int Fstat(int descriptor, struct stat& status) = 0;
  // fstatfs(2)'s f_type: the kind of file system the file is on.
  virtual int FileSystemType(int descriptor, std::int64_t& type) = 0;
  // Opens again, with `flags`, the very file that a descriptor (an O_PATH one
  // among them) stands for, through /proc/self/fd: -ENOENT where /proc is
  // not there to do it.
  virtual int Reopen(int descriptor, int flags) = 0;
  // fstatat(2) without following a final symbolic link.
  virtual int Lstat(int at, const std::string& name, struct stat& status) = 0;
  // faccessat(2): whether `name` in `at` allows `mode` (W_OK, X_OK, ...),
  // `flags` AT_EACCESS for the effective user's rights.
  virtual int Access(int at, const std::string& name, int mode, int flags) = 0;
  virtual int Fchmod(int descriptor, mode_t mode) = 0;
  virtual int Fchown(int descriptor, uid_t owner, gid_t group) = 0;
  virtual int Ftruncate(int descriptor, off_t length) = 0;
  // Both names in the directory `at`.
  virtual int Rename(int at, const std::string& from, const std::string& to) = 0;
  // renameat2(2) with RENAME_NOREPLACE: -EEXIST when `to` is taken, -EINVAL
  // (or -ENOSYS) where the file system cannot do it.
  virtual int RenameNoReplace(int at, const std::string& from, const std::string& to) = 0;
  virtual int Unlink(int at, const std::string& name) = 0;
  // The target of a symbolic link opened with O_PATH | O_NOFOLLOW.
  virtual int Readlink(int descriptor, std::string& target) = 0;
  // The names in the directory `at`, "." and ".." left out.
  virtual int ListDirectory(int at, std::vector<std::string>& names) = 0;
  // The same names handed to `take` one at a time, as the directory is
  // read, each with whether the listing shows it as a regular file
  // (d_type): the system's own listing holds none of them, so a directory
  // of any size costs what `take` keeps; a name is valid during its call
  // alone. `regular` is a hint only: the entry may change the moment after,
  // and a file system without d_type shows none as regular. A failure may
  // come after some entries were handed over.
  using EntrySink = std::function<void(std::string_view name, bool regular)>;
  virtual int EachEntry(int at, const EntrySink& take) = 0;
  // fcntl(F_OFD_GETLK): `lock` describes the range and kind asked about, and
  // comes back as the first conflicting lock, or with l_type F_UNLCK.
  virtual int GetLock(int descriptor, struct flock& lock) = 0;
  // fcntl(F_OFD_SETLK), not waiting: -EAGAIN while another holds the range.
  // The lock goes with the descriptor's close.
  virtual int SetLock(int descriptor, const struct flock& lock) = 0;
  // The largest file this process may write (RLIMIT_FSIZE), UINT64_MAX for
  // no limit.
  virtual std::uint64_t FileSizeLimit() = 0;
  virtual uid_t EffectiveUser() = 0;
};

// The real file system, relative names taken against `directory` (opened
// once, so a later change of the working directory does not matter).
class PosixSystemCalls : public SystemCalls {
 public:
  explicit PosixSystemCalls(std::string directory);
  ~PosixSystemCalls() override;
  PosixSystemCalls(const PosixSystemCalls&) = delete;
  PosixSystemCalls& operator=(const PosixSystemCalls&) = delete;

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
  std::string RandomName(const std::string& prefix);
  int At(int at) const { return at == kGameDirectory ? directory_ : at; }
  // linkat(2) of an unnamed file through /proc: AT_EMPTY_PATH would need a
  // capability that few have.
  int LinkDescriptor(int descriptor, int at, const std::string& name);

  int directory_;
  // Seeded at the first temporary file: the seed asks the processor for
  // entropy, which under a hypervisor costs as much as the rest of the start.
  std::optional<std::mt19937> random_;
};

}  // namespace juxo
