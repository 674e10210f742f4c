// Loading and saving the configuration files that other nodes may hold at
// the same moment, on any platform's Files. OpenShared is the one rule of
// waiting: a file held by another process is tried again for a bounded
// number of seconds; any other outcome ends the wait at once.
//
// Every function here that waits (all but DirectoryNames and TextLines)
// throws Interrupted when the clock's nap does, the program being told to
// end. A nap only follows an attempt that found the file held, which did
// nothing, so the load or save that is cut short has read or changed
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/clock.h"
#include "util/files.h"
#include "util/hash_index.h"

namespace juxo {

// Files larger than this are no configuration files: they count as
// unreadable and are never saved over.
inline constexpr std::size_t kMaxFileBytes = 1048576;

// Every configuration file is waited for this long.
inline constexpr std::int32_t kLimitSeconds = 20;

namespace shared_files_detail {
// The sleep between tries, so that the wait leaves the processor to the node
// that holds the file.
inline constexpr int kNapMilliseconds = 25;
inline bool IsHeld(Outcome outcome) {
  return outcome == Outcome::kHeld;
}
inline bool IsHeld(SaveStatus status) {
  return status == SaveStatus::kHeld;
}
}  // namespace shared_files_detail

// Makes `attempt` until it gives anything but "held", for more than
// `limit_seconds` and at most one second longer (counted in the whole
// seconds of the steady clock, so that setting the calendar neither ends
// the wait nor stretches it, and the bound wraps as a signed 32-bit number
// does), napping between tries. Gives the last outcome: still held when the
// bound passed. Throws Interrupted when a nap does, and passes on what
// `attempt` throws.
template <typename Attempt>
auto OpenShared(Clock& clock, std::int32_t limit_seconds, Attempt attempt) -> decltype(attempt()) {
  const auto seconds = [&clock] { return static_cast<std::int32_t>(clock.Milliseconds() / 1000); };
  const auto start = seconds();
  const auto deadline = static_cast<std::int32_t>(static_cast<std::uint32_t>(start) +
                                                  static_cast<std::uint32_t>(limit_seconds));
  for (;;) {
    auto outcome = attempt();
    if (!shared_files_detail::IsHeld(outcome)) return outcome;
    if (seconds() > deadline) return outcome;
    clock.Nap(shared_files_detail::kNapMilliseconds);
  }
}

// OpenShared of opening `name` in `mode`. Throws Interrupted as it does.
Outcome OpenShared(Files& files, Clock& clock, const std::string& name, OpenMode mode,
                   std::int32_t limit_seconds);

// The names of the game directory, listed once for many look-ups in a row
// (counting the node files), so that each look-up costs no listing.
class DirectoryNames {
 public:
  // False when the directory cannot be listed.
  bool List(Files& files);
  // The spelling that stands in the directory for `name`, by the spelling
  // rule (SpellingAmong, util/text.h); none when absent.
  std::optional<std::string> Find(const std::string& name) const;

 private:
  // A name of the listing: where it stands in `names_`, and the hash of its
  // case-folded form, by which `entries_` is sorted once listed. Two flat
  // arrays, not a map of strings: a board of 30,000 node files is listed
  // and looked up in at every count, and with a node and a string apiece
  // the count took a fifth longer.
  struct Entry {
    std::uint64_t folded_hash;
    std::uint32_t offset;
    std::uint32_t length;
  };
  static std::uint64_t HashOf(const Entry& entry) { return entry.folded_hash; }
  std::string_view NameOf(const Entry& entry) const;

  std::string names_;  // every name, one after another
  std::vector<Entry> entries_;
  HashIndex index_;  // of entries_
};

// True when the file can be opened for reading under OpenShared's rule with
// the limit of 20 seconds: a file held against readers all that time takes
// the whole wait and counts as missing. With `names`, its spelling is taken
// from that listing.
bool FileExists(Files& files, Clock& clock, const std::string& name);
bool FileExists(Files& files, Clock& clock, const std::string& name, const DirectoryNames& names);

// A whole text file split into lines as DOS text mode reads it: carriage
// returns dropped, a Ctrl-Z ends the file, lines split at line feeds (a last
// line without one counts; a final line feed does not start another line).
// Lines are kept whole.
std::vector<std::string> TextLines(const std::string& bytes);

enum class LoadStatus {
  kLoaded,   // lines hold the file
  kMissing,  // no such file, in any spelling: a save creates it
  kFailed,   // it exists, or might, but could not be opened or read
};

struct TextFileContent {
  LoadStatus status = LoadStatus::kFailed;
  std::vector<std::string> lines;
};

// Reads the file under OpenShared's rule with the limit of 20 seconds.
TextFileContent LoadTextFile(Files& files, Clock& clock, const std::string& name, OpenMode mode);

// How a failed save is told, before the file's name: "Can't open " when
// the file could not be opened or a new one has appeared meanwhile, "Can't
// write " when the lines may not all have reached the disk; empty for kSaved.
std::string_view SaveFailureText(SaveStatus status);

// What a change makes of a text file's lines: `current` holds them as the
// file stands at the change, or none when it is missing; the result is the
// lines to write, or none to leave the file as it stands.
using LinesChange = std::function<std::optional<std::vector<std::string>>(
    const std::optional<std::vector<std::string>>& current)>;

// Whether a save whose lines would not change writes the file all the same,
// as the screens do, or leaves it as it stands, as the commands do.
enum class Unchanged { kWrite, kLeave };

// What an update may do where the file was missing when it was last read.
enum class Making {
  // Change the file as it stands: one that has appeared meanwhile is
  // changed in its turn (JUXO.KEY, whose lines a save assigns).
  kChangeWhatStands,
  // Create it, and nothing else: where a file of that name stands by the
  // time of the update, in any spelling, nothing is written and the result
  // is kExists. A node made as a copy of node 1 is never written over a
  // file that another copy, the game or a hand made meanwhile.
  kCreateOnly,
};

// Changes a text file through the platform's update (Files::TryUpdate):
// read, change and write as one, no other copy of the program in between,
// under OpenShared's rule with the limit of 20 seconds (held all that time:
// kCantOpen, with the files' LastFault kHeld). Each line is written with CR
// LF after it. A file missing at the read is created, as a copy of `model`
// when one is named; where one has appeared meanwhile, `making` says what
// happens. `change` may be called more than once, each time on the file as
// it then stands.
SaveStatus UpdateTextFile(Files& files, Clock& clock, const std::string& name,
                          const LinesChange& change, const std::string& model = {},
                          Making making = Making::kChangeWhatStands);

// How long a name that can lapse (Files::NameCanLapse) is looked for again
// before it counts as missing, and the step between looks.
inline constexpr int kMostLapseMilliseconds = 100;
inline constexpr int kLapseStepMilliseconds = 25;

// `attempt` once, and where it gives kMissing on files whose names can
// lapse, again every 25 ms for up to 100 ms while it does. Throws
// Interrupted when a nap does.
Outcome AcrossLapses(Files& files, Clock& clock, const std::function<Outcome()>& attempt);

}  // namespace juxo
