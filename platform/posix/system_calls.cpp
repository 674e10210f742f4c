/*
 * Turns the kernel's file calls into numbers a caller can test at once, a result or a negated
 * errno. Names are resolved through At, which swaps the game directory's marker for the descriptor
 * that the constructor opens and the destructor closes; other descriptors pass through unchanged
 * and stay the caller's to close. Opening, reading, writing and reserving are repeated on EINTR,
 * since the terminal installs its handlers without restart. Temporary names come from RandomName
 * and are drawn again when one is taken, whether the file is created under the name or linked to
 * it afterwards.
 */
#include "platform/posix/system_calls.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

namespace juxo {
namespace {

// What a call gave, or the negated errno when it failed: one function over
// whichever signed type the call returns (int, or ssize_t, which is int
// itself on 32-bit targets).
template <std::signed_integral Number>
Number Result(Number result) {
  // errno is read here, so the system call must be the last thing done before this. An openat that
  // gives -1 with errno ENOENT (2) comes out as -2.
  return result < 0 ? static_cast<Number>(-errno) : result;
}

}  // namespace

PosixSystemCalls::PosixSystemCalls(std::string directory)
    : directory_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  // Throws because a constructor has no result to return; EnterDirectory catches this and negates
  // the code again.
  if (directory_ < 0) throw std::system_error(errno, std::generic_category(), directory);
}

PosixSystemCalls::~PosixSystemCalls() {
  close(directory_);
}

int PosixSystemCalls::Open(int at, const std::string& name, int flags, mode_t mode) {
  int result;
  do {
    result = openat(At(at), name.c_str(), flags | O_CLOEXEC, mode);
  } while (result < 0 && errno == EINTR);
  return Result(result);
}

std::string PosixSystemCalls::RandomName(const std::string& prefix) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Both bounds are inclusive and sizeof counts the closing zero: 36 characters make 37 bytes, so
  // the last index is 35.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  if (!random_) random_.emplace(std::random_device{}());
  std::string name = prefix;
  for (int i = 0; i < 8; ++i) name += kLetters[pick(*random_)];
  return name;
}

int PosixSystemCalls::CreateTemporary(int at, const std::string& prefix, mode_t mode,
                                      std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = RandomName(prefix);
    // O_EXCL makes the test for an existing name and the creation one step, and a symbolic link in
    // that place counts as existing. Only a clash draws another name; a full disk, say, is
    // returned at once.
    int result = Open(at, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (result != -EEXIST) return result;
  }
  return -EEXIST;
}

int PosixSystemCalls::LinkDescriptor(int descriptor, int at, const std::string& name) {
  const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  // The entry in /proc is itself a symbolic link. Without AT_SYMLINK_FOLLOW the call would try to
  // link that entry, not the open file.
  return Result(linkat(AT_FDCWD, path.c_str(), At(at), name.c_str(), AT_SYMLINK_FOLLOW));
}

int PosixSystemCalls::LinkTemporary(int descriptor, int at, const std::string& prefix,
                                    std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = RandomName(prefix);
    // A clash leaves the file unnamed and its descriptor open, so the same descriptor serves for
    // the next name.
    int result = LinkDescriptor(descriptor, at, name);
    if (result != -EEXIST) return result;
  }
  return -EEXIST;
}

int PosixSystemCalls::LinkNew(int descriptor, int at, const std::string& name) {
  return LinkDescriptor(descriptor, at, name);
}

ssize_t PosixSystemCalls::Read(int descriptor, void* buffer, std::size_t size) {
  ssize_t result;
  do {
    result = read(descriptor, buffer, size);
  } while (result < 0 && errno == EINTR);
  return Result(result);
}

ssize_t PosixSystemCalls::Write(int descriptor, const void* buffer, std::size_t size) {
  ssize_t result;
  do {
    // EINTR is reported only when nothing was written, so repeating cannot write bytes twice. A
    // signal after some bytes gives a short count instead, and the caller has to write the rest.
    result = write(descriptor, buffer, size);
  } while (result < 0 && errno == EINTR);
  return Result(result);
}

ssize_t PosixSystemCalls::WriteAt(int descriptor, const void* buffer, std::size_t size,
                                  off_t offset) {
  ssize_t result;
  do {
    result = pwrite(descriptor, buffer, size, offset);
  } while (result < 0 && errno == EINTR);
  return Result(result);
}

int PosixSystemCalls::Reserve(int descriptor, off_t length) {
  int result;
  do {
    // A length of 0 is refused with -EINVAL, and a file system that cannot reserve gives
    // -EOPNOTSUPP.
    result = fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, length);
  } while (result < 0 && errno == EINTR);
  return Result(result);
}

int PosixSystemCalls::Fsync(int descriptor) {
  return Result(fsync(descriptor));
}

