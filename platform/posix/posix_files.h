// The configuration files on a POSIX file system, through the system-call
// seam (so that tests can make any call fail).
//
// POSIX has no DOS share modes: a file counts as held while another process
// has a POSIX or OFD lock on any of its bytes that conflicts with the use
// (DOS emulators keep share modes as such locks beyond 4 GiB). A permission
// refusal is no other node's doing and is reported at once.
//
// Names are matched without regard to case through a listing of the
// directory, where the exact spelling is not there. Symbolic links are
// followed by this code itself, one at a time through descriptors, and only
// when they can be trusted: a link owned by the effective user or by root,
// or one whose owner also owns what it points at. Any other link, a dangling
// one and a loop are refused, so no link that another user plants can send
// a load or a save to a file of someone else; nothing is created through a
// link. A link with several names (a hard link of a symbolic link) counts
// only in a directory of its own owner, as a file with several names does.
//
// A load opens the file for reading alone, whatever its mode waits for. A
// load or probe whose name moved to another file between its look-up and
// its open, as a concurrent save's rename makes it, looks again at once, a
// few times at most. A save, once its write open is made, checks that the
// name still leads to the file that descriptor stands for, by the
// descriptor's own status: on overlayfs that open copies a file of a lower
// layer up, which gives it a new identity.
//
// A save writes a temporary file beside the target, flushes it and renames
// it over the target (a new file is linked to its name without replacing
// anything). A file with several hard links is rewritten in place so that
// they stay: room for the new length is reserved first and the size limit
// checked, so that a full disk or the limit leaves it unchanged, and copies
// of this program take turns through a lock far above the ranges that DOS
// programs lock. A failure after its first byte is written can leave a mix.
//
// An update (TryUpdate) reads, changes and writes the file under that same
// lock, whatever its links, so that two copies that update one file at
// once never lose a change: each reads the file as the other left it. The
// lock is the copies' alone: the probes for the game's locks stop below it.
//
// Only regular files are ever opened, by every path: a name is opened as a
// path first (O_PATH, never following a link), its status asked of that
// descriptor, and the very file it stands for opened for reading or writing
// (through /proc/self/fd) only once it is known to be a regular file, on a
// file system of files, with the links the rules above allow. So a FIFO
// with a writer waiting on it is never opened, nor a device's driver run,
// whatever is put under the name and whenever. Where /proc is absent that
// open is made by the name instead (never following a link, never
// blocking, never taking a terminal) and checked to be the same file,
// closed at once otherwise: only there can a FIFO or device renamed over
// the name between the check and the open be opened, and it is then
// neither read nor written.
//
// After a listing, a read of a name that the listing showed as a regular
// file (d_type) is not looked up and walked again: it is opened as a path
// and checked on that descriptor (a regular file with one link on a file
// system of files) before it is opened through it, as above. Anything else
// (gone since, a link now, several links) goes the whole way above, links
// through every owner check. The listing also holds the effective user for
// the look-ups that follow it, until the next save.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/system_calls.h"
#include "util/files.h"
#include "util/hash_index.h"

namespace juxo {

class PosixFiles final : public Files {
 public:
  // Through `calls`, which the caller keeps; or through a seam of its own.
  explicit PosixFiles(SystemCalls& calls) : calls_(calls) {}
  explicit PosixFiles(std::unique_ptr<SystemCalls> owned)
      : owned_(std::move(owned)), calls_(*owned_) {}

