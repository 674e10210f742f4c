/*
 * Keeps a game directory in memory and answers the Files calls from it, with the failures a test
 * has set up beforehand. A call notes itself in calls_, looks up the stored spelling of its name
 * in entries_, then weighs unreadable entries, refusals and holds before it touches any bytes.
 * Refusals, holds and hides are kept under the case-folded name, and counted ones are used up by
 * the calls that meet them, so the order of checks decides which setting a call spends. A failed
 * step leaves its reason in last_fault_ through Fault, and Done runs the action that After left
 * for the call. MemoryDirectory wraps one such store in the hooks that the contract suite drives.
 */
#include "support/memory_files.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "support/contract_directory.h"
#include "util/text.h"

namespace juxo::test {

// Stores under the spelling as given, with no folding, and replaces an unreadable entry by a
// readable one. It bypasses refusals, holds and the call record, as another program's write would.
void MemoryFiles::Put(std::string_view name, std::string_view bytes) {
  entries_[std::string(name)] = Entry{std::string(bytes), false};
}

// Gives an empty string for a missing name as well as for an empty or unreadable entry; Has and
// IsUnreadable tell these apart.
std::string MemoryFiles::Get(std::string_view name) const {
  auto found = entries_.find(std::string(name));
  return found == entries_.end() ? std::string() : found->second.bytes;
}

bool MemoryFiles::Has(std::string_view name) const {
  return entries_.count(std::string(name)) != 0;
}

void MemoryFiles::Remove(std::string_view name) {
  entries_.erase(std::string(name));
}

void MemoryFiles::PutUnreadable(std::string_view name) {
  entries_[std::string(name)] = Entry{{}, true};
}

bool MemoryFiles::IsUnreadable(std::string_view name) const {
  auto found = entries_.find(std::string(name));
  return found != entries_.end() && found->second.unreadable;
}

std::vector<std::string> MemoryFiles::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries_) names.push_back(name);
  return names;  // a std::map's order: sorted
}

// A positive count is the number of attempts that are held off, and a negative one never runs out,
// since HeldOff counts down only positive ones. With 2, two attempts meet the hold and the third
// gets through. Zero lifts the hold, and a new hold on the same name replaces the old one.
void MemoryFiles::Hold(std::string_view name, Against against, int attempts) {
  const std::string key = FoldCase(name);
  if (attempts == 0) {
    holds_.erase(key);
  } else {
    holds_[key] = Holding{against, attempts};
  }
}

// Refusals of one name add up: refusing writing and then every use leaves both set, with the fault
// given last standing for both. Allow clears them together.
void MemoryFiles::Refuse(std::string_view name, Refusal refusal, FileFault fault) {
  Refusals& refusals = refused_[FoldCase(name)];
  (refusal == Refusal::kWriting ? refusals.writing : refusals.every_use) = true;
  refusals.fault = fault;
}

// Waits for the next Write, not the next call: an update that is refused, held or declined before
// it writes leaves this in place for a later one.
void MemoryFiles::NextSaveGives(SaveStatus status, std::optional<FileFault> fault) {
  next_save_ = status;
  next_fault_ = fault;
}

// Counts lookups that would have found the file, listings included. With 1 and no other obstacle,
// a TryUpdate misses the file, asks for new content, then finds the file through Find and answers
// kExists.
void MemoryFiles::HideOnce(std::string_view name, int calls) {
  if (calls <= 0) {
    hidden_.erase(FoldCase(name));
  } else {
    hidden_[FoldCase(name)] = calls;
  }
}

// Lifts only what was refused under this name; a refusal of every name still applies to it.
void MemoryFiles::Allow(std::string_view name) {
  refused_.erase(FoldCase(name));
}

// Holds one action at a time, so a second After replaces the first. The name must match the call's
// argument exactly, case included; a listing is recorded with an empty name.
void MemoryFiles::After(Call call, std::string name, std::function<void()> action) {
  after_ = {call, std::move(name), std::move(action)};
}