// Not retried on EINTR: on Linux the descriptor is gone either way.
int PosixSystemCalls::Close(int descriptor) {
  return Result(close(descriptor));
}

int PosixSystemCalls::Fstat(int descriptor, struct stat& status) {
  return Result(fstat(descriptor, &status));
}

int PosixSystemCalls::FileSystemType(int descriptor, std::int64_t& type) {
  struct statfs status {};
  if (fstatfs(descriptor, &status) < 0) return -errno;
  // The kernel's magic numbers are 32-bit; f_type is a signed int on 32-bit
  // targets, where those with the top bit set (btrfs, XFS, ...) would turn
  // negative.
  type = static_cast<std::int64_t>(static_cast<std::uint32_t>(status.f_type));
  return 0;
}

int PosixSystemCalls::Reopen(int descriptor, int flags) {
  const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  int result;
  do {
    // No mode is passed, so `flags` must not ask for creation. O_NOFOLLOW would fail on the link
    // in /proc. The new descriptor has its own file position.
    result = open(path.c_str(), flags | O_CLOEXEC);
  } while (result < 0 && errno == EINTR);
  return Result(result);
}

int PosixSystemCalls::Lstat(int at, const std::string& name, struct stat& status) {
  return Result(fstatat(At(at), name.c_str(), &status, AT_SYMLINK_NOFOLLOW));
}

int PosixSystemCalls::Access(int at, const std::string& name, int mode, int flags) {
  return Result(faccessat(At(at), name.c_str(), mode, flags));
}

int PosixSystemCalls::Fchmod(int descriptor, mode_t mode) {
  return Result(fchmod(descriptor, mode));
}

int PosixSystemCalls::Fchown(int descriptor, uid_t owner, gid_t group) {
  return Result(fchown(descriptor, owner, group));
}

int PosixSystemCalls::Ftruncate(int descriptor, off_t length) {
  return Result(ftruncate(descriptor, length));
}

int PosixSystemCalls::Rename(int at, const std::string& from, const std::string& to) {
  return Result(renameat(At(at), from.c_str(), At(at), to.c_str()));
}

int PosixSystemCalls::RenameNoReplace(int at, const std::string& from, const std::string& to) {
  return Result(renameat2(At(at), from.c_str(), At(at), to.c_str(), RENAME_NOREPLACE));
}

int PosixSystemCalls::Unlink(int at, const std::string& name) {
  return Result(unlinkat(At(at), name.c_str(), 0));
}

int PosixSystemCalls::Readlink(int descriptor, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    // The empty name means the link that the descriptor itself stands for. The call cuts a long
    // target without an error and adds no closing zero, so a full buffer may hold only part of it:
    // a target of 256 bytes fills the first buffer and is read again into 512.
    ssize_t length = readlinkat(descriptor, "", buffer.data(), buffer.size());
    if (length < 0) return -errno;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(length));
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

int PosixSystemCalls::ListDirectory(int at, std::vector<std::string>& names) {
  names.clear();
  // Each name is copied, as the view ends with its call. After a failure `names` may hold part of
  // the listing.
  return EachEntry(at, [&](std::string_view name, bool) { names.emplace_back(name); });
}

int PosixSystemCalls::EachEntry(int at, const EntrySink& take) {
  // Opened anew because closedir closes the descriptor it was given: the caller's `at` stays open,
  // and each walk starts at the first entry.
  int descriptor = Open(at, ".", O_RDONLY | O_DIRECTORY, 0);
  if (descriptor < 0) return descriptor;
  DIR* stream = fdopendir(descriptor);
  if (stream == nullptr) {
    // Saved first, since close may change errno. The stream was not made, so the descriptor is
    // still ours to close.
    int error = errno;
    close(descriptor);
    return -error;
  }
  // Closed however the walk ends, std::bad_alloc from `take` among the ways.
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(stream, closedir);
  errno = 0;
  while (dirent* entry = readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      take(entry->d_name, entry->d_type == DT_REG);
    }
    errno = 0;  // readdir tells its end from a failure only by errno
  }
  // Gives 0 at the end of the directory. The value is taken before the stream is closed, so
  // closedir cannot alter it.
  return -errno;
}

int PosixSystemCalls::GetLock(int descriptor, struct flock& lock) {
  // The caller must set l_pid to 0 beforehand, or the kernel answers -EINVAL.
  return Result(fcntl(descriptor, F_OFD_GETLK, &lock));
}

int PosixSystemCalls::SetLock(int descriptor, const struct flock& lock) {
  struct flock copy = lock;
  copy.l_pid = 0;  // required of OFD locks
  return Result(fcntl(descriptor, F_OFD_SETLK, &copy));
}

std::uint64_t PosixSystemCalls::FileSizeLimit() {
  rlimit limit{};
  // A limit that cannot be read counts as none.
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

uid_t PosixSystemCalls::EffectiveUser() {
  return geteuid();
}

}  // namespace juxo
