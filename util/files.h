// The configuration files of the game directory, as the screens need them,
// one attempt at a time. Each platform brings its own implementation;
// waiting for another node that holds a file is the portable OpenShared's
// business (util/shared_files.h), never a platform's.
//
// Names are file names in the game directory, matched without regard to
// case, as on DOS: the exact spelling wins where several exist, and a new
// file gets the name as given.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace juxo {

// The stream modes in use: "rt", "wt", "a+t" and "rb". None of them creates
// a missing file (only a save does) or empties one. "wt" and "a+t" wait for
// other nodes as writers do; "a+t" falls back to reading alone when only
// writing is refused (a read-only file or mount).
enum class OpenMode { kReadText, kWriteText, kReadAppendText, kReadBinary };

// What one attempt found.
enum class Outcome {
  kOpened,   // done
  kHeld,     // another process holds the file against this use: try again
  kRefused,  // it exists, or might, but cannot be used so
  kMissing,  // no file of that name in any spelling
};

enum class SaveStatus {
  kSaved,
  // Another process holds the file: nothing was done. Only a single attempt
  // gives this; a save gives kCantOpen once the wait is over.
  kHeld,
  // Refused (not writable, a link that is not followed, no new file allowed
  // in its directory): the old file is untouched. Shown as "Can't open %s".
  kCantOpen,
  // A new file's name is taken, in some spelling: nothing was created or
  // changed. Shown as "Can't open %s".
  kExists,
  // A write, sync or rename failed. The old file is untouched, except for a
  // file rewritten in place, once its first byte was written. Shown as
  // "Can't write %s".
  kCantWrite,
  // The new content stands under the name, but the last flush failed, so it
  // may not have reached the disk. Shown as "Can't write %s".
  kCantSync,
};

// Why the system refused a file, as the command line tells it: each kind in
// fixed English words of this program's own (FileFaultText), never the
// system's localised text.
enum class FileFault {
  kNone,                // nothing refused, or no reason the platform can name
  kHeld,                // another process holds the file against this use
  kPermission,          // no permission: mode bits, an ACL, a file of another user in a
                        // sticky directory, the read-only attribute
  kReadOnlyFileSystem,  // a read-only mount or a write-protected medium
  kNoSpace,             // the disk is full
  kQuota,               // the user's disk quota is used up
  kUntrustedLink,       // a symbolic link that this program does not follow
  kNotRegularFile,      // a FIFO, a device, a directory or a kernel file under the name
  kTooLarge,            // larger than a configuration file can be, or the file size limit
  kInputOutput,         // any other failure of the system (an I/O error, a lost server)
};

// "Permission denied", "Read-only file system", "No space left on device",
// "Disk quota exceeded", "a symbolic link that is not followed", "not a
// regular file", "too large", "an input/output error", "held by another
// process"; empty for kNone.
std::string_view FileFaultText(FileFault fault);

class Files {
 public:
  virtual ~Files() = default;

  // Whether the file can be opened in `mode` now. Opens nothing that stays
  // open, and creates nothing.
  virtual Outcome TryOpen(const std::string& name, OpenMode mode) = 0;

  // One attempt at reading the whole file in `mode`; on kOpened `bytes`
  // holds its content. A file of more than `max_bytes` is refused, and no
  // more than that is read whatever size it claims.
  virtual Outcome TryRead(const std::string& name, OpenMode mode, std::size_t max_bytes,
                          std::string& bytes) = 0;

  // What an update makes of a file: the bytes of its new content, or none to
  // leave it as it stands. `current` is the file's content when the update
  // is made, or none when there is no file of that name in any spelling.
  using Update =
      std::function<std::optional<std::string>(const std::optional<std::string>& current)>;

