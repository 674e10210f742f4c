// A game directory in memory behind the Files seam, for the portable tests
// and the fuzzers: what a test puts there is what the code under test finds.
// Names are matched as on every platform (the exact spelling, else the least
// of those that differ only in case). Another node can hold a file against
// readers or writers, for a number of attempts or for ever; a file can be
// refused, or stand there unreadable, or be missing for a moment as another
// copy replaces it; every call is recorded; and the status of the next save
// can be given in advance, with the fault it names. It is held to the same
// contract as the platforms' files (tests/support/files_contract.h).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/files.h"

namespace juxo::test {

class MemoryFiles final : public Files {
 public:
  enum class Call { kTryOpen, kTryRead, kTryUpdate, kListNames, kProbeWriters, kProbeSave };
  struct Received {
    Call call;
    std::string name;              // as asked
    std::optional<OpenMode> mode;  // for kTryOpen and kTryRead
  };

  // Whom another node holds a file against: readers and writers (the game's
  // write lock, a share mode that denies all), or writers only (a read lock,
  // a share mode that denies writing).
  enum class Against { kReaders, kWriters };
  // What a refusal covers: every use (no permission at all), or writing only
  // (a read-only file or mount).
  enum class Refusal { kEveryUse, kWriting };

  // The directory as a test sets it up and finds it, by exact spelling.
  void Put(std::string_view name, std::string_view bytes);
  std::string Get(std::string_view name) const;  // "" when there is none
  bool Has(std::string_view name) const;
  void Remove(std::string_view name);
  // Something that stands under `name` but cannot be read as a file (a
  // directory, say): listed, never opened, never saved over.
  void PutUnreadable(std::string_view name);
  bool IsUnreadable(std::string_view name) const;
  std::vector<std::string> Names() const;  // sorted

  // Another node holds the file `name` (in any case; empty: every file that
  // exists) against `against`: the next `attempts` attempts that it holds
  // off find it held, or every one when negative; 0 lets go.
  void Hold(std::string_view name, Against against, int attempts = -1);
  // Uses of `name` (in any case; empty: every name) are refused: opens of the
  // file that stands there, and every save, one that would create it too;
  // LastFault then gives `fault` (the last one given for the name). Allow
  // lifts every refusal of the name.
  void Refuse(std::string_view name, Refusal refusal = Refusal::kEveryUse,
              FileFault fault = FileFault::kPermission);
  void Allow(std::string_view name);
  // The directory cannot be listed.
  void RefuseListing(bool refused = true) { listing_refused_ = refused; }
  // The next save that gets past holds and refusals gives `status` without
  // writing, or writes and then gives it for kCantSync (the content stands,
  // its flush failed). LastFault then gives `fault`, or where none is given
  // kNoSpace for kCantWrite and kCantSync, kPermission for kCantOpen, kHeld
  // for kHeld and kNone for the rest.
  void NextSaveGives(SaveStatus status, std::optional<FileFault> fault = std::nullopt);
  // Runs once, right after the first call of kind `call` on `name` (as asked)
  // from now: another process acting between two calls.
  void After(Call call, std::string name, std::function<void()> action);
  // Runs once, inside the next TryUpdate of `name` (as asked) that goes on
  // to write: for a file that stands, once its first `update` gave bytes,
  // its hold-offs let it through and its lock is taken, before the file is
  // read again for the second `update`; for a missing file, after its one
  // `update` gave bytes, before the new file is made. An update whose
  // `update` gives none runs no hook, and the hook waits for the next.
  // There another copy's TryUpdate of the file gives kHeld, a Put stands for
  // a writer that takes no lock (the game) between the update's two reads,
  // whose change the second `update` is handed, and a Put of a missing file
  // makes the update kExists.
  void DuringUpdate(std::string name, std::function<void()> action);
  // The directory's file system keeps no locks: updates go on unlocked (no
  // other copy's update is held off) and FoundNoLocks says so after each
  // TryUpdate and ProbeWriters.
  void KeepNoLocks(bool none = true) { no_locks_ = none; }
  // Whether NameCanLapse says that names can lapse (as on Windows); false
  // until set.
  void LetNamesLapse(bool lapse = true) { names_lapse_ = lapse; }
  // The next `calls` calls that look `name` up (in any case; TryOpen,
  // TryRead, TryUpdate, ProbeWriters, ProbeSave, and EachName, which leaves
  // it out of the listing) find no file there, as while another copy's
  // replace has moved it aside on Windows; the file stands for every other
  // use (Get, Has). 0 lets the name be found again.
  void HideOnce(std::string_view name, int calls = 1);