int MemoryFiles::Count(Call call) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [&](const Received& r) { return r.call == call; }));
}

// The spelling rule, the one that every Files applies.
std::optional<std::string> MemoryFiles::Find(const std::string& name) const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.first);
  return SpellingAmong(names, name);
}

// Find as a call sees it. It is not const because a successful find may spend one of the calls
// that HideOnce set; a name that is not there spends none.
std::optional<std::string> MemoryFiles::Look(const std::string& name) {
  std::optional<std::string> found = Find(name);
  if (found && Hidden(*found)) return std::nullopt;
  return found;
}

bool MemoryFiles::Hidden(const std::string& spelling) {
  auto hidden = hidden_.find(FoldCase(spelling));
  if (hidden == hidden_.end()) return false;
  // The count is at least 1 here, since HideOnce stores no other, so it reaches zero exactly and
  // the entry goes with its last use.
  if (--hidden->second == 0) hidden_.erase(hidden);
  return true;
}

// Looks at the name's own hold first, then at the one for every name, and stops at the first that
// applies, so an attempt spends at most one count.
bool MemoryFiles::HeldOff(const std::string& spelling, bool writing) {
  for (const std::string& key : {FoldCase(spelling), std::string()}) {
    auto hold = holds_.find(key);
    if (hold == holds_.end()) continue;
    // A reader passes a hold against writers without spending any of its attempts.
    if (hold->second.against == Against::kWriters && !writing) continue;
    if (hold->second.attempts > 0 && --hold->second.attempts == 0) holds_.erase(hold);
    return true;
  }
  return false;
}

// Joins the name's own refusals with those of every name. If the name refuses writing with
// kPermission and every name refuses all use with kNoSpace, both flags are set and the fault is
// kPermission.
MemoryFiles::Refusals MemoryFiles::RefusalsOf(const std::string& name) const {
  Refusals refusals;
  bool named = false;
  for (const std::string& key : {FoldCase(name), std::string()}) {
    auto found = refused_.find(key);
    if (found == refused_.end()) continue;
    // The name's own fault before that of a refusal of every name.
    if (!named) refusals.fault = found->second.fault;
    named = true;
    refusals.every_use = refusals.every_use || found->second.every_use;
    refusals.writing = refusals.writing || found->second.writing;
  }
  return refusals;
}

// Records the reason and passes the result on, so that a return can do both at once. The callers
// reset last_fault_ to kNone first, so success does not show an earlier reason.
template <typename Result>
Result MemoryFiles::Fault(Result result, FileFault fault) {
  last_fault_ = fault;
  return result;
}

// The checks that TryOpen and TryRead share. It sets `spelling` only when it answers kOpened, and
// the caller may index entries_ with it only then.
Outcome MemoryFiles::Open(const std::string& name, OpenMode mode, std::string& spelling) {
  last_fault_ = FileFault::kNone;
  const std::optional<std::string> found = Look(name);
  if (!found) return Outcome::kMissing;
  if (entries_[*found].unreadable) return Fault(Outcome::kRefused, FileFault::kNotRegularFile);
  const Refusals refusals = RefusalsOf(*found);
  bool writing = mode == OpenMode::kWriteText || mode == OpenMode::kReadAppendText;
  if (refusals.every_use || (refusals.writing && mode == OpenMode::kWriteText)) {
    return Fault(Outcome::kRefused, refusals.fault);
  }
  if (refusals.writing) writing = false;  // "a+t" falls back to reading alone
  // Asked after the fallback above, so an append open that became a plain read passes a hold
  // against writers and is not counted in write_opens_.
  if (HeldOff(*found, writing)) return Fault(Outcome::kHeld, FileFault::kHeld);
  if (writing) ++write_opens_;
  spelling = *found;
  return Outcome::kOpened;
}