  // One attempt at reading the file whole (at most `max_bytes`, as TryRead
  // in kReadText), handing its content to `update` and writing what that
  // gives back, so that no other copy of this program changes the file in
  // between: the platform holds a lock of its own from the read until the
  // new content stands under the name. `update` may be called twice an
  // attempt: first on the content read without the lock, then, when that
  // gave bytes, on the content read again under the lock. Only the second
  // call's result is written, none of the first; kSaved when either gave
  // none. A missing file's `update` is called once.
  //
  // What is written becomes the whole content of the file, so that at any
  // moment it holds either its old or its new content in full (a file with
  // several hard links, rewritten in place, excepted: see the platform). A
  // file that was missing appears under its name only whole, and only where
  // no file of that name stands in any spelling: where one has appeared
  // meanwhile the result is kExists and nothing is written, for the caller
  // to update the file that now stands. A missing file is made as a copy of
  // `model` where one is named (another file of the game directory, a node
  // made from node 1) whose content the last TryRead of `model` gave: where
  // the program runs as the system's administrator, the platform gives the
  // new file the owner, group and permission bits of the file that read
  // opened, taken from that same open, never from a second look-up of the
  // name, so that the board's own user can go on changing it.
  //
  // kHeld when another process (the game, or another copy's update) holds
  // the file; kCantOpen when it cannot be read.
  virtual SaveStatus TryUpdate(const std::string& name, std::size_t max_bytes, const Update& update,
                               const std::string& model) = 0;

  // Why the last of TryOpen, TryRead, TryUpdate, ProbeWriters and
  // ProbeSave refused or failed (kHeld where it found the file held); kNone
  // after one that succeeded, or where the platform cannot name a reason.
  // Each of those calls sets it.
  virtual FileFault LastFault() const { return FileFault::kNone; }

  // Whether a save of `name` would be let through now, found without
  // writing, without creating anything and without waiting, so that a
  // command can refuse a file before it writes any other:
  //  - kOpened: the file stands, and this user may replace it (write it and,
  //    where the save renames, write its directory; in a sticky directory,
  //    own it);
  //  - kMissing: no file of that name in any spelling, and its directory
  //    takes a new one;
  //  - kHeld: another process holds the file against writers (ProbeWriters'
  //    probe);
  //  - kRefused: a save would be refused; LastFault names why.
  // What it cannot see (a disk that fills up, a lock taken later) only the
  // save meets.
  virtual Outcome ProbeSave(const std::string& name) = 0;

  // Whether a name can be missing for a moment while another copy of this
  // program replaces its file (on Windows the replace moves the old file
  // aside before the new one takes the name): a file found missing is then
  // looked for again for a short while (util/shared_files.h) before it
  // counts as missing.
  virtual bool NameCanLapse() const { return false; }

  // Whether the last TryUpdate or ProbeWriters found that the file's file
  // system keeps no locks: there an update goes on without the lock, so
  // that another copy's change made at the same time can be lost, and no
  // lock of the game can be seen. False where none found it, or where the
  // platform cannot tell.
  virtual bool FoundNoLocks() const { return false; }

  // The names in the game directory, each handed to `take` once, in the
  // order the listing comes in, as it comes: no listing of the whole
  // directory is held, so a directory of any size costs the caller only
  // what it keeps; a name is valid during its call alone (a copy is the
  // caller's). False when the directory cannot be listed, which may be
  // found after some names have been handed over; the caller then drops
  // them. `take` uses none of these files while the listing runs.
  using NameSink = std::function<void(std::string_view name)>;
  virtual bool EachName(const NameSink& take) = 0;

  // Whether another process holds the file against writers now (the game's
  // read lock, a deny-write share mode), found without opening the file for
  // writing and without taking a lock: kHeld when it does, kOpened when a
  // writer would not be held off (or the platform cannot tell that without a
  // write open), else what TryOpen for reading gives.
  virtual Outcome ProbeWriters(const std::string& name) = 0;

  // Whether a file in the game directory can be named `name` (a name the
  // program formed, without a directory part) on this platform.
  virtual bool AllowsName(const std::string& name) const = 0;

  // The file whose save left `name` behind, when `name` has the form that
  // this platform gives a save's temporary file (a kill between its making
  // and its rename leaves it); none for any other name.
  virtual std::optional<std::string> LeftoverOf(const std::string& name) const = 0;
};

}  // namespace juxo
