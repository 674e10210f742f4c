#include "platform/posix/posix_files.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/posix/lock_snapshot.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {
namespace {

// Symbolic links followed before a load or save gives up, as the kernel's
// own limit.
constexpr int kMaxLinks = 40;
// The byte that copies of this program lock while one updates a file, or
// rewrites one in place: far above the ranges where DOS emulators keep
// share modes and record locks (4 GiB and a few bytes on), so the game
// never meets it. The probes for the game's locks look below it only, so
// that another copy's update never shows as the game's hold.
constexpr off_t kRewriteLockByte = off_t{1} << 62;
static_assert(sizeof(off_t) == 8, "32-bit targets build with _FILE_OFFSET_BITS=64");

// What the calls' errors (-errno) mean to this code, each group named once.
// Groups with like names differ because the calls differ: each member says
// why it is there.

// A directory that is not there to list, so that no name stands in it:
// ENOENT (it is gone), ENOTDIR (something else stands in its place).
bool IsAbsentDirectory(int error) {
  return error == -ENOENT || error == -ENOTDIR;
}

// A lock that another process holds, as a lock that does not wait reports
// it: EAGAIN, or EACCES, which POSIX allows in its place.
bool IsLockHeld(int error) {
  return error == -EAGAIN || error == -EACCES;
}

// A file system that keeps no locks, where nobody can take turns: EINVAL
// (no lock operation for this file, or a kernel without OFD locks), ENOLCK
// (locks that cannot be kept, as on NFS without its lock manager),
// EOPNOTSUPP (a FUSE or network file system that refuses them).
bool IsNoLocks(int error) {
  return error == -EINVAL || error == -ENOLCK || error == -EOPNOTSUPP;
}

// Writing that the file or its mount refuses, no failure of a write:
// EACCES (its permission bits or ACL), EROFS (a read-only mount), EPERM (an
// immutable or append-only file, or a sealed one).
bool IsWriteRefused(int error) {
  return error == -EACCES || error == -EROFS || error == -EPERM;
}

// A new file that its directory does not take, no failure of a write:
// writing refused there (as above), or ENOENT (the directory is gone).
bool IsNewFileRefused(int error) {
  return IsWriteRefused(error) || error == -ENOENT;
}

// A directory that its file system cannot flush, which is no failure of a
// save: EINVAL and EROFS (fsync(2)'s errors for a file it cannot flush),
// EOPNOTSUPP (FUSE and network file systems without it), EBADF (systems
// that flush no directory opened for reading).
bool IsNoDirectorySync(int error) {
  return error == -EINVAL || error == -EROFS || error == -EOPNOTSUPP || error == -EBADF;
}

// No room can be reserved here, which leaves the checks to the write:
// EOPNOTSUPP (a file system without fallocate), ENOSYS (a kernel without
// it).
bool IsNoReservation(int error) {
  return error == -EOPNOTSUPP || error == -ENOSYS;
}

// No rename that refuses to replace, which leaves the name to be created
// in place: EINVAL (a file system that does not know RENAME_NOREPLACE),
// ENOSYS (a kernel without renameat2), EOPNOTSUPP (a FUSE or network file
// system that refuses it).
bool IsNoRenameWithoutReplace(int error) {
  return error == -EINVAL || error == -ENOSYS || error == -EOPNOTSUPP;
}

// Why the system refused, as the command line names it: from the -errno of
// the call that failed (0 and ENOENT, a file that is not there, name none).
FileFault FaultOf(int error) {
  switch (-error) {
    case 0:
    case ENOENT:
      return FileFault::kNone;
    case EACCES:
    case EPERM:
      return FileFault::kPermission;
    case EROFS:
      return FileFault::kReadOnlyFileSystem;
    case ENOSPC:
      return FileFault::kNoSpace;
    case EDQUOT:
      return FileFault::kQuota;
    case EFBIG:
      return FileFault::kTooLarge;
    case ELOOP:  // a link where O_NOFOLLOW allows none, or links without end
      return FileFault::kUntrustedLink;
    case EISDIR:
    case ENXIO:
      return FileFault::kNotRegularFile;
    default:
      return FileFault::kInputOutput;
  }
}

// What a step of a save gave, and why it failed where it did: the fault of
// the call that failed, or of this code's own refusal.
struct Saved {
  SaveStatus status = SaveStatus::kSaved;
  FileFault fault = FileFault::kNone;
  Saved(SaveStatus given = SaveStatus::kSaved, FileFault why = FileFault::kNone)  // NOLINT
      : status(given), fault(why) {}
  bool operator==(SaveStatus other) const { return status == other; }
};

// A step that failed with `status` because a call gave `error` (-errno).
Saved Failure(SaveStatus status, int error) {
  return Saved(status, error == 0 ? FileFault::kInputOutput : FaultOf(error));
}

bool IsWriteMode(OpenMode mode) {
  return mode == OpenMode::kWriteText || mode == OpenMode::kReadAppendText;
}

// A descriptor owned for one operation (a file, a directory, a name opened
// with O_PATH), closed when it goes. It may also hold what is never closed:
// SystemCalls::kGameDirectory, or the -errno of an open that failed.
class Handle {
 public:
  // `owned` false: a descriptor that stays its giver's, never closed here.
  Handle(SystemCalls& calls, int descriptor, bool owned = true)
      : calls_(&calls), descriptor_(descriptor), owned_(owned) {}
  Handle(Handle&& other) noexcept
      : calls_(other.calls_),
        descriptor_(std::exchange(other.descriptor_, -1)),
        owned_(other.owned_) {}
  // The descriptor held before goes with `other`, closed when it goes.
  Handle& operator=(Handle&& other) noexcept {
    std::swap(calls_, other.calls_);
    std::swap(descriptor_, other.descriptor_);
    std::swap(owned_, other.owned_);
    return *this;
  }
  ~Handle() {
    if (descriptor_ >= 0 && owned_) calls_->Close(descriptor_);
  }
  int Descriptor() const { return descriptor_; }
  // Hands the descriptor over, to be closed by the caller (who can then
  // check what the close reports).
  int Release() { return std::exchange(descriptor_, -1); }

