// The operating system's file calls, one virtual function each, so that tests
// can make any single call fail. Every call returns what the system call
// returns on success and the negated errno on failure (-ENOENT, ...). Names
// are paths; relative ones are taken against the file system's directory.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace juxo {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // openat(2): a descriptor, or -errno. With O_TMPFILE it makes a file
  // without a name in the directory given.
  virtual int Open(const std::string& name, int flags, mode_t mode) = 0;
  // Creates a file that did not exist, named `prefix` and a few random
  // characters, opened for writing; `name` receives its name.
  virtual int CreateTemporary(const std::string& prefix, mode_t mode, std::string& name) = 0;
  // Gives a file made with O_TMPFILE a name of that form (linkat(2)).
  virtual int LinkTemporary(int descriptor, const std::string& prefix, std::string& name) = 0;
  virtual ssize_t Read(int descriptor, void* buffer, std::size_t size) = 0;
  virtual ssize_t Write(int descriptor, const void* buffer, std::size_t size) = 0;
  virtual int Fsync(int descriptor) = 0;
  virtual int Close(int descriptor) = 0;
  virtual int Fstat(int descriptor, struct stat& status) = 0;
  // fstatat(2) without following a final symbolic link.
  virtual int Lstat(const std::string& name, struct stat& status) = 0;
  virtual int Fchmod(int descriptor, mode_t mode) = 0;
  virtual int Fchown(int descriptor, uid_t owner, gid_t group) = 0;
  virtual int Ftruncate(int descriptor, off_t length) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& name) = 0;
  virtual int Readlink(const std::string& name, std::string& target) = 0;
  // The names in a directory, "." and ".." left out.
  virtual int ListDirectory(const std::string& directory, std::vector<std::string>& names) = 0;
  // fcntl(F_OFD_GETLK): `lock` describes the range and kind asked about, and
  // comes back as the first conflicting lock, or with l_type F_UNLCK.
  virtual int GetLock(int descriptor, struct flock& lock) = 0;
};

// The real file system, relative names taken against `directory` (opened
// once, so a later change of the working directory does not matter).
class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(std::string directory);
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  int Open(const std::string& name, int flags, mode_t mode) override;
  int CreateTemporary(const std::string& prefix, mode_t mode, std::string& name) override;
  int LinkTemporary(int descriptor, const std::string& prefix, std::string& name) override;
  ssize_t Read(int descriptor, void* buffer, std::size_t size) override;
  ssize_t Write(int descriptor, const void* buffer, std::size_t size) override;
  int Fsync(int descriptor) override;
  int Close(int descriptor) override;
  int Fstat(int descriptor, struct stat& status) override;
  int Lstat(const std::string& name, struct stat& status) override;
  int Fchmod(int descriptor, mode_t mode) override;
  int Fchown(int descriptor, uid_t owner, gid_t group) override;
  int Ftruncate(int descriptor, off_t length) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& name) override;
  int Readlink(const std::string& name, std::string& target) override;
  int ListDirectory(const std::string& directory, std::vector<std::string>& names) override;
  int GetLock(int descriptor, struct flock& lock) override;

 private:
  std::string RandomName(const std::string& prefix);

  int directory_;
  std::mt19937 random_;
};

}  // namespace juxo