  Outcome TryOpen(const std::string& name, OpenMode mode) override;
  Outcome TryRead(const std::string& name, OpenMode mode, std::size_t max_bytes,
                  std::string& bytes) override;
  // First the file is read from a read-only descriptor, after the game's
  // locks are found free as a save finds them, and handed to `update`: when
  // that gives none nothing is opened for writing (on overlayfs nothing is
  // copied up). Otherwise the same file is opened for reading and writing,
  // an OFD write lock taken on its byte at 2^62 without waiting (another
  // copy's gives kHeld), and the name must still lead to it, else the file
  // (and the lock) is let go and the name looked up again, a few times at
  // most. The file is read again from that descriptor and handed to
  // `update` again, and what that gives is written as this file's opening
  // comment says a save writes; the lock goes when the new content stands
  // under the name. Where the file system keeps no locks the update goes on
  // without one, and FoundNoLocks tells it.
  //
  // A missing file is made where none stands, never through a link. As
  // root, it gets the owner and group of `model` (else of the game
  // directory, as every file made as root) and the model's permission bits
  // (rwx for each, never set-id or sticky), all before its first byte and
  // before it has its name. They are those of the file that the last
  // TryRead of `model` read, as its own descriptor gave them: the file whose
  // content the caller copies, never one found by a second look-up. Reads
  // of other names in between (the file being made, JUXO.KEY) leave it, up
  // to a few of them. Without such a read (none of `model` among the last
  // few, or its last one failed) the new file is made as any other. A file
  // that cannot be given away is not made (kCantWrite).
  SaveStatus TryUpdate(const std::string& name, std::size_t max_bytes, const Update& update,
                       const std::string& model) override;
  bool EachName(const NameSink& take) override;
  // The game's locks only: a lock at 2^62 or beyond, as copies of this
  // program take, is not looked at.
  Outcome ProbeWriters(const std::string& name) override;
  // Found as a save finds it (the spelling, the walk and its link rules,
  // regular files only), opened for reading alone for ProbeWriters' probe,
  // then the effective user's rights asked (faccessat with AT_EACCESS): to
  // write the file and, unless it has several links (rewritten in place),
  // to write and search its directory, where a rename puts the new file; in
  // a sticky directory the file or the directory must be theirs. A missing
  // file needs a directory that takes a new one. Root passes every check
  // but a read-only mount's.
  Outcome ProbeSave(const std::string& name) override;
  // Named from the failing call's errno where one failed: EACCES and EPERM
  // kPermission, EROFS, ENOSPC, EDQUOT and EFBIG their own, any other
  // kInputOutput; from this code's own refusals otherwise (a link not
  // followed, no regular file, a file over the byte limit or the file size
  // limit).
  FileFault LastFault() const override { return fault_; }
  bool FoundNoLocks() const override { return no_locks_; }
  // Any name but an empty one, "." and "..", and one that holds '/' or NUL.
  bool AllowsName(const std::string& name) const override;
  // ".JUXO1.CFG.K3Q9ZT0A": a dot, the file's name, a dot and eight random
  // capital letters and digits.
  std::optional<std::string> LeftoverOf(const std::string& name) const override;

  // The names that a listing showed as regular files, as a set that stays
  // small in a directory of any size: of each name it keeps a 64-bit hash,
  // 8 bytes, not the name, in blocks that are never copied as they grow.
  // So a name that was not shown may be taken for one whose hash it shares
  // (at odds of 2^-64 a pair), which harms nothing: the listing is a hint,
  // checked on the file's own descriptor before anything is read (above),
  // as d_type must be, since the entry may change the moment after. A name
  // with '/' is never taken for one.
  class RegularNames {
   public:
    void insert(std::string_view name);
    // Once all are in, before the first look-up.
    void Seal();
    bool contains(std::string_view name) const;

   private:
    std::vector<std::uint64_t> hashes_;  // sorted once sealed
    HashIndex index_;                    // of hashes_, once sealed
  };

  // What the last listing saw, for the look-ups that follow it.
  struct Listing {
    RegularNames regular;
    uid_t user = 0;
    // The game directory's device, where its file system is one of files:
    // a file on the same device needs no look at its file system.
    std::optional<dev_t> files_device;
    // The files of that device that someone held a write lock on as the
    // listing was made (lock_snapshot.h), sorted; none where the kernel's
    // table of locks cannot tell. It answers TryOpen's probe of a listed
    // file, which reads nothing; a read, a save and ProbeWriters always ask
    // the file itself.
    std::optional<std::vector<ino_t>> write_locked;
  };

 private:
  std::unique_ptr<SystemCalls> owned_;
  SystemCalls& calls_;
  // The status of the descriptor that the last TryRead of `name` read,
  // where it is among the last few reads of a file; else null.
  const struct stat* LastRead(const std::string& name) const;

  std::optional<Listing> listing_;
  // The last few TryReads that read a file, each of another name: the name
  // asked for, and the status of the descriptor it read. A few, so that the
  // read of the file being made (or of JUXO.KEY) between a model's read and
  // its copy leaves the model's.
  struct ReadFile {
    std::string name;
    struct stat status;
  };
  static constexpr std::size_t kReadsKept = 4;
  std::deque<ReadFile> reads_;
  bool no_locks_ = false;
  FileFault fault_ = FileFault::kNone;
};

// The directory that `path` leads to from the directory `start` (relative
// to it, unless `path` is absolute), walked one part at a time by the rule
// by which the game directory's files are found: a link on the way is
// followed only where a link to a file would be. `start` stays the
// caller's. A descriptor opened with O_PATH, the caller's to close; or none
// (-1), with the -errno of the call that failed, or 0 where a link on the
// way is not followed.
struct WalkedDirectory {
  int descriptor = -1;
  int error = 0;
};
WalkedDirectory WalkToDirectory(SystemCalls& calls, int start, const std::string& path);

}  // namespace juxo