  const std::vector<Received>& Calls() const { return calls_; }
  // How many times a file's content was written, by any save or update.
  int Writes() const { return writes_; }
  // How many times a file was opened for writing: a TryOpen in "wt" or "a+t"
  // that opened it for writing, an update that went on to write (its first
  // `update` gave bytes) and got past holds and refusals. A probe opens
  // nothing.
  int WriteOpens() const { return write_opens_; }
  int Count(Call call) const;

  // The name a save of `name` leaves behind when it is interrupted, in this
  // directory's form; LeftoverOf gives `name` back for it.
  static std::string LeftoverName(const std::string& name) {
    return name + std::string(kLeftoverEnd);
  }

  Outcome TryOpen(const std::string& name, OpenMode mode) override;
  Outcome TryRead(const std::string& name, OpenMode mode, std::size_t max_bytes,
                  std::string& bytes) override;
  // Reads the file and hands it to `update`; only when that gives bytes is
  // the file opened for writing (a hold against writers, a refusal of
  // writing and another copy's update first meet it then), locked, read
  // again as it then stands and handed to `update` a second time, whose
  // result alone is written. A missing file's `update` is called once.
  SaveStatus TryUpdate(const std::string& name, std::size_t max_bytes, const Update& update,
                       const std::string& model) override;
  FileFault LastFault() const override { return last_fault_; }
  // Without writing or counting a write: kRefused for an unreadable entry
  // (kNotRegularFile) and for a refusal of writing or every use (its fault),
  // one of a missing file's name too; kHeld when a hold keeps writers off
  // (an attempt that it holds off); else kOpened, or kMissing.
  Outcome ProbeSave(const std::string& name) override;
  bool NameCanLapse() const override { return names_lapse_; }
  bool EachName(const NameSink& take) override;  // counted as kListNames
  Outcome ProbeWriters(const std::string& name) override;
  bool FoundNoLocks() const override { return found_no_locks_; }
  // Any name but an empty one, "." and "..", and one that holds a slash, a
  // backslash or NUL.
  bool AllowsName(const std::string& name) const override;
  std::optional<std::string> LeftoverOf(const std::string& name) const override;

 private:
  static constexpr std::string_view kLeftoverEnd = ".save~";

  struct Entry {
    std::string bytes;
    bool unreadable = false;
  };
  struct Holding {
    Against against;
    int attempts;
  };
  struct Refusals {
    bool every_use = false;
    bool writing = false;
    FileFault fault = FileFault::kPermission;
  };

  // The spelling that stands for `name`, as the spelling rule finds it.
  std::optional<std::string> Find(const std::string& name) const;
  // Find, for a call's own look-up: a hidden name is found missing, and
  // uses up one of its hidden calls.
  std::optional<std::string> Look(const std::string& name);
  // Whether a listing or look-up of `spelling` misses it now; uses up one
  // hidden call when it does.
  bool Hidden(const std::string& spelling);
  // Whether another node holds `spelling` off this use now; counts the
  // attempt when it does.
  bool HeldOff(const std::string& spelling, bool writing);
  Refusals RefusalsOf(const std::string& name) const;
  // Outcome of opening `name` in `mode`; the spelling found, when opened.
  // Sets LastFault.
  Outcome Open(const std::string& name, OpenMode mode, std::string& spelling);
  // A refusal's or a hold's outcome, with LastFault set to `fault`.
  template <typename Result>
  Result Fault(Result result, FileFault fault);
  // The write of a save or update, as NextSaveGives has it; counts the open
  // for writing and sets LastFault.
  SaveStatus Write(const std::string& spelling, const std::string& bytes);
  template <typename Result>
  Result Done(Result result);

  std::map<std::string, Entry> entries_;
  std::map<std::string, Holding> holds_;     // by folded name; "" for every file
  std::map<std::string, Refusals> refused_;  // by folded name; "" for every name
  std::map<std::string, int> hidden_;        // by folded name: calls left
  bool listing_refused_ = false;
  bool no_locks_ = false;
  bool found_no_locks_ = false;
  bool names_lapse_ = false;
  FileFault last_fault_ = FileFault::kNone;
  // The spellings whose update runs now, each under its lock.
  std::set<std::string> updating_;
  std::optional<SaveStatus> next_save_;
  std::optional<FileFault> next_fault_;
  std::vector<Received> calls_;
  int writes_ = 0;
  int write_opens_ = 0;
  struct Hook {
    Call call = Call::kTryOpen;
    std::string name;
    std::function<void()> action;
  } after_, during_update_;
};

// The names in the directory, sorted, and the same as a set.
std::vector<std::string> Names(const MemoryFiles& files);
std::set<std::string> FilesIn(const MemoryFiles& files);

}  // namespace juxo::test
