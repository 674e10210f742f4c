// The configuration files on Windows, in the directory that is current when
// they are made.
//
// Windows has the DOS share modes that the game opens its files with: a
// sharing violation on the open, or a lock violation on a read, is another
// node holding the file, and is reported as held. Any other refusal, such as
// access denied, is reported at once. File names are the program's CP437
// names, shown to Windows as Unicode; Windows matches them without regard to
// case itself.
//
// A save writes a temporary file in the same directory (named as the README
// says, so that one a kill leaves behind can be recognised), flushes it, and
// then replaces the old file with ReplaceFileW, which keeps its attributes
// and ACLs, or moves a new file into place with MoveFileExW, which never
// replaces one. A file that another process has open without delete sharing
// cannot be replaced: that counts as held. Nothing is ever rewritten in
// place: a node file that is a reparse point (a symbolic link or junction)
// or has several hard links is refused.
//
// An update (TryUpdate) reads, changes and replaces the file under a lock
// that copies of this program take turns by, so that two copies never lose
// a change: a byte far beyond the ranges that DOS programs lock, which no
// read of the file's content meets.
#pragma once

#include <string>

#include "util/files.h"

namespace juxo {

class WindowsFiles final : public Files {
 public:
  // The files of the current directory, or of `directory` (in UTF-8).
  WindowsFiles();
  explicit WindowsFiles(const std::string& directory);

  Outcome TryOpen(const std::string& name, OpenMode mode) override;
  Outcome TryRead(const std::string& name, OpenMode mode, std::size_t max_bytes,
                  std::string& bytes) override;
  // The file is first read through a handle for reading alone, closed
  // before `update` runs; only when that gives bytes is it opened for
  // writing, so that a run that changes nothing meets no hold against
  // writers and opens nothing for writing. Then, under LockFileEx on the
  // byte at 2^62 of the file that holds the name, taken without waiting
  // (another copy's gives kHeld) on a handle that
  // shares every use, delete among them, so that the game's share modes
  // are met as a save meets them and a copy can replace a file that
  // another copy has open. Once it is granted the name must still lead to
  // the handle's file (its file ID), else the file is let go and the name
  // looked up again, a few times at most. The file is read again from that
  // handle and handed to `update` a second time, whose result alone
  // replaces the file (Replace); the lock is let go, before the handle
  // closes, once the new file stands under the name. A missing file is
  // made as any new file, whatever its `model`.
  SaveStatus TryUpdate(const std::string& name, std::size_t max_bytes, const Update& update,
                       const std::string& model) override;
  bool EachName(const NameSink& take) override;
  // Windows cannot tell a deny-write share mode without a write open: a
  // readable file gives kOpened.
  Outcome ProbeWriters(const std::string& name) override;
  bool FoundNoLocks() const override { return no_locks_; }
  // From the error of the call that refused: access denied and the
  // read-only attribute are kPermission, a write-protected medium
  // kReadOnlyFileSystem, a full disk kNoSpace, a used-up quota kQuota, a
  // sharing or lock violation kHeld, a directory, a device or a file of
  // several links kNotRegularFile, a reparse point kUntrustedLink, a file
  // over the limit kTooLarge, any other error kInputOutput.
  FileFault LastFault() const override { return last_fault_; }
  // The read-only attribute refuses the file (kPermission); then the file
  // is opened for writing and deletion, as a replace needs it, with the
  // share mode a save opens with, and closed at once, nothing written: a
  // sharing violation is kHeld, access denied kRefused. A missing file is
  // kMissing where the directory stands as a directory; its ACLs, and
  // whether the volume takes a new file, only the save meets.
  Outcome ProbeSave(const std::string& name) override;
  // ReplaceFileW moves the old file aside before the new one takes its
  // name: another copy looking then finds none.
  bool NameCanLapse() const override { return true; }
  // No control character, none of < > : " / \ | ? *, no dot or blank at the
  // end, and no device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9,
  // COM and LPT with a superscript two, CONIN$, CONOUT$) before the first
  // dot, blanks before the dot ignored, in any case. A name that Windows
  // would take for another file (a trailing dot dropped, "1:x" an alternate
  // data stream) or for a device is refused here, before it reaches a call.
  bool AllowsName(const std::string& name) const override;
  // "~JUXO1.CFG.1234-5.new": a tilde, the file's name, a dot, the process
  // number, a hyphen, a count and ".new".
  std::optional<std::string> LeftoverOf(const std::string& name) const override;

 private:
  std::wstring PathOf(const std::string& name) const;
  // The path of the file as it stands in the directory: its own spelling.
  std::wstring ExistingPathOf(const std::string& name) const;
  // A new file `name` of `bytes`, made only where none stands in any
  // spelling (kExists).
  SaveStatus Create(const std::string& name, const std::string& bytes);
  // Writes `bytes` to a temporary file beside `target` and puts it in the
  // place of the file that stands there (`exists`), or of none.
  SaveStatus Replace(const std::wstring& target, const std::string& name, const std::string& bytes,
                     bool exists);
  // ProbeSave of a name that no file stands under.
  Outcome NewFileOutcome();
  // Whether another copy's replace of `name` has moved the old file to its
  // backup name and not yet put the new one in its place, so that the name
  // stands free for a moment: the old file's backup stands.
  bool ReplaceUnderway(const std::string& name) const;

  std::wstring directory_;  // full path, with a trailing separator
  bool no_locks_ = false;
  FileFault last_fault_ = FileFault::kNone;
};

}  // namespace juxo