// Expects the caller's own record to be last in calls_. The result is already settled, so what the
// action changes shows only in later calls.
template <typename Result>
Result MemoryFiles::Done(Result result) {
  if (after_.action && calls_.back().call == after_.call && calls_.back().name == after_.name) {
    // The slot is emptied before the action runs, so the action may make the same call again, or
    // set a new After, without running itself twice.
    std::exchange(after_.action, nullptr)();
  }
  return result;
}

Outcome MemoryFiles::TryOpen(const std::string& name, OpenMode mode) {
  calls_.push_back({Call::kTryOpen, name, mode});
  std::string spelling;
  return Done(Open(name, mode, spelling));
}

Outcome MemoryFiles::TryRead(const std::string& name, OpenMode mode, std::size_t max_bytes,
                             std::string& bytes) {
  calls_.push_back({Call::kTryRead, name, mode});
  std::string spelling;
  Outcome outcome = Open(name, mode, spelling);
  if (outcome == Outcome::kOpened) {
    const std::string& content = entries_[spelling].bytes;
    // The limit is inclusive: with max_bytes 3, three bytes are read and four are refused. On any
    // failure `bytes` keeps what the caller had in it.
    if (content.size() > max_bytes) {
      outcome = Fault(Outcome::kRefused, FileFault::kTooLarge);
    } else {
      bytes = content;
    }
  }
  return Done(outcome);
}

// The action runs once, between the first look at the file and the write, where another program's
// change could fall.
void MemoryFiles::DuringUpdate(std::string name, std::function<void()> action) {
  during_update_ = {Call::kTryUpdate, std::move(name), std::move(action)};
}

// May call `update` twice for one save: first on the bytes as read, only to learn whether there is
// a change, then on the bytes under the lock, whose result is written. If the file holds "1", a
// DuringUpdate action makes it "2" and `update` appends "!", the file ends as "2!". An `update`
// that returns nothing ends the call with kSaved and no write.
SaveStatus MemoryFiles::TryUpdate(const std::string& name, std::size_t max_bytes,
                                  const Update& update, const std::string& model) {
  (void)model;  // memory keeps no owners
  calls_.push_back({Call::kTryUpdate, name, std::nullopt});
  found_no_locks_ = no_locks_;
  last_fault_ = FileFault::kNone;
  // The update's own call, which those made from `update` or a hook come
  // after.
  auto finish = [&](SaveStatus status) {
    if (after_.action && after_.call == Call::kTryUpdate && after_.name == name) {
      std::exchange(after_.action, nullptr)();
    }
    return status;
  };
  auto during = [&] {
    if (during_update_.action && during_update_.name == name) {
      std::exchange(during_update_.action, nullptr)();
    }
  };
  const Refusals refusals = RefusalsOf(name);
  const std::optional<std::string> found = Look(name);
  if (!found) {
    const std::optional<std::string> made = update(std::nullopt);
    if (!made) return finish(SaveStatus::kSaved);
    if (refusals.every_use || refusals.writing) {
      return finish(Fault(SaveStatus::kCantOpen, refusals.fault));
    }
    during();
    // Uses Find, not Look, so that a file hidden from the first lookup, or made by the action just
    // run, is seen and not overwritten.
    if (Find(name)) return finish(SaveStatus::kExists);
    return finish(Write(name, *made));
  }
  const std::string spelling = *found;
  if (entries_[spelling].unreadable) {
    return finish(Fault(SaveStatus::kCantOpen, FileFault::kNotRegularFile));
  }
  if (refusals.every_use) return finish(Fault(SaveStatus::kCantOpen, refusals.fault));
  // The first read is a reader's: only a hold against readers keeps it off.
  if (HeldOff(spelling, false)) return finish(Fault(SaveStatus::kHeld, FileFault::kHeld));
  if (entries_[spelling].bytes.size() > max_bytes) {
    return finish(Fault(SaveStatus::kCantOpen, FileFault::kTooLarge));
  }
  // A refusal of writing alone is not met until here, so an update that wants no change succeeds
  // on a file that cannot be written.
  if (!update(entries_[spelling].bytes)) return finish(SaveStatus::kSaved);
  // It changes the file: now it opens it for writing, and meets what keeps
  // writers off.
  if (refusals.writing) return finish(Fault(SaveStatus::kCantOpen, refusals.fault));
  // A hold against writers let the first check pass uncounted, so it spends its attempt here.
  if (HeldOff(spelling, true)) return finish(Fault(SaveStatus::kHeld, FileFault::kHeld));
  // Another copy's update: held, as the lock holds it off.
  if (!no_locks_ && updating_.count(FoldCase(spelling)) != 0) {
    return finish(Fault(SaveStatus::kHeld, FileFault::kHeld));
  }
  updating_.insert(FoldCase(spelling));
  // Takes the name out of updating_ on every way out below, so that an early return does not leave
  // the file held.
  struct Unlock {
    std::set<std::string>& updating;
    std::string key;
    ~Unlock() { updating.erase(key); }
  } unlock{updating_, FoldCase(spelling)};
  during();
  // Read again under the lock, as the file then stands: what a writer that
  // takes no lock changed since the first read is kept.
  const std::optional<std::string> now = Find(name);
  // The file went away after the first read: `update` is asked again as for a new file, and its
  // content is made under the name the caller gave.
  if (!now) {
    const std::optional<std::string> made = update(std::nullopt);
    if (!made) return finish(SaveStatus::kSaved);
    return finish(Write(name, *made));
  }
  if (entries_[*now].unreadable) {
    return finish(Fault(SaveStatus::kCantOpen, FileFault::kNotRegularFile));
  }
  if (entries_[*now].bytes.size() > max_bytes) {
    return finish(Fault(SaveStatus::kCantOpen, FileFault::kTooLarge));
  }
  const std::optional<std::string> changed = update(entries_[*now].bytes);
  if (!changed) return finish(SaveStatus::kSaved);
  return finish(Write(*now, *changed));
}

