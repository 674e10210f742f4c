#include "util/shared_files.h"

#include <cerrno>
#include <utility>

#include "util/clock.h"
#include "util/file_system.h"

namespace juxo {
namespace {

// Every configuration file is waited for this long.
constexpr std::int32_t kLimitSeconds = 20;
// The sleep between tries, so that the wait leaves the processor to the node
// that holds the file.
constexpr int kNapMilliseconds = 25;
// Symbolic links followed before a save gives up, as the kernel's own limit.
constexpr int kMaxLinks = 40;

bool IsWriteMode(OpenMode mode) {
  return mode == OpenMode::kWriteText || mode == OpenMode::kReadAppendText;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// `name` inside the directory of `path`, as a path of the same form.
std::string Beside(const std::string& path, const std::string& name) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The name as it stands in the directory: the exact spelling when it exists,
// else a spelling that differs only in case (DOS programs may have written it
// in lower case), else the name as given. None when the directory cannot be
// read to tell.
std::optional<std::string> ResolveName(FileSystem& files, const std::string& name) {
  struct stat status {};
  if (files.Lstat(name, status) == 0) return name;
  std::vector<std::string> names;
  int result = files.ListDirectory(DirectoryOf(name), names);
  if (result == -ENOENT || result == -ENOTDIR) return name;  // the open fails the same way
  if (result < 0) return std::nullopt;
  const std::string base = BaseOf(name);
  const std::string* best = nullptr;
  for (const std::string& entry : names) {
    if (entry == base) return name;
    if (SameIgnoringCase(entry, base) && (best == nullptr || entry < *best)) best = &entry;
  }
  return best == nullptr ? name : Beside(name, *best);
}

// True when another process holds a lock on any byte of the file (the DOS
// emulators keep share modes as locks beyond 4 GiB) that conflicts with
// `type`. A file system without locks holds none.
bool IsHeld(FileSystem& files, int descriptor, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (files.GetLock(descriptor, lock) < 0) return false;
  return lock.l_type != F_UNLCK;
}

enum class Outcome { kOpened, kHeld, kFailed };

struct Attempt {
  Outcome outcome;
  int result;  // the descriptor, or -errno
};

// One try. The lock is probed through a read-only descriptor before the file
// is opened for writing, so a held file is not even opened for writing.
Attempt TryOpen(FileSystem& files, const std::string& name, OpenMode mode, bool create) {
  const bool write = IsWriteMode(mode);
  const short probe_type = write ? F_WRLCK : F_RDLCK;
  // Not blocking: a FIFO or device of the same name must not hang the open.
  const int common = O_NOCTTY | O_NONBLOCK;
  auto regular = [&files](int descriptor) {
    struct stat status {};
    int result = files.Fstat(descriptor, status);
    if (result < 0) return result;
    return S_ISREG(status.st_mode) ? 0 : -EISDIR;
  };

  SharedFile probe(files, files.Open(name, O_RDONLY | common, 0), name);
  if (probe.Descriptor() >= 0) {
    if (int result = regular(probe.Descriptor()); result < 0) return {Outcome::kFailed, result};
    if (IsHeld(files, probe.Descriptor(), probe_type)) return {Outcome::kHeld, -EACCES};
    if (!write) return {Outcome::kOpened, probe.Release()};
  } else if (!write || (probe.Descriptor() != -ENOENT && probe.Descriptor() != -EACCES)) {
    return {Outcome::kFailed, probe.Descriptor()};
  }
  // A missing file is created below; an unreadable one is probed through the
  // descriptor for writing.
  int flags = mode == OpenMode::kWriteText ? O_WRONLY : O_RDWR | O_APPEND;
  if (create) flags |= O_CREAT;
  SharedFile file(files, files.Open(name, flags | common, 0666), name);
  if (file.Descriptor() < 0) return {Outcome::kFailed, file.Descriptor()};
  if (probe.Descriptor() < 0) {
    if (int result = regular(file.Descriptor()); result < 0) return {Outcome::kFailed, result};
    if (IsHeld(files, file.Descriptor(), probe_type)) return {Outcome::kHeld, -EACCES};
  }
  return {Outcome::kOpened, file.Release()};
}

struct Opened {
  std::optional<SharedFile> file;
  int error = 0;  // why there is none: -errno, or -EACCES while held past the limit
};

// OpenShared's rule on a name already resolved.
Opened OpenWithRetry(FileSystem& files, Clock& clock, const std::string& name, OpenMode mode,
                     std::int32_t limit_seconds, bool create) {
  // The seconds and the deadline wrap as 32-bit numbers do.
  const auto start = static_cast<std::int32_t>(clock.Seconds());
  const auto deadline = static_cast<std::int32_t>(static_cast<std::uint32_t>(start) +
                                                  static_cast<std::uint32_t>(limit_seconds));
  for (;;) {
    Attempt attempt = TryOpen(files, name, mode, create);
    if (attempt.outcome == Outcome::kOpened) {
      Opened opened;
      opened.file.emplace(files, attempt.result, name);
      return opened;
    }
    if (attempt.outcome == Outcome::kFailed) return {std::nullopt, attempt.result};
    if (static_cast<std::int32_t>(clock.Seconds()) > deadline) return {std::nullopt, -EACCES};
    clock.Nap(kNapMilliseconds);
  }
}

// The file a save must replace: `name` with its symbolic links followed, so
// that a link stays a link.
std::optional<std::string> FollowLinks(FileSystem& files, std::string path) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat status {};
    int result = files.Lstat(path, status);
    if (result == -ENOENT) return path;  // a new file, or a dangling link's target
    if (result < 0) return std::nullopt;
    if (!S_ISLNK(status.st_mode)) return path;
    std::string target;
    if (files.Readlink(path, target) < 0 || target.empty()) return std::nullopt;
    path = target.front() == '/' ? target : Beside(path, target);
  }
  return std::nullopt;
}

bool WriteAll(FileSystem& files, int descriptor, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = files.Write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written <= 0) return false;  // 0: no progress, as good as a full disk
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// After a rename the directory entry must reach the disk too. Some file
// systems cannot sync a directory; that is no failure of the save.
bool SyncDirectory(FileSystem& files, const std::string& directory) {
  SharedFile handle(files, files.Open(directory, O_RDONLY | O_DIRECTORY, 0), directory);
  if (handle.Descriptor() < 0) return true;
  int result = files.Fsync(handle.Descriptor());
  return result == 0 || result == -EINVAL || result == -EROFS || result == -EOPNOTSUPP ||
         result == -EBADF;
}

// A file with several names keeps them all: its content is rewritten where
// it is. This cannot be atomic; every step is still checked.
SaveStatus RewriteInPlace(FileSystem& files, SharedFile file, const std::string& bytes) {
  SharedFile owned(files, file.Release(), file.Name());
  if (!WriteAll(files, owned.Descriptor(), bytes) ||
      files.Ftruncate(owned.Descriptor(), static_cast<off_t>(bytes.size())) < 0 ||
      files.Fsync(owned.Descriptor()) < 0 || files.Close(owned.Release()) < 0) {
    return SaveStatus::kCantWrite;
  }
  return SaveStatus::kSaved;
}

// The new content goes to a file of its own beside the target, which is
// renamed over the target only once it is whole and on the disk. That file
// is made without a name and named only then, so that a kill leaves no
// part-written file behind; where the file system cannot do that, it is
// named from the start.
SaveStatus ReplaceByRename(FileSystem& files, const std::string& target, const std::string& bytes,
                           const struct stat* old) {
  struct Temporary {
    FileSystem& files;
    std::string name;
    int descriptor = -1;
    bool kept = false;
    ~Temporary() {
      if (descriptor >= 0) files.Close(descriptor);
      if (!name.empty() && !kept) files.Unlink(name);
    }
  };
  const std::string prefix = Beside(target, "." + BaseOf(target) + ".");
  for (bool unnamed : {true, false}) {
    Temporary temp{files, {}};
    temp.descriptor = unnamed ? files.Open(DirectoryOf(target), O_TMPFILE | O_WRONLY, 0666)
                              : files.CreateTemporary(prefix, 0666, temp.name);
    if (temp.descriptor < 0) {
      const int error = -temp.descriptor;
      temp.name.clear();
      if (unnamed) continue;
      // A directory that takes no new file cannot have the file opened for
      // writing in it; anything else is a failed write.
      return error == EACCES || error == EPERM || error == EROFS || error == ENOENT
                 ? SaveStatus::kCantOpen
                 : SaveStatus::kCantWrite;
    }
    if (!WriteAll(files, temp.descriptor, bytes)) return SaveStatus::kCantWrite;
    if (old != nullptr) {
      // Owner and group where the system allows it (only root may give a
      // file away); the permission bits always, after the owner since a
      // change of owner clears the set-id bits.
      struct stat now {};
      if (files.Fstat(temp.descriptor, now) < 0) return SaveStatus::kCantWrite;
      if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
          files.Fchown(temp.descriptor, old->st_uid, old->st_gid) < 0) {
        files.Fchown(temp.descriptor, static_cast<uid_t>(-1), old->st_gid);
      }
      if (files.Fchmod(temp.descriptor, old->st_mode & 07777) < 0) return SaveStatus::kCantWrite;
    }
    // A failed sync is a failed save: the pages may since have been marked
    // clean, and a second sync would report success for lost data.
    if (files.Fsync(temp.descriptor) < 0) return SaveStatus::kCantWrite;
    if (unnamed && files.LinkTemporary(temp.descriptor, prefix, temp.name) < 0) {
      temp.name.clear();
      continue;
    }
    if (files.Close(std::exchange(temp.descriptor, -1)) < 0) return SaveStatus::kCantWrite;
    if (files.Rename(temp.name, target) < 0) return SaveStatus::kCantWrite;
    temp.kept = true;
    return SyncDirectory(files, DirectoryOf(target)) ? SaveStatus::kSaved : SaveStatus::kCantWrite;
  }
  return SaveStatus::kCantWrite;
}

}  // namespace