 private:
  SystemCalls* calls_;
  int descriptor_;
  bool owned_;
};

// A name split into the directory it stands in (opened, or the game
// directory) and its last part.
struct Place {
  Handle directory;
  std::string base;
};

struct Spelling {
  std::string name;
  bool found = false;  // some spelling of it stands in the directory
};

// The name as it stands in the game directory, else the name as given. None
// when the directory cannot be read to tell. Only a name without a directory
// part is matched without regard to case.
std::optional<Spelling> ResolveName(SystemCalls& calls, const std::string& name) {
  struct stat status {};
  if (calls.Lstat(SystemCalls::kGameDirectory, name, status) == 0) return Spelling{name, true};
  if (name.find('/') != std::string::npos) return Spelling{name, false};
  std::vector<std::string> names;
  int result = calls.ListDirectory(SystemCalls::kGameDirectory, names);
  if (IsAbsentDirectory(result)) return Spelling{name, false};
  if (result < 0) return std::nullopt;
  std::optional<std::string> found = SpellingAmong(names, name);
  if (!found) return Spelling{name, false};
  return Spelling{*found, true};
}

// Where a name leads once its symbolic links are followed.
struct Target {
  enum Kind { kFile, kMissing, kRefused } kind = kRefused;
  std::optional<Place> place;  // the directory and name of what it leads to
  bool via_link = false;
  // kFile: what it leads to, opened without following it (O_PATH), so that
  // nothing is opened for reading or writing before its type and owner are
  // known; and its status.
  int node = -1;
  struct stat status {};
  // Not kFile: the -errno of the call that ended the walk, or 0 where this
  // code refused a link.
  int error = 0;
};

// One part of a path on the way, and the owner that what it names must have:
// that of the untrusted link whose target it ends.
struct Part {
  std::string name;
  std::optional<uid_t> owner;
};

// The parts of `path` in order, empty ones left out; the last one takes
// `owner`.
std::vector<Part> Split(const std::string& path, std::optional<uid_t> owner) {
  std::vector<Part> parts;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) parts.push_back({path.substr(begin, end - begin), std::nullopt});
    begin = end + 1;
  }
  if (!parts.empty()) parts.back().owner = owner;
  return parts;
}

// Whether a link may be followed at all: one with several names (a hard
// link of a symbolic link, which fs.protected_hardlinks=0 allows anyone to
// make of another user's link) counts only where its directory belongs to
// the link's owner, as a file with several names does. Otherwise whoever
// can write the directory could plant there root's link to root's file.
bool MayFollow(SystemCalls& calls, int directory, const struct stat& link) {
  if (link.st_nlink <= 1) return true;
  struct stat holder {};
  return calls.Lstat(directory, ".", holder) == 0 && holder.st_uid == link.st_uid;
}

// Follows `name` from the directory `start` one part at a time, each opened
// without following it, so that what is checked is what is used: a link, of
// a directory as of a file, is followed when its owner is the effective
// user or root, or owns what the link points at, and the kernel never
// follows one on its own. Nothing but these O_PATH descriptors is opened on
// the way. The effective user is asked for only when a link is met, unless
// `user` gives it. `start` stays the caller's.
Target Follow(SystemCalls& calls, const std::string& name, std::optional<uid_t> user = {},
              int start = SystemCalls::kGameDirectory) {
  Target target;
  Handle directory(calls, start, false);
  auto from_top = [&] {
    directory = Handle(calls, calls.Open(start, "/", O_PATH | O_DIRECTORY, 0));
    target.error = std::min(directory.Descriptor(), 0);
    return directory.Descriptor() >= 0;
  };
  auto fail = [&](int error) {
    target.error = error;
    return std::move(target);
  };
  // Taken from the back: the next part is the last element.
  std::vector<Part> parts = Split(name, std::nullopt);
  std::reverse(parts.begin(), parts.end());
  if (name.starts_with('/') && !from_top()) return target;
  if (parts.empty()) return fail(-ENOENT);
  int hops = 0;
  while (!parts.empty()) {
    Part part = std::move(parts.back());
    parts.pop_back();
    const bool last = parts.empty();
    Handle node(calls, calls.Open(directory.Descriptor(), part.name, O_PATH | O_NOFOLLOW, 0));
    if (node.Descriptor() == -ENOENT && last) {
      // Nothing is ever created through a link.
      target.kind = target.via_link ? Target::kRefused : Target::kMissing;
      target.error = -ENOENT;
      target.place = Place{std::move(directory), part.name};
      return target;
    }
    if (node.Descriptor() < 0) return fail(node.Descriptor());
    struct stat status {};
    if (int error = calls.Fstat(node.Descriptor(), status); error < 0) return fail(error);
    if (part.owner && *part.owner != status.st_uid) return fail(0);  // an untrusted link
    if (S_ISLNK(status.st_mode)) {
      if (++hops > kMaxLinks) return fail(-ELOOP);
      if (!MayFollow(calls, directory.Descriptor(), status)) return fail(0);
      std::string next;
      if (int error = calls.Readlink(node.Descriptor(), next); error < 0) return fail(error);
      if (next.empty()) return fail(-ENOENT);
      target.via_link = true;
      if (!user) user = calls.EffectiveUser();
      const bool trusted = status.st_uid == *user || status.st_uid == 0;
      std::vector<Part> more = Split(next, trusted ? std::nullopt : std::optional(status.st_uid));
      if (next.starts_with('/')) {
        if (!from_top()) return target;
        if (more.empty())
          more.push_back({".", trusted ? std::nullopt : std::optional(status.st_uid)});
      }
      parts.insert(parts.end(), more.rbegin(), more.rend());
      continue;
    }
    if (last) {
      target.kind = Target::kFile;
      target.status = status;
      target.node = node.Release();
      target.place = Place{std::move(directory), part.name};
      return target;
    }
    if (!S_ISDIR(status.st_mode)) return fail(-ENOTDIR);
    directory = Handle(calls, node.Release());
  }
  return target;
}

// True when another process holds a lock that conflicts with `type` on any
// byte of the file below the lock byte of this program's copies (the DOS
// emulators keep share modes as locks beyond 4 GiB, far below it). A file
// system without locks holds none; `no_locks`, where given, tells it.
bool IsHeld(SystemCalls& calls, int descriptor, short type, bool* no_locks = nullptr) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = kRewriteLockByte;
  const int result = calls.GetLock(descriptor, lock);
  if (no_locks != nullptr) *no_locks = result < 0 && IsNoLocks(result);
  if (result < 0) return false;
  return lock.l_type != F_UNLCK;
}

enum class Try { kOpened, kHeld, kFailed };

// One try at opening a file.
struct Attempt {
  Try outcome;
  // kOpened: the descriptor, the caller's to close. -1 otherwise.
  int descriptor = -1;
  // kFailed because the file had gone (ENOENT) by the time it was opened:
  // removed or renamed since it was found.
  bool gone = false;
  // kFailed because the name no longer led to the file that was checked
  // once that was opened (kMoved), or the file had gone: another copy's
  // save renamed its new file over it, say. A new look-up tells.
  bool moved = false;
  // kOpened for an update: the file system keeps no locks, so the file is
  // open without the update lock.
  bool unlocked = false;
  // kFailed: why, where the system or this code can name it; kHeld: kHeld.
  FileFault fault = FileFault::kNone;
};

// What this code gives where the name, once opened, led to another file than
// the one checked. NFS gives it for a file replaced on the server, where a
// new look-up is the cure as well.
constexpr int kMoved = -ESTALE;

Attempt Opened(int descriptor, bool unlocked = false) {
  return {Try::kOpened, descriptor, false, false, unlocked, FileFault::kNone};
}

Attempt Held() {
  return {Try::kHeld, -1, false, false, false, FileFault::kHeld};
}

// `error`: the -errno of the call that failed; -EIO where a step failed
// without one to tell.
Attempt Failed(int error) {
  const bool gone = error == -ENOENT;
  return {Try::kFailed, -1, gone, gone || error == kMoved, false, FaultOf(error)};
}

// A file that this code refuses itself, for `why`.
Attempt Refused(FileFault why) {
  return {Try::kFailed, -1, false, false, false, why};
}