// The one place where an update stores bytes. It spends what NextSaveGives set, status and fault
// together, and counts as an open for writing even when the status it gives is a failure.
SaveStatus MemoryFiles::Write(const std::string& spelling, const std::string& bytes) {
  const SaveStatus status = std::exchange(next_save_, std::nullopt).value_or(SaveStatus::kSaved);
  const std::optional<FileFault> given = std::exchange(next_fault_, std::nullopt);
  ++write_opens_;
  switch (status) {
    case SaveStatus::kCantWrite:
    case SaveStatus::kCantSync:
      last_fault_ = given.value_or(FileFault::kNoSpace);
      break;
    case SaveStatus::kCantOpen:
      last_fault_ = given.value_or(FileFault::kPermission);
      break;
    case SaveStatus::kHeld:
      last_fault_ = given.value_or(FileFault::kHeld);
      break;
    case SaveStatus::kSaved:
    case SaveStatus::kExists:
      last_fault_ = given.value_or(FileFault::kNone);
      break;
  }
  // After kCantSync the new bytes are in place although the save reports failure; the other
  // failures leave the entry as it was.
  if (status == SaveStatus::kSaved || status == SaveStatus::kCantSync) {
    entries_[spelling] = Entry{bytes, false};
    ++writes_;
  }
  return status;
}

bool MemoryFiles::EachName(const NameSink& take) {
  calls_.push_back({Call::kListNames, {}, std::nullopt});
  if (listing_refused_) return Done(false);
  // Walks a copy of the names, so `take` may add or remove files without upsetting the loop. A
  // hidden name is left out and spends one of its calls.
  for (const std::string& name : Names()) {
    if (!Hidden(name)) take(name);
  }
  return Done(true);
}

