// A game directory in memory behind the Files seam, for the portable tests
// and the fuzzers: what a test puts there is what the code under test finds.
// Names are matched as on every platform (the exact spelling, else the least
// of those that differ only in case). Another node can hold a file against
// readers or writers, for a number of attempts or for ever; a file can be
// refused, or stand there unreadable; every call is recorded; and the status
// of the next save can be given in advance. It is held to the same contract
// as the platforms' files (tests/support/files_contract.h).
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
  enum class Call { kTryOpen, kTryRead, kTrySave, kTryUpdate, kListNames, kProbeWriters };
  struct Received {
    Call call;
    std::string name;               // as asked
    std::optional<OpenMode> mode;   // for kTryOpen and kTryRead
    std::optional<SaveMode> saved;  // for kTrySave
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
  // file that stands there, and every save, one that would create it too.
  // Allow lifts every refusal of the name.
  void Refuse(std::string_view name, Refusal refusal = Refusal::kEveryUse);
  void Allow(std::string_view name);
  // The directory cannot be listed.
  void RefuseListing(bool refused = true) { listing_refused_ = refused; }
  // The next save that gets past holds and refusals gives `status` without
  // writing, or writes and then gives it for kCantSync (the content stands,
  // its flush failed).
  void NextSaveGives(SaveStatus status) { next_save_ = status; }
  // Runs once, right after the first call of kind `call` on `name` (as asked)
  // from now: another process acting between two calls.
  void After(Call call, std::string name, std::function<void()> action);
  // Runs once, inside the next TryUpdate of `name` (as asked) that reads
  // the file or finds it missing, between that and its write, while the
  // update's lock is held: another copy's TryUpdate of the file there gives
  // kHeld, and a Put stands for a writer that takes no lock (the game), whose
  // change the update's write then replaces; a Put of a missing file makes
  // the update kExists.
  void DuringUpdate(std::string name, std::function<void()> action);
  // The directory's file system keeps no locks: updates go on unlocked (no
  // other copy's update is held off) and FoundNoLocks says so after each
  // TryUpdate and ProbeWriters.
  void KeepNoLocks(bool none = true) { no_locks_ = none; }

  const std::vector<Received>& Calls() const { return calls_; }
  // How many times a file's content was written, by any save or update.
  int Writes() const { return writes_; }
  int Count(Call call) const;

  // The name a save of `name` leaves behind when it is interrupted, in this
  // directory's form; LeftoverOf gives `name` back for it.
  static std::string LeftoverName(const std::string& name) {
    return name + std::string(kLeftoverEnd);
  }

  Outcome TryOpen(const std::string& name, OpenMode mode) override;
  Outcome TryRead(const std::string& name, OpenMode mode, std::size_t max_bytes,
                  std::string& bytes) override;
  SaveStatus TrySave(const std::string& name, const std::string& bytes, SaveMode mode) override;
  SaveStatus TryUpdate(const std::string& name, std::size_t max_bytes, const Update& update,
                       const std::string& model) override;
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
  };

  // The spelling that stands for `name`, as the spelling rule finds it.
  std::optional<std::string> Find(const std::string& name) const;
  // Whether another node holds `spelling` off this use now; counts the
  // attempt when it does.
  bool HeldOff(const std::string& spelling, bool writing);
  Refusals RefusalsOf(const std::string& name) const;
  // Outcome of opening `name` in `mode`; the spelling found, when opened.
  Outcome Open(const std::string& name, OpenMode mode, std::string& spelling);
  // The write of a save or update, as NextSaveGives has it.
  SaveStatus Write(const std::string& spelling, const std::string& bytes);
  template <typename Result>
  Result Done(Result result);

  std::map<std::string, Entry> entries_;
  std::map<std::string, Holding> holds_;     // by folded name; "" for every file
  std::map<std::string, Refusals> refused_;  // by folded name; "" for every name
  bool listing_refused_ = false;
  bool no_locks_ = false;
  bool found_no_locks_ = false;
  // The spellings whose update runs now, each under its lock.
  std::set<std::string> updating_;
  std::optional<SaveStatus> next_save_;
  std::vector<Received> calls_;
  int writes_ = 0;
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