// Why the walk refused a name: a link it does not follow (one of an
// untrusted owner, with several names, dangling, or in a loop), else the
// failing call's fault.
FileFault RefusalOf(const Target& target) {
  if (target.error == 0 || (target.via_link && target.error == -ENOENT)) {
    return FileFault::kUntrustedLink;
  }
  return FaultOf(target.error);
}

struct OpenRules {
  OpenMode mode;
  // Opened for reading alone, whatever the mode: a load. The mode then says
  // only whom it waits for. A write open would be no use to a load, and on
  // overlayfs it copies the file up to its upper layer.
  bool read_alone = false;
  // An update's: with `read_alone`, the first read, without the lock, by
  // which the update decides whether to write at all; else opened for
  // reading and writing, to be read, changed and written under the lock
  // that copies of this program take turns by, whatever its links. The
  // mode says whom it waits for. Always the whole way, for the place that
  // the new content is written to.
  bool update = false;
  // Opened only to learn that it can be, and closed unread: the listing's
  // snapshot of the locks may answer the lock probe.
  bool unread = false;
};

OpenRules Rules(OpenMode mode) {
  return OpenRules{mode, false, false};
}

OpenRules ReadRules(OpenMode mode) {
  return OpenRules{mode, true, false};
}

OpenRules FirstUpdateRules() {
  return OpenRules{OpenMode::kWriteText, true, true};
}

OpenRules LockedUpdateRules() {
  return OpenRules{OpenMode::kWriteText, false, true};
}

// Takes the lock of this program's copies, without waiting: kHeld while
// another copy holds it. Where the file system keeps no locks nobody can
// take turns, and the file is used without: `unlocked` tells it.
Try TakeCopiesLock(SystemCalls& calls, int descriptor, bool& unlocked) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kRewriteLockByte;
  lock.l_len = 1;
  const int result = calls.SetLock(descriptor, lock);
  unlocked = result < 0 && IsNoLocks(result);
  if (result == 0 || unlocked) return Try::kOpened;
  if (IsLockHeld(result)) return Try::kHeld;
  return Try::kFailed;
}

// File systems whose files look regular but are the kernel's: reading one
// can take what another reader was waiting for (the kernel's log), and
// writing one changes the system.
bool IsKernelFileSystem(std::int64_t type) {
  constexpr std::int64_t kProc = 0x9fa0, kSysfs = 0x62656572, kDebugfs = 0x64626720,
                         kTracefs = 0x74726163, kSecurityfs = 0x73636673;
  return type == kProc || type == kSysfs || type == kDebugfs || type == kTracefs ||
         type == kSecurityfs;
}

// Whether the file that `target` found may be used at all: only a regular
// file, on a file system of files, is ever opened. A file with several links
// in a directory of another user counts only when it belongs to that user:
// anyone who can write the directory can link a file of yours into it.
FileFault MayOpen(SystemCalls& calls, const Target& target, std::optional<uid_t> user) {
  const struct stat& status = target.status;
  if (!S_ISREG(status.st_mode)) return FileFault::kNotRegularFile;
  std::int64_t type = 0;
  if (int error = calls.FileSystemType(target.node, type); error < 0) return FaultOf(error);
  if (IsKernelFileSystem(type)) return FileFault::kNotRegularFile;
  if (status.st_nlink > 1) {
    struct stat directory {};
    if (int error = calls.Lstat(target.place->directory.Descriptor(), ".", directory); error < 0) {
      return FaultOf(error);
    }
    if (directory.st_uid != (user ? *user : calls.EffectiveUser()) &&
        status.st_uid != directory.st_uid) {
      return FileFault::kPermission;  // another's file linked into a directory it may write
    }
  }
  return FileFault::kNone;
}