SharedFile::SharedFile(FileSystem& files, int descriptor, std::string name)
    : files_(&files), descriptor_(descriptor), name_(std::move(name)) {}

SharedFile::SharedFile(SharedFile&& other) noexcept
    : files_(other.files_),
      descriptor_(std::exchange(other.descriptor_, -1)),
      name_(std::move(other.name_)) {}

SharedFile::~SharedFile() {
  if (descriptor_ >= 0) files_->Close(descriptor_);
}

int SharedFile::Release() {
  return std::exchange(descriptor_, -1);
}

std::optional<SharedFile> OpenShared(FileSystem& files, Clock& clock, const std::string& name,
                                     OpenMode mode, std::int32_t limit_seconds) {
  std::optional<std::string> resolved = ResolveName(files, name);
  if (!resolved) return std::nullopt;
  return OpenWithRetry(files, clock, *resolved, mode, limit_seconds, true).file;
}

bool FileExists(FileSystem& files, Clock& clock, const std::string& name) {
  return OpenShared(files, clock, name, OpenMode::kReadBinary, kLimitSeconds).has_value();
}

bool ReadTextLines(FileSystem& files, const SharedFile& file, std::vector<std::string>& lines) {
  lines.clear();
  std::string line;
  bool open_line = false;  // bytes read since the last line feed
  char buffer[4096];
  for (;;) {
    ssize_t count = files.Read(file.Descriptor(), buffer, sizeof buffer);
    if (count < 0) return false;
    if (count == 0) break;
    for (ssize_t i = 0; i < count; ++i) {
      char c = buffer[i];
      if (c == '\x1a') {
        if (open_line) lines.push_back(line);
        return true;
      }
      if (c == '\r') continue;  // dropped as if it were not there
      if (c == '\n') {
        lines.push_back(std::exchange(line, {}));
        open_line = false;
      } else {
        line += c;
        open_line = true;
      }
    }
  }
  if (open_line) lines.push_back(line);
  return true;
}

