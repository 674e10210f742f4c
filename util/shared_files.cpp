#include "util/shared_files.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "util/text.h"

namespace juxo {

Outcome AcrossLapses(Files& files, Clock& clock, const std::function<Outcome()>& attempt) {
  Outcome outcome = attempt();
  for (int waited = 0;
       outcome == Outcome::kMissing && files.NameCanLapse() && waited < kMostLapseMilliseconds;
       waited += kLapseStepMilliseconds) {
    clock.Nap(kLapseStepMilliseconds);
    outcome = attempt();
  }
  return outcome;
}

Outcome OpenShared(Files& files, Clock& clock, const std::string& name, OpenMode mode,
                   std::int32_t limit_seconds) {
  return OpenShared(clock, limit_seconds, [&] {
    return AcrossLapses(files, clock, [&] { return files.TryOpen(name, mode); });
  });
}

bool DirectoryNames::List(Files& files) {
  names_.clear();
  entries_.clear();
  index_ = HashIndex();
  // Taken as the listing comes, without a copy of it first. A name longer
  // than any offset here can tell (4 GiB of names) cannot be listed.
  bool fits = true;
  const bool listed = files.EachName([&](std::string_view name) {
    if (names_.size() + name.size() > UINT32_MAX) {
      fits = false;
      return;
    }
    entries_.push_back({FoldedNameHash(name), static_cast<std::uint32_t>(names_.size()),
                        static_cast<std::uint32_t>(name.size())});
    names_.append(name);
  });
  if (!listed || !fits) {
    names_.clear();
    entries_.clear();
    return false;
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.folded_hash < b.folded_hash; });
  index_.Build(entries_, HashOf);
  return true;
}

std::string_view DirectoryNames::NameOf(const Entry& entry) const {
  return std::string_view(names_).substr(entry.offset, entry.length);
}

std::optional<std::string> DirectoryNames::Find(const std::string& name) const {
  const auto [first, last] = index_.EqualRange(entries_, HashOf, FoldedNameHash(name));
  if (first == last) return std::nullopt;
  // The names of that hash: the spellings of the name, and any other name
  // that shares its hash, which the spelling rule passes over. Mostly one.
  if (last - first == 1) {
    const std::string_view only = NameOf(entries_[first]);
    return SpellingAmong(std::span(&only, 1), name);
  }
  std::vector<std::string_view> group;
  for (std::size_t entry = first; entry != last; ++entry) group.push_back(NameOf(entries_[entry]));
  return SpellingAmong(group, name);
}

bool FileExists(Files& files, Clock& clock, const std::string& name) {
  return OpenShared(files, clock, name, OpenMode::kReadBinary, kLimitSeconds) == Outcome::kOpened;
}

bool FileExists(Files& files, Clock& clock, const std::string& name, const DirectoryNames& names) {
  // The spelling found is the one that stands there: its look-up needs no
  // further listing.
  std::optional<std::string> spelling = names.Find(name);
  return spelling && FileExists(files, clock, *spelling);
}

std::vector<std::string> TextLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open_line = false;  // bytes read since the last line feed
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c == '\r') continue;  // dropped as if it were not there
    if (c == '\n') {
      // The exchange empties `line` for the next one. "a\r\n\nb" gives "a", "" and "b": the blank
      // line is kept, and "b" is added after the loop.
      lines.push_back(std::exchange(line, {}));
      open_line = false;
    } else {
      line += c;
      open_line = true;
    }
  }
  if (open_line) lines.push_back(line);
  return lines;
}

TextFileContent LoadTextFile(Files& files, Clock& clock, const std::string& name, OpenMode mode) {
  TextFileContent content;
  std::string bytes;
  const Outcome outcome = OpenShared(clock, kLimitSeconds, [&] {
    return AcrossLapses(files, clock,
                        [&] { return files.TryRead(name, mode, kMaxFileBytes, bytes); });
  });
  if (outcome == Outcome::kOpened) {
    content.status = LoadStatus::kLoaded;
    content.lines = TextLines(bytes);
  } else if (outcome == Outcome::kMissing) {
    content.status = LoadStatus::kMissing;
  }
  return content;
}

namespace {

std::string CrLfBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    for (char c : line) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    bytes += "\r\n";
  }
  return bytes;
}

// A file made meanwhile by another copy is changed in its turn; more than
// this many in a row means something else is at work.
constexpr int kMostMadeMeanwhile = 4;

}  // namespace

SaveStatus UpdateTextFile(Files& files, Clock& clock, const std::string& name,
                          const LinesChange& change, const std::string& model, Making making) {
  const bool create_only = making == Making::kCreateOnly;
  bool stands = false;  // a create found a file under the name
  const Files::Update update =
      [&](const std::optional<std::string>& current) -> std::optional<std::string> {
    if (create_only && current) {
      stands = true;
      return std::nullopt;
    }
    std::optional<std::vector<std::string>> lines;
    if (current) lines = TextLines(*current);
    const std::optional<std::vector<std::string>> changed = change(lines);
    if (!changed) return std::nullopt;
    return CrLfBytes(*changed);
  };
  // A create that meets a file, made before the update or during it, ends
  // there; a change goes on to the file that now stands.
  const int rounds = create_only ? 1 : kMostMadeMeanwhile;
  SaveStatus status = SaveStatus::kExists;
  for (int round = 0; round < rounds && status == SaveStatus::kExists; ++round) {
    status = OpenShared(clock, kLimitSeconds,
                        [&] { return files.TryUpdate(name, kMaxFileBytes, update, model); });
    if (stands) return SaveStatus::kExists;
  }
  return status == SaveStatus::kHeld ? SaveStatus::kCantOpen : status;
}

std::string_view FileFaultText(FileFault fault) {
  switch (fault) {
    case FileFault::kNone:
      return "";
    case FileFault::kHeld:
      return "held by another process";
    case FileFault::kPermission:
      return "Permission denied";
    case FileFault::kReadOnlyFileSystem:
      return "Read-only file system";
    case FileFault::kNoSpace:
      return "No space left on device";
    case FileFault::kQuota:
      return "Disk quota exceeded";
    case FileFault::kUntrustedLink:
      return "a symbolic link that is not followed";
    case FileFault::kNotRegularFile:
      return "not a regular file";
    case FileFault::kTooLarge:
      return "too large";
    case FileFault::kInputOutput:
      break;
  }
  return "an input/output error";
}

std::string_view SaveFailureText(SaveStatus status) {
  switch (status) {
    case SaveStatus::kSaved:
      return "";
    case SaveStatus::kHeld:  // held for the whole wait
    case SaveStatus::kCantOpen:
    case SaveStatus::kExists:
      return "Can't open ";
    case SaveStatus::kCantWrite:
    case SaveStatus::kCantSync:
      break;
  }
  return "Can't write ";
}

}  // namespace juxo