// Whether two statuses are of one file.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens with `flags` the very file that `node` (an O_PATH descriptor whose
// status showed a regular file, named `base` in the directory `at`) stands
// for, through /proc/self/fd, so that no name is opened for reading or
// writing before it is known to be a regular file. Where /proc is not there
// no such open exists, and the name is opened again instead, never following
// a link, never blocking and never taking a terminal, then checked to be the
// file that `node` stands for and closed at once when it is not (kMoved):
// only there can something put under the name in between (a FIFO, a device)
// be opened, and then it is neither read nor written. That descriptor's
// status is asked again for it, never taken from the look-up: on overlayfs a
// write open copies a file of a lower layer up, which gives the file, the
// O_PATH descriptor included, a new identity.
int OpenChecked(SystemCalls& calls, int node, int at, const std::string& base, int flags) {
  int descriptor = calls.Reopen(node, flags);
  if (descriptor != -ENOENT) return descriptor;
  descriptor = calls.Open(at, base, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
  if (descriptor < 0) return descriptor;
  struct stat now {};
  struct stat checked {};
  if (calls.Fstat(descriptor, now) < 0 || calls.Fstat(node, checked) < 0 ||
      !SameFile(now, checked)) {
    calls.Close(descriptor);
    return kMoved;
  }
  return descriptor;
}

int OpenChecked(SystemCalls& calls, const Target& target, int flags) {
  return OpenChecked(calls, target.node, target.place->directory.Descriptor(), target.place->base,
                     flags);
}

// The file opened for writing at `place`, as a save or update may use it:
// with `copies_lock`, the lock of this program's copies taken first, without
// waiting (a copy that saved while this one waited for it has renamed a new
// file over the one opened, which must then be let go with its lock and
// looked up again); then the name checked to lead to it still, not to a link
// or another file put there since, by the descriptor's own status, never the
// look-up's, since the open may have copied the file up on overlayfs.
Attempt StillNamed(SystemCalls& calls, Handle& file, const Place& place, bool copies_lock,
                   bool& unlocked) {
  unlocked = false;
  if (copies_lock) {
    const Try locked = TakeCopiesLock(calls, file.Descriptor(), unlocked);
    if (locked == Try::kHeld) return Held();
    if (locked == Try::kFailed) return Failed(-EIO);
  }
  struct stat opened {};
  struct stat named {};
  if (int error = calls.Fstat(file.Descriptor(), opened); error < 0) return Failed(error);
  if (int error = calls.Lstat(place.directory.Descriptor(), place.base, named); error < 0) {
    return Failed(error);
  }
  if (!SameFile(opened, named)) return Failed(kMoved);
  return Opened(file.Descriptor(), unlocked);
}

// One try at the file that `target` found. The lock is probed through a
// read-only descriptor before the file is opened for writing, so a held file
// is not even opened for writing.
Attempt TryOpen(SystemCalls& calls, const Target& target, const OpenRules& rules,
                std::optional<uid_t> user) {
  if (FileFault why = MayOpen(calls, target, user); why != FileFault::kNone) return Refused(why);
  const bool write = IsWriteMode(rules.mode);
  const short probe_type = write ? F_WRLCK : F_RDLCK;
  // Not blocking, not taking a terminal: the checks above make these moot,
  // but they cost nothing.
  const int common = O_NOCTTY | O_NONBLOCK;

  Handle probe(calls, OpenChecked(calls, target, O_RDONLY | common));
  if (probe.Descriptor() >= 0) {
    if (IsHeld(calls, probe.Descriptor(), probe_type)) return Held();
    if (!write || rules.read_alone) return Opened(probe.Release());
  } else if (!write || rules.read_alone || probe.Descriptor() != -EACCES) {
    // Only a file that may be written but not read is probed below.
    return Failed(probe.Descriptor());
  }
  const int flags = rules.mode == OpenMode::kWriteText && !rules.update ? O_WRONLY : O_RDWR;
  Handle file(calls, OpenChecked(calls, target, flags | common));
  if (file.Descriptor() < 0) {
    const int error = file.Descriptor();
    if (rules.mode == OpenMode::kReadAppendText && probe.Descriptor() >= 0 &&
        IsWriteRefused(error)) {
      return Opened(probe.Release());  // read it all the same
    }
    return Failed(error);
  }
  if (probe.Descriptor() < 0 && IsHeld(calls, file.Descriptor(), probe_type)) return Held();
  // A save replaces what stands under the name: it must still be the file
  // that was opened.
  bool unlocked = false;
  if (Attempt named = StillNamed(calls, file, *target.place, rules.update, unlocked);
      named.outcome != Try::kOpened) {
    return named;
  }
  return Opened(file.Release(), unlocked);
}

// What a name leads to, and one try at opening it.
struct Found {
  Attempt attempt;
  bool missing;  // no file of that name in any spelling, and no link
  std::optional<Place> place;
};

// The count's look at a listed file, which reads nothing: the name's own
// status (never following a link) and whether this user may read it, asked
// of the name without opening anything, so that nothing put under it since
// the listing is ever opened, and no descriptor is made to be closed again
// unread. Only where the listing's device and its snapshot of the locks
// answer the rest: a regular file with one link on that device, which the
// snapshot shows free. kOpened with no descriptor (-1); none where the open
// must tell (anything else, a refusal among them, for its reason).
std::optional<Attempt> LookAtListed(SystemCalls& calls, const std::string& name,
                                    const PosixFiles::Listing* listing, const OpenRules& rules) {
  if (!rules.unread || IsWriteMode(rules.mode) || listing == nullptr || !listing->files_device ||
      !listing->write_locked) {
    return std::nullopt;
  }
  struct stat status {};
  if (calls.Lstat(SystemCalls::kGameDirectory, name, status) < 0 || !S_ISREG(status.st_mode) ||
      status.st_nlink > 1 || status.st_dev != *listing->files_device ||
      std::binary_search(listing->write_locked->begin(), listing->write_locked->end(),
                         status.st_ino)) {
    return std::nullopt;
  }
  if (calls.Access(SystemCalls::kGameDirectory, name, R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) < 0) {
    return std::nullopt;
  }
  return Opened(-1);
}

// A name opened for reading as it is spelled, without walking its path:
// one that the listing showed as a regular file (the listing has found the
// spelling), or, for a read without a listing, a plain name (no '/') that
// may stand as it is spelled. A name that is no link and has one link needs
// no owner check. The name is opened as a path (O_PATH, never following a
// link), checked on that descriptor as MayOpen checks (a regular file with
// one link on a file system of files), and only then is that very file
// opened for reading through it (OpenChecked): whatever was put under the
// name since the listing, a FIFO with a writer waiting or a device, is
// never opened. For a listed file this is the count's look-up of every node
// file: the path's open, a status, the open for reading, the lock probe
// (unless the listing's snapshot answers it, for a file opened `unread`)
// and two closes; for JUXO.KEY at start-up the same and the file system's
// type, then the read. None when the whole way must tell (the name gone or
// spelled otherwise, a link or something else there, several links, a
// refusal).
std::optional<Attempt> OpenAsSpelled(SystemCalls& calls, const std::string& name,
                                     const PosixFiles::Listing* listing, const OpenRules& rules) {
  if (std::optional<Attempt> looked = LookAtListed(calls, name, listing, rules)) return looked;
  Handle node(calls, calls.Open(SystemCalls::kGameDirectory, name, O_PATH | O_NOFOLLOW, 0));
  if (node.Descriptor() < 0) return std::nullopt;
  struct stat status {};
  if (calls.Fstat(node.Descriptor(), status) < 0 || !S_ISREG(status.st_mode) ||
      status.st_nlink > 1) {
    return std::nullopt;
  }
  const bool on_listed_device =
      listing != nullptr && listing->files_device && status.st_dev == *listing->files_device;
  if (!on_listed_device) {
    std::int64_t type = 0;
    if (calls.FileSystemType(node.Descriptor(), type) < 0 || IsKernelFileSystem(type)) {
      return std::nullopt;
    }
  }
  Handle file(calls, OpenChecked(calls, node.Descriptor(), SystemCalls::kGameDirectory, name,
                                 O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (file.Descriptor() < 0) return std::nullopt;
  // A file that the snapshot shows free needs no probe of its own; one it
  // shows held is probed, since it may be free by now.
  const bool free_in_snapshot = rules.unread && on_listed_device && listing->write_locked &&
                                !std::binary_search(listing->write_locked->begin(),
                                                    listing->write_locked->end(), status.st_ino);
  const short probe_type = IsWriteMode(rules.mode) ? F_WRLCK : F_RDLCK;
  if (!free_in_snapshot && IsHeld(calls, file.Descriptor(), probe_type)) return Held();
  return Opened(file.Release());
}

// Whether `name` may be opened as it is spelled (above) for `rules`.
bool MayOpenAsSpelled(const std::string& name, const OpenRules& rules,
                      const PosixFiles::Listing* listing) {
  if ((IsWriteMode(rules.mode) && !rules.read_alone) || rules.update) return false;
  if (listing != nullptr) return listing->regular.contains(name);
  return rules.read_alone && name.find('/') == std::string::npos;
}

Found FindAndOpenOnce(SystemCalls& calls, const std::string& name, OpenRules rules,
                      const PosixFiles::Listing* listing) {
  if (MayOpenAsSpelled(name, rules, listing)) {
    if (std::optional<Attempt> attempt = OpenAsSpelled(calls, name, listing, rules)) {
      return Found{*attempt, false, std::nullopt};
    }
  }
  std::optional<uid_t> user;
  if (listing != nullptr) user = listing->user;
  std::optional<Spelling> spelling = ResolveName(calls, name);
  if (!spelling) return Found{Failed(-EIO), false, std::nullopt};
  Target target = Follow(calls, spelling->name, user);
  Handle node(calls, target.node);
  if (target.kind == Target::kMissing) {
    return Found{Failed(-ENOENT), true, std::move(target.place)};
  }
  if (target.kind == Target::kRefused)
    return Found{Refused(RefusalOf(target)), false, std::nullopt};
  Attempt attempt = TryOpen(calls, target, rules, user);
  // Gone since it was found: missing, unless a link led there.
  const bool missing = attempt.outcome == Try::kFailed && attempt.gone && !target.via_link;
  return Found{attempt, missing, std::move(target.place)};
}

// Looks the name up and opens what it leads to. A load or probe looks
// again, at once, when the name moved to another file in between: a
// concurrent save renames a whole new file over the old one, so the name is
// never missing, and the file it leads to now is as good to read as the one
// it led to. Only a name that keeps moving, as no save makes it, gives up
// after a few looks, and then as a failed open. An update looks again as a
// load does: the file under the name now holds the other copy's change, and
// is the one to change.
Found FindAndOpen(SystemCalls& calls, const std::string& name, OpenRules rules,
                  const PosixFiles::Listing* listing = nullptr) {
  constexpr int kLooks = 16;
  for (int look = 1;; ++look) {
    Found found = FindAndOpenOnce(calls, name, rules, listing);
    if (!found.attempt.moved || look >= kLooks) return found;
  }
}

// The file that an update's first read opened (`reader`, read-only, found
// at `place`), opened again for reading and writing, the very file: the
// copies' lock taken on it without waiting, then the name checked to lead
// to it still, as TryOpen checks it for an update.
Attempt OpenLocked(SystemCalls& calls, int reader, const Place& place) {
  Handle file(calls, OpenChecked(calls, reader, place.directory.Descriptor(), place.base,
                                 O_RDWR | O_NOCTTY | O_NONBLOCK));
  if (file.Descriptor() < 0) return Failed(file.Descriptor());
  bool unlocked = false;
  Attempt named = StillNamed(calls, file, place, true, unlocked);
  if (named.outcome == Try::kOpened) named.descriptor = file.Release();
  return named;
}

Outcome Public(const Found& found) {
  switch (found.attempt.outcome) {
    case Try::kOpened:
      return Outcome::kOpened;
    case Try::kHeld:
      return Outcome::kHeld;
    case Try::kFailed:
      break;
  }
  return found.missing ? Outcome::kMissing : Outcome::kRefused;
}

// Offsets and counts as the calls take them.
// 0 when all is written, else the -errno of the write that failed.
int WriteAll(SystemCalls& calls, int descriptor, const std::string& bytes, bool at_offsets) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = at_offsets
                                ? calls.WriteAt(descriptor, bytes.data() + done,
                                                bytes.size() - done, static_cast<off_t>(done))
                                : calls.Write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0) return static_cast<int>(written);
    if (written == 0) return -ENOSPC;  // no progress, as good as a full disk
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

// After a rename or link the directory entry must reach the disk too. Some
// file systems cannot sync a directory; that is no failure of the save.
// 0 when synced (or past syncing), else the -errno of the failed sync.
int SyncDirectory(SystemCalls& calls, int at) {
  Handle handle(calls, calls.Open(at, ".", O_RDONLY | O_DIRECTORY, 0));
  if (handle.Descriptor() < 0) return 0;
  int result = calls.Fsync(handle.Descriptor());
  return result == 0 || IsNoDirectorySync(result) ? 0 : result;
}

bool WithinSizeLimit(SystemCalls& calls, std::size_t length) {
  return static_cast<std::uint64_t>(length) <= calls.FileSizeLimit();
}

// A file with several names keeps them all: its content is rewritten where
// it is, under the rewrite lock. Nothing changes until room for the whole
// new content is reserved and known to be within the file size limit. The
// content goes in one write from the start: new content shorter than the
// old is followed by Ctrl-Z up to the old length, and only then is the file
// cut, so that a kill between the two leaves a file that every reader (the
// game's DOS text mode, this program) reads as the new content, since they
// stop at the first Ctrl-Z. A failure after the first byte is written cannot
// be undone.
Saved RewriteInPlace(SystemCalls& calls, Handle owned, const std::string& bytes,
                     std::uint64_t old_size) {
  constexpr char kEndOfFile = '\x1a';
  const int descriptor = owned.Descriptor();
  const auto length = static_cast<off_t>(bytes.size());
  if (int reserved = calls.Reserve(descriptor, length);
      reserved < 0 && !IsNoReservation(reserved)) {
    return Failure(SaveStatus::kCantWrite, reserved);  // a full disk or quota among them
  }
  if (!WithinSizeLimit(calls, bytes.size())) return Failure(SaveStatus::kCantWrite, -EFBIG);
  // The old bytes need no room of their own. Readers stop at the first
  // Ctrl-Z, so the padding may end early: no configuration file is larger
  // than kMaxFileBytes, and no byte may lie beyond the file size limit.
  const std::uint64_t end =
      std::min({old_size, bytes.size() + std::uint64_t{kMaxFileBytes}, calls.FileSizeLimit()});
  std::string padded = bytes;
  if (end > bytes.size()) padded.append(static_cast<std::size_t>(end - bytes.size()), kEndOfFile);
  int error = WriteAll(calls, descriptor, padded, true);
  if (error == 0) error = std::min(calls.Ftruncate(descriptor, length), 0);
  if (error == 0) error = std::min(calls.Fsync(descriptor), 0);
  if (error == 0) error = std::min(calls.Close(owned.Release()), 0);
  if (error < 0) return Failure(SaveStatus::kCantWrite, error);
  return SaveStatus::kSaved;
}

// A file being written beside its target, removed again unless kept. An
// unnamed one (O_TMPFILE) has no name until it is linked to one.
struct Temporary {
  SystemCalls& calls;
  int at;
  std::string name;
  int descriptor = -1;
  bool kept = false;

  ~Temporary() { Discard(); }
  void Discard() {
    if (descriptor >= 0) calls.Close(std::exchange(descriptor, -1));
    if (!name.empty() && !kept) calls.Unlink(at, name);
    name.clear();
  }
  bool Unnamed() const { return name.empty(); }
};

// A directory that takes no new file cannot have the file opened for writing
// in it; anything else is a failed write.
Saved CreateFailure(int error) {
  return Failure(IsNewFileRefused(error) ? SaveStatus::kCantOpen : SaveStatus::kCantWrite, error);
}

// Whether `base` stands in the directory in any spelling, just before a new
// file takes the name: kSaved when it is free. A race with another spelling
// remains.
Saved CheckNameFree(SystemCalls& calls, int at, const std::string& base) {
  struct stat status {};
  if (calls.Lstat(at, base, status) == 0) return SaveStatus::kExists;
  std::vector<std::string> names;
  if (int error = calls.ListDirectory(at, names); error < 0) {
    return Failure(SaveStatus::kCantOpen, error);  // cannot tell
  }
  return SpellingAmong(names, base) ? SaveStatus::kExists : SaveStatus::kSaved;
}

// Writes `bytes` to a new temporary file in `at` and flushes it to the disk:
// an unnamed one where `unnamed` asks for it and the file system makes them
// (so that a kill leaves nothing part-written behind), else one named
// `prefix` and a few random characters. With `old`, the file replaces that
// one: it is made readable by its owner alone and given the old file's
// owner and group where the system allows it (only root may give a file
// away) and always its permission bits (after the owner, since a change of
// owner clears the set-id bits), all before its first byte is written, so
// that nobody reads in it what the old file would not have shown them. A
// new file is made with the mode that new files get, umask applied.
// Who a new file is given to when the program runs as root: the owner and
// group of the file it is a copy of, else of the game directory, and the
// copied file's permission bits (none: the usual bits under the umask). A
// root-owned file in the board's directory would lock the board's own user
// out of every later change.
struct NewOwner {
  uid_t user;
  gid_t group;
  std::optional<mode_t> mode;
};

// Gives a new file its owner, and its bits where they are the copied file's.
// A file that cannot be given its owner is not made.
Saved GiveAway(SystemCalls& calls, int descriptor, const NewOwner& owner) {
  if (int error = calls.Fchown(descriptor, owner.user, owner.group); error < 0) {
    return Failure(SaveStatus::kCantWrite, error);
  }
  if (int error = owner.mode ? calls.Fchmod(descriptor, *owner.mode) : 0; error < 0) {
    return Failure(SaveStatus::kCantWrite, error);
  }
  return SaveStatus::kSaved;
}

Saved WriteTemporary(Temporary& temp, const std::string& prefix, const std::string& bytes,
                     const struct stat* old, bool unnamed, const NewOwner* owner = nullptr) {
  SystemCalls& calls = temp.calls;
  temp.Discard();
  const mode_t mode = old != nullptr || (owner != nullptr && owner->mode) ? 0600 : 0666;
  temp.descriptor = unnamed ? calls.Open(temp.at, ".", O_TMPFILE | O_WRONLY, mode) : -1;
  if (temp.descriptor < 0)
    temp.descriptor = calls.CreateTemporary(temp.at, prefix, mode, temp.name);
  if (temp.descriptor < 0) {
    temp.name.clear();
    return CreateFailure(temp.descriptor);
  }
  if (old != nullptr) {
    struct stat now {};
    if (int error = calls.Fstat(temp.descriptor, now); error < 0) {
      return Failure(SaveStatus::kCantWrite, error);
    }
    if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
        calls.Fchown(temp.descriptor, old->st_uid, old->st_gid) < 0) {
      calls.Fchown(temp.descriptor, static_cast<uid_t>(-1), old->st_gid);
    }
    if (int error = calls.Fchmod(temp.descriptor, old->st_mode & 07777); error < 0) {
      return Failure(SaveStatus::kCantWrite, error);
    }
  }
  if (owner != nullptr) {
    if (Saved given = GiveAway(calls, temp.descriptor, *owner); !(given == SaveStatus::kSaved)) {
      return given;
    }
  }
  if (int error = WriteAll(calls, temp.descriptor, bytes, false); error < 0) {
    return Failure(SaveStatus::kCantWrite, error);
  }
  // A failed sync is a failed save: the pages may since have been marked
  // clean, and a second sync would report success for lost data.
  if (int error = calls.Fsync(temp.descriptor); error < 0) {
    return Failure(SaveStatus::kCantWrite, error);
  }
  return SaveStatus::kSaved;
}

// The last flush: the directory entry must reach the disk too.
Saved Settle(SystemCalls& calls, int at) {
  const int error = SyncDirectory(calls, at);
  return error == 0 ? Saved() : Failure(SaveStatus::kCantSync, error);
}

// The name itself, created exclusively and written in place, removed again
// on any failure: for file systems that can neither name an unnamed file
// nor rename without replacing.
Saved CreateInPlace(SystemCalls& calls, int at, const std::string& base, const std::string& bytes,
                    const NewOwner* owner) {
  if (Saved free = CheckNameFree(calls, at, base); !(free == SaveStatus::kSaved)) return free;
  Temporary file{calls, at, {}};
  const mode_t mode = owner != nullptr && owner->mode ? 0600 : 0666;
  file.descriptor = calls.Open(at, base, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (file.descriptor == -EEXIST) return SaveStatus::kExists;
  if (file.descriptor < 0) return CreateFailure(file.descriptor);
  file.name = base;  // from here on, removed on any failure
  if (owner != nullptr) {
    if (Saved given = GiveAway(calls, file.descriptor, *owner); !(given == SaveStatus::kSaved)) {
      return given;
    }
  }
  int error = WriteAll(calls, file.descriptor, bytes, false);
  if (error == 0) error = std::min(calls.Fsync(file.descriptor), 0);
  if (error == 0) error = std::min(calls.Close(std::exchange(file.descriptor, -1)), 0);
  if (error == 0) error = SyncDirectory(calls, at);
  if (error < 0) return Failure(SaveStatus::kCantWrite, error);
  file.kept = true;
  return SaveStatus::kSaved;
}

// The new file appears under its name only whole, and only through a step
// that cannot replace a file: a link of the finished unnamed file, else a
// rename of a named one that refuses to replace, else the name created
// exclusively.
Saved CreateExclusively(SystemCalls& calls, const Place& place, const std::string& bytes,
                        const struct stat* model = nullptr) {
  const int at = place.directory.Descriptor();
  const std::string& base = place.base;
  const std::string prefix = "." + base + ".";
  std::optional<NewOwner> given;
  if (calls.EffectiveUser() == 0) {
    struct stat directory {};
    if (model != nullptr) {
      // Never the set-id or sticky bits: a node file is no program, and
      // root must not make one of another user's text.
      given = NewOwner{model->st_uid, model->st_gid, model->st_mode & 0777};
    } else if (int error = calls.Lstat(at, ".", directory); error == 0) {
      given = NewOwner{directory.st_uid, directory.st_gid, std::nullopt};
    } else {
      return Failure(SaveStatus::kCantWrite, error);
    }
  }
  const NewOwner* owner = given ? &*given : nullptr;
  Temporary temp{calls, at, {}};
  if (Saved written = WriteTemporary(temp, prefix, bytes, nullptr, true, owner);
      !(written == SaveStatus::kSaved)) {
    return written;
  }
  if (Saved free = CheckNameFree(calls, at, base); !(free == SaveStatus::kSaved)) return free;
  if (temp.Unnamed()) {
    const int linked = calls.LinkNew(temp.descriptor, at, base);
    if (linked == -EEXIST) return SaveStatus::kExists;
    if (linked == 0) {
      const int closed = calls.Close(std::exchange(temp.descriptor, -1));
      return closed == 0 ? Settle(calls, at) : Failure(SaveStatus::kCantSync, closed);
    }
    // No way to name an unnamed file here: a named one instead.
    if (Saved written = WriteTemporary(temp, prefix, bytes, nullptr, false, owner);
        !(written == SaveStatus::kSaved)) {
      return written;
    }
  }
  if (int error = calls.Close(std::exchange(temp.descriptor, -1)); error < 0) {
    return Failure(SaveStatus::kCantWrite, error);
  }
  const int renamed = calls.RenameNoReplace(at, temp.name, base);
  if (renamed == -EEXIST) return SaveStatus::kExists;
  if (renamed == 0) {
    temp.kept = true;
    return Settle(calls, at);
  }
  if (!IsNoRenameWithoutReplace(renamed)) return Failure(SaveStatus::kCantWrite, renamed);
  temp.Discard();
  return CreateInPlace(calls, at, base, bytes, owner);
}

// The new content goes to a temporary file beside the target, which is
// renamed over the target only once it is whole and on the disk.
Saved ReplaceByRename(SystemCalls& calls, const Place& place, const std::string& bytes,
                      const struct stat& old) {
  const int at = place.directory.Descriptor();
  const std::string prefix = "." + place.base + ".";
  Temporary temp{calls, at, {}};
  Saved written = WriteTemporary(temp, prefix, bytes, &old, true);
  if (written == SaveStatus::kSaved && temp.Unnamed() &&
      calls.LinkTemporary(temp.descriptor, at, prefix, temp.name) < 0) {
    // No way to name an unnamed file here: a named one instead.
    temp.name.clear();
    written = WriteTemporary(temp, prefix, bytes, &old, false);
  }
  if (!(written == SaveStatus::kSaved)) return written;
  if (int error = calls.Close(std::exchange(temp.descriptor, -1)); error < 0) {
    return Failure(SaveStatus::kCantWrite, error);
  }
  if (int error = calls.Rename(at, temp.name, place.base); error < 0) {
    return Failure(SaveStatus::kCantWrite, error);
  }
  temp.kept = true;
  return Settle(calls, at);
}

// `status` receives the file's, as the descriptor read gives it. 0 when it
// is read whole, -EFBIG when it is larger than `max_bytes`, else the -errno
// of the call that failed.
int ReadAll(SystemCalls& calls, int descriptor, std::size_t max_bytes, std::string& bytes,
            struct stat& status) {
  if (int error = calls.Fstat(descriptor, status); error < 0) return error;
  if (static_cast<std::uint64_t>(status.st_size) > max_bytes) return -EFBIG;
  bytes.clear();
  char buffer[4096];
  for (;;) {
    ssize_t count = calls.Read(descriptor, buffer, sizeof buffer);
    if (count < 0) return static_cast<int>(count);
    if (count == 0) return 0;
    bytes.append(buffer, static_cast<std::size_t>(count));
    // Stops one byte past the largest file, whatever its size said.
    if (bytes.size() > max_bytes) return -EFBIG;
  }
}

// The files of `device`, on a file system of type `type`, that the kernel's
// table of locks shows a write lock on now (lock_snapshot.h); none where the
// table cannot tell, cannot be read, or is larger than any board's locks
// would make it.
std::optional<std::vector<ino_t>> WriteLocksNow(SystemCalls& calls, dev_t device,
                                                std::int64_t type) {
  constexpr std::size_t kMostTableBytes = 16u << 20;
  if (!TableShowsEveryHolder(type) || !InFirstProcessNamespace(calls)) return std::nullopt;
  Handle table(calls, calls.Open(SystemCalls::kGameDirectory, "/proc/locks",
                                 O_RDONLY | O_NOCTTY | O_NONBLOCK, 0));
  std::string text;
  struct stat status {};
  if (table.Descriptor() < 0 ||
      ReadAll(calls, table.Descriptor(), kMostTableBytes, text, status) != 0) {
    return std::nullopt;
  }
  return WriteLockedInodes(text, major(device), minor(device),
                           static_cast<std::uint64_t>(kRewriteLockByte));
}

}  // namespace

Outcome PosixFiles::TryOpen(const std::string& name, OpenMode mode) {
  OpenRules rules = Rules(mode);
  rules.unread = true;
  Found found = FindAndOpen(calls_, name, rules, listing_ ? &*listing_ : nullptr);
  if (found.attempt.outcome == Try::kOpened && found.attempt.descriptor >= 0) {
    calls_.Close(found.attempt.descriptor);
  }
  fault_ = found.attempt.fault;
  return Public(found);
}

Outcome PosixFiles::TryRead(const std::string& name, OpenMode mode, std::size_t max_bytes,
                            std::string& bytes) {
  // Only a read of the same name stands for it: the read of a file to be
  // made, between a model's read and the copy, leaves the model's as it is,
  // even where it finds the file (another copy made it meanwhile).
  std::erase_if(reads_, [&](const ReadFile& read) { return read.name == name; });
  Found found = FindAndOpen(calls_, name, ReadRules(mode), listing_ ? &*listing_ : nullptr);
  fault_ = found.attempt.fault;
  if (found.attempt.outcome != Try::kOpened) return Public(found);
  Handle file(calls_, found.attempt.descriptor);
  struct stat status {};
  if (int error = ReadAll(calls_, file.Descriptor(), max_bytes, bytes, status); error < 0) {
    fault_ = FaultOf(error);
    return Outcome::kRefused;
  }
  if (reads_.size() >= kReadsKept) reads_.pop_front();
  reads_.push_back(ReadFile{name, status});
  return Outcome::kOpened;
}

const struct stat* PosixFiles::LastRead(const std::string& name) const {
  for (const ReadFile& read : reads_) {
    if (read.name == name) return &read.status;
  }
  return nullptr;
}

namespace {

// A save's outcome, its fault kept for LastFault.
SaveStatus Settled(const Saved& saved, FileFault& fault) {
  fault = saved.status == SaveStatus::kHeld ? FileFault::kHeld : saved.fault;
  return saved.status;
}

// What an attempt that did not open the file gives a save, its fault kept.
SaveStatus NotOpened(const Attempt& attempt, SaveStatus failed, FileFault& fault) {
  fault = attempt.fault;
  return attempt.outcome == Try::kHeld ? SaveStatus::kHeld : failed;
}

// What an update makes of an attempt that did not open a file that stands:
// held, or a name that kept moving (other copies saving one after another:
// no refusal, a wait), or refused.
SaveStatus UpdateNotOpened(const Attempt& attempt, FileFault& fault) {
  if (attempt.outcome == Try::kHeld) return NotOpened(attempt, SaveStatus::kHeld, fault);
  if (attempt.moved) return Settled(SaveStatus::kHeld, fault);
  return NotOpened(attempt, SaveStatus::kCantOpen, fault);
}

}  // namespace

SaveStatus PosixFiles::TryUpdate(const std::string& name, std::size_t max_bytes,
                                 const Update& update, const std::string& model) {
  SystemCalls& calls = calls_;
  listing_.reset();  // the names may change
  no_locks_ = false;
  fault_ = FileFault::kNone;
  // First read from a read-only descriptor, so that an update that changes
  // nothing opens nothing for writing: on overlayfs a write open copies the
  // file up, and a read-only file or mount refuses only what is written.
  Found found = FindAndOpen(calls, name, FirstUpdateRules());
  if (found.attempt.outcome == Try::kFailed && found.missing) {
    // Nothing to lock: the new file appears only where none stands, and a
    // copy that made one meanwhile leaves this one kExists.
    const std::optional<std::string> made = update(std::nullopt);
    if (!made) return SaveStatus::kSaved;
    return Settled(
        CreateExclusively(calls, *found.place, *made, model.empty() ? nullptr : LastRead(model)),
        fault_);
  }
  if (found.attempt.outcome != Try::kOpened) return UpdateNotOpened(found.attempt, fault_);
  std::optional<std::string> current(std::in_place);
  struct stat old {};
  {
    Handle reader(calls, found.attempt.descriptor);
    if (int error = ReadAll(calls, reader.Descriptor(), max_bytes, *current, old); error < 0) {
      return Settled(Failure(SaveStatus::kCantOpen, error), fault_);
    }
    if (!update(current)) return SaveStatus::kSaved;
    // Whether to write is decided again under the lock, on the content that
    // the lock holds still: another copy may have written in between.
    Attempt locked = OpenLocked(calls, reader.Descriptor(), *found.place);
    if (locked.outcome == Try::kFailed && locked.moved) {
      // Another copy's rename moved the name on: the file that stands now
      // holds its change, and is the one to update.
      found = FindAndOpen(calls, name, LockedUpdateRules());
      locked = found.attempt;
      if (locked.outcome == Try::kFailed) locked.moved = locked.moved || found.missing;
    }
    found.attempt = locked;
  }
  if (found.attempt.outcome != Try::kOpened) return UpdateNotOpened(found.attempt, fault_);
  no_locks_ = found.attempt.unlocked;
  // The lock stays until this descriptor closes: after the new content
  // stands under the name, whichever way it is written.
  Handle file(calls, found.attempt.descriptor);
  if (int error = ReadAll(calls, file.Descriptor(), max_bytes, *current, old); error < 0) {
    return Settled(Failure(SaveStatus::kCantOpen, error), fault_);
  }
  const std::optional<std::string> changed = update(current);
  if (!changed) return SaveStatus::kSaved;
  if (old.st_nlink > 1) {
    return Settled(
        RewriteInPlace(calls, std::move(file), *changed, static_cast<std::uint64_t>(old.st_size)),
        fault_);
  }
  return Settled(ReplaceByRename(calls, *found.place, *changed, old), fault_);
}

Outcome PosixFiles::ProbeSave(const std::string& name) {
  SystemCalls& calls = calls_;
  no_locks_ = false;
  fault_ = FileFault::kNone;
  auto refuse = [&](FileFault why) {
    fault_ = why;
    return Outcome::kRefused;
  };
  // Found as a save finds it: the spelling, then the walk with its link
  // rules, never through the listing.
  std::optional<Spelling> spelling = ResolveName(calls, name);
  if (!spelling) return refuse(FileFault::kInputOutput);
  Target target = Follow(calls, spelling->name);
  Handle node(calls, target.node);
  if (target.kind == Target::kRefused) return refuse(RefusalOf(target));
  const int at = target.place->directory.Descriptor();
  // The effective user's rights, as the open, the new file and the rename
  // of a save would meet them; root passes all but a read-only mount.
  constexpr int kEffective = AT_EACCESS;
  if (target.kind == Target::kMissing) {
    const int error = calls.Access(at, ".", W_OK | X_OK, kEffective);
    return error < 0 ? refuse(FaultOf(error)) : Outcome::kMissing;
  }
  if (FileFault why = MayOpen(calls, target, std::nullopt); why != FileFault::kNone) {
    return refuse(why);
  }
  // The game's locks, probed as ProbeWriters probes them. A file that may be
  // written but not read cannot be probed without a write open: its save's
  // own open probes it.
  Handle reader(calls, OpenChecked(calls, target, O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (reader.Descriptor() >= 0) {
    if (IsHeld(calls, reader.Descriptor(), F_WRLCK, &no_locks_)) {
      fault_ = FileFault::kHeld;
      return Outcome::kHeld;
    }
  } else if (reader.Descriptor() != -EACCES) {
    return refuse(FaultOf(reader.Descriptor()));
  }
  if (int error = calls.Access(at, target.place->base, W_OK, kEffective); error < 0) {
    return refuse(FaultOf(error));
  }
  // A file with several links is rewritten in place; any other is replaced
  // by a temporary file made beside it and renamed over it, which its
  // directory must allow: in a sticky one, only for the file's owner or the
  // directory's (root may rename any).
  if (target.status.st_nlink <= 1) {
    if (int error = calls.Access(at, ".", W_OK | X_OK, kEffective); error < 0) {
      return refuse(FaultOf(error));
    }
    struct stat directory {};
    if (int error = calls.Lstat(at, ".", directory); error < 0) return refuse(FaultOf(error));
    const uid_t user = calls.EffectiveUser();
    if ((directory.st_mode & S_ISVTX) != 0 && user != 0 && target.status.st_uid != user &&
        directory.st_uid != user) {
      return refuse(FileFault::kPermission);
    }
  }
  return Outcome::kOpened;
}

WalkedDirectory WalkToDirectory(SystemCalls& calls, int start, const std::string& path) {
  Target target = Follow(calls, path, std::nullopt, start);
  Handle node(calls, target.node);
  if (target.kind != Target::kFile) return {-1, target.error};
  if (!S_ISDIR(target.status.st_mode)) return {-1, -ENOTDIR};
  return {node.Release(), 0};
}

void PosixFiles::RegularNames::insert(std::string_view name) {
  hashes_.push_back(NameHash(name));
}

namespace {

std::uint64_t Itself(std::uint64_t hash) {
  return hash;
}

}  // namespace

void PosixFiles::RegularNames::Seal() {
  std::sort(hashes_.begin(), hashes_.end());
  index_.Build(hashes_, Itself);
}

bool PosixFiles::RegularNames::contains(std::string_view name) const {
  if (name.find('/') != std::string_view::npos) return false;
  const auto [first, last] = index_.EqualRange(hashes_, Itself, NameHash(name));
  return first != last;
}

bool PosixFiles::EachName(const NameSink& take) {
  listing_.reset();
  Listing listing;
  const int listed =
      calls_.EachEntry(SystemCalls::kGameDirectory, [&](std::string_view name, bool regular) {
        if (regular) listing.regular.insert(name);
        take(name);
      });
  if (listed != 0) return false;
  listing.regular.Seal();
  listing.user = calls_.EffectiveUser();
  Handle directory(calls_, calls_.Open(SystemCalls::kGameDirectory, ".", O_PATH, 0));
  struct stat status {};
  std::int64_t type = 0;
  if (directory.Descriptor() >= 0 && calls_.Fstat(directory.Descriptor(), status) == 0 &&
      calls_.FileSystemType(directory.Descriptor(), type) == 0 && !IsKernelFileSystem(type)) {
    listing.files_device = status.st_dev;
    listing.write_locked = WriteLocksNow(calls_, status.st_dev, type);
  }
  listing_ = std::move(listing);
  return true;
}

Outcome PosixFiles::ProbeWriters(const std::string& name) {
  no_locks_ = false;
  Found found =
      FindAndOpen(calls_, name, Rules(OpenMode::kReadText), listing_ ? &*listing_ : nullptr);
  fault_ = found.attempt.fault;
  if (found.attempt.outcome != Try::kOpened) return Public(found);
  Handle file(calls_, found.attempt.descriptor);
  if (!IsHeld(calls_, file.Descriptor(), F_WRLCK, &no_locks_)) return Outcome::kOpened;
  fault_ = FileFault::kHeld;
  return Outcome::kHeld;
}

bool PosixFiles::AllowsName(const std::string& name) const {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::optional<std::string> PosixFiles::LeftoverOf(const std::string& name) const {
  constexpr std::size_t kRandom = 8;
  if (name.size() < kRandom + 3 || name[0] != '.' || name[name.size() - kRandom - 1] != '.') {
    return std::nullopt;
  }
  for (std::size_t i = name.size() - kRandom; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  return name.substr(1, name.size() - kRandom - 2);
}

}  // namespace juxo