std::vector<std::string> ReadTextLines(FileSystem& files, const SharedFile& file) {
  std::vector<std::string> lines;
  ReadTextLines(files, file, lines);
  return lines;
}

TextFileContent LoadTextFile(FileSystem& files, Clock& clock, const std::string& name,
                             OpenMode mode) {
  TextFileContent content;
  std::optional<std::string> resolved = ResolveName(files, name);
  if (!resolved) return content;
  Opened opened = OpenWithRetry(files, clock, *resolved, mode, kLimitSeconds, true);
  if (!opened.file) {
    if (opened.error == -ENOENT && !IsWriteMode(mode)) content.status = LoadStatus::kMissing;
    return content;
  }
  if (ReadTextLines(files, *opened.file, content.lines)) {
    content.status = LoadStatus::kLoaded;
  } else {
    content.lines.clear();
  }
  return content;
}

SaveStatus SaveTextFile(FileSystem& files, Clock& clock, const std::string& name,
                        const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    for (char c : line) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    bytes += "\r\n";
  }

  std::optional<std::string> resolved = ResolveName(files, name);
  if (!resolved) return SaveStatus::kCantOpen;
  std::optional<std::string> target = FollowLinks(files, *resolved);
  if (!target) return SaveStatus::kCantOpen;
  // Opened for writing only to wait for other nodes and to learn that the
  // file may be written (a rename would get past its permission bits); never
  // created here, so that a failed save of a new file leaves no empty one.
  Opened opened = OpenWithRetry(files, clock, *target, OpenMode::kWriteText, kLimitSeconds, false);
  if (!opened.file) {
    if (opened.error != -ENOENT) return SaveStatus::kCantOpen;
    return ReplaceByRename(files, *target, bytes, nullptr);
  }
  struct stat old {};
  if (files.Fstat(opened.file->Descriptor(), old) < 0) return SaveStatus::kCantOpen;
  if (old.st_nlink > 1) return RewriteInPlace(files, std::move(*opened.file), bytes);
  opened.file.reset();
  return ReplaceByRename(files, *target, bytes, &old);
}

}  // namespace juxo