// Asks only whether a writer would be held off: a refusal of writing alone does not count here, as
// it does in ProbeSave. It spends an attempt of a counted hold, as a real writer would.
Outcome MemoryFiles::ProbeWriters(const std::string& name) {
  calls_.push_back({Call::kProbeWriters, name, std::nullopt});
  found_no_locks_ = no_locks_;
  last_fault_ = FileFault::kNone;
  const std::optional<std::string> found = Look(name);
  if (!found) return Done(Outcome::kMissing);
  if (entries_[*found].unreadable) {
    return Done(Fault(Outcome::kRefused, FileFault::kNotRegularFile));
  }
  const Refusals refusals = RefusalsOf(*found);
  if (refusals.every_use) return Done(Fault(Outcome::kRefused, refusals.fault));
  if (HeldOff(*found, true)) return Done(Fault(Outcome::kHeld, FileFault::kHeld));
  return Done(Outcome::kOpened);
}

Outcome MemoryFiles::ProbeSave(const std::string& name) {
  calls_.push_back({Call::kProbeSave, name, std::nullopt});
  last_fault_ = FileFault::kNone;
  const std::optional<std::string> found = Look(name);
  // A refusal of the name covers making the file too.
  const Refusals refusals = RefusalsOf(found.value_or(name));
  if (found && entries_[*found].unreadable) {
    return Done(Fault(Outcome::kRefused, FileFault::kNotRegularFile));
  }
  if (refusals.every_use || refusals.writing) {
    return Done(Fault(Outcome::kRefused, refusals.fault));
  }
  if (!found) return Done(Outcome::kMissing);
  if (HeldOff(*found, true)) return Done(Fault(Outcome::kHeld, FileFault::kHeld));
  return Done(Outcome::kOpened);
}

bool MemoryFiles::AllowsName(const std::string& name) const {
  // The length 3 keeps the NUL in the set of barred characters; without it the string would end
  // before the NUL.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::optional<std::string> MemoryFiles::LeftoverOf(const std::string& name) const {
  // The name must be longer than the ending, so the ending by itself is not the leftover of an
  // empty name.
  if (name.size() <= kLeftoverEnd.size() || !name.ends_with(kLeftoverEnd)) return std::nullopt;
  return name.substr(0, name.size() - kLeftoverEnd.size());
}

std::vector<std::string> Names(const MemoryFiles& files) {
  return files.Names();
}

std::set<std::string> FilesIn(const MemoryFiles& files) {
  const std::vector<std::string> names = files.Names();
  return {names.begin(), names.end()};
}

namespace {

class MemoryDirectory : public ContractDirectory {
 public:
  Files& files() override { return files_; }
  void Put(const std::string& name, const std::string& bytes) override { files_.Put(name, bytes); }
  std::string Get(const std::string& name) override { return files_.Get(name); }
  std::shared_ptr<void> Hold(const std::string& name, HeldAgainst held, int attempts) override {
    // Holding against readers and writers maps to kReaders, because HeldOff lets nobody past such
    // a hold.
    const auto against = held == HeldAgainst::kWriters ? MemoryFiles::Against::kWriters
                                                       : MemoryFiles::Against::kReaders;
    files_.Hold(name, against, attempts < 0 ? -1 : attempts);
    // The pointer owns nothing: its deleter lifts the hold when the last copy goes. It must
    // therefore go before this directory does, and it lifts whatever hold the name has by then.
    return std::shared_ptr<void>(&files_, [name, against](void* files) {
      static_cast<MemoryFiles*>(files)->Hold(name, against, 0);
    });
  }
  void MakeUnreadable(const std::string& name) override { files_.PutUnreadable(name); }
  // Its leftover stands for what a kill leaves: memory holds no process.
  std::string CutShortSave(const std::string& name, const std::string& bytes) override {
    const std::string leftover = MemoryFiles::LeftoverName(name);
    files_.Put(leftover, bytes);
    return leftover;
  }
  // The same files: their updates hold each other off as two copies' do.
  Files* OtherCopy() override { return &files_; }

 private:
  MemoryFiles files_;
};

}  // namespace

// Each call of the maker gives a new, empty store, so tests share no files.
FilesPlatform MemoryPlatform() {
  return {"Memory", [] { return std::make_unique<MemoryDirectory>(); }};
}

}  // namespace juxo::test
