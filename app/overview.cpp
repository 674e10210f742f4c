// Reading the game directory once, the list of its settings, and the two
// commands around them.
#include "app/overview.h"

#include <algorithm>
#include <array>

#include "config/global_settings.h"
#include "config/node_config.h"
#include "node/node_menu.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {
namespace {

// The file that the program forms as `formed`, in the spelling that the
// spelling rule finds (SpellingAmong) among `spellings`, the names that
// stand in the directory for it, sorted; not read yet. False when there are
// none.
bool Spell(ReadFile& file, const std::string& formed, const std::vector<std::string>& spellings) {
  file.name = formed;
  if (spellings.empty()) return false;
  file.name = SpellingAmong(spellings, formed).value_or(formed);
  for (const std::string& name : spellings) {
    if (name != file.name) file.unused.push_back(name);
  }
  return true;
}

// One attempt at reading the file that Spell found.
void ReadOnce(Files& files, ReadFile& file) {
  std::string bytes;
  file.outcome = files.TryRead(file.name, OpenMode::kReadText, kMaxFileBytes, bytes);
  if (file.outcome != Outcome::kOpened) return;
  file.lines = TextLines(bytes);
  file.held_against_writers = files.ProbeWriters(file.name) == Outcome::kHeld;
  file.no_locks = files.FoundNoLocks();
}

// A temporary file of a save of JUXO.KEY or a node file, in any case: the
// only files this program saves. Another program's temporary files, of
// other names, are none of its business.
bool IsLeftoverOfOurs(const Files& files, const std::string& name) {
  const std::optional<std::string> saved = files.LeftoverOf(name);
  return saved && (FoldCase(*saved) == FoldCase(kGlobalSettingsFile) || NodeOfName(*saved));
}

// The marks behind a heading, in parentheses.
std::vector<std::string> StateMarks(const ReadFile& file) {
  switch (file.outcome) {
    case Outcome::kOpened:
      return {};
    case Outcome::kHeld:
      return {"held by another process"};
    case Outcome::kRefused:
      return {"unreadable"};
    case Outcome::kMissing:
      break;
  }
  return {"missing"};
}

void Heading(OutputText& out, const std::string& title, const ReadFile& file,
             const std::vector<std::string>& marks) {
  out.Own(title).Own("  ").Name(file.name);
  if (!marks.empty() || !file.unused.empty()) {
    out.Own("  (");
    const char* separator = "";
    for (const std::string& mark : marks) {
      out.Own(separator).Own(mark);
      separator = "; ";
    }
    for (const std::string& name : file.unused) {
      out.Own(separator).Own("also ").Name(name).Own(", not used");
      separator = "; ";
    }
    out.Own(")");
  }
  out.Own("\n");
}

void Setting(OutputText& out, std::string_view label, std::string_view value) {
  out.Own("  ").Own(label).Own(": ").Data(value).Own("\n");
}

void ListGlobalSettings(OutputText& out, const ReadFile& key) {
  std::vector<std::string> marks = StateMarks(key);
  if (key.outcome == Outcome::kMissing) marks = {"missing: the defaults"};
  Heading(out, "Global settings", key, marks);
  if (key.outcome != Outcome::kOpened && key.outcome != Outcome::kMissing) return;
  const GlobalSettings settings = key.outcome == Outcome::kOpened
                                      ? GlobalSettingsFromLines(key.lines)
                                      : DefaultGlobalSettings();
  // As the main menu shows them.
  Setting(out, "Plays per day     ", Decimal(settings.PlaysPerDay));
  Setting(out, "Multinode support ", MultinodeOn(settings) ? "ON" : "OFF");
}

void ListNode(OutputText& out, const NodeFile& node, bool after_gap) {
  std::vector<std::string> marks = StateMarks(node.file);
  if (after_gap) marks.insert(marks.begin(), "after a gap");
  Heading(out, "Node " + Decimal(node.node), node.file, marks);
  if (node.file.outcome != Outcome::kOpened) return;
  for (const MenuSetting& setting : NodeMenuSettings(NodeConfigFromLines(node.file.lines))) {
    Setting(out, setting.label, setting.value);
  }
}

std::string GapLegend(int consecutive) {
  const std::string wrap =
      consecutive > 0 ? "wraps to node " + Decimal(consecutive) : "goes to node 0";
  return "After a gap: [ from node 1 " + wrap +
         " and never reaches these nodes; ] reaches them only by creating the missing "
         "nodes' files from node 1. Choose (1) in the node setup menu and type the node's "
         "number to edit one.\n";
}

}  // namespace

std::optional<int> NodeOfName(std::string_view name) {
  const std::string folded = FoldCase(name);
  if (folded.size() < 8 || !folded.starts_with("juxo") || !folded.ends_with(".cfg")) {
    return std::nullopt;
  }
  const std::string_view number = std::string_view(folded).substr(4, folded.size() - 8);
  const bool canonical =
      !number.empty() && number.size() <= 5 && number.front() != '0' &&
      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!canonical) return 0;
  const int node = std::stoi(std::string(number));
  return node <= kLastNode ? node : 0;
}

namespace {

// The positions of the letters of JUXO<n>.CFG: the four before the number
// and, from the end, the three after it; the first letter has the highest
// bit. A bit is set for a small letter: since 'A' to 'Z' come before 'a' to
// 'z', the spellings of one name are in byte order when their bits are.
constexpr int kCaseBits = 7;
constexpr std::array<std::size_t, 4> kLettersBefore{0, 1, 2, 3};
constexpr std::array<std::size_t, 3> kLettersFromEnd{3, 2, 1};

std::uint32_t CaseBits(std::string_view name) {
  std::uint32_t bits = 0;
  auto put = [&](char c) { bits = bits << 1 | (c >= 'a' && c <= 'z' ? 1u : 0u); };
  for (const std::size_t at : kLettersBefore) put(name[at]);
  for (const std::size_t back : kLettersFromEnd) put(name[name.size() - back]);
  return bits;
}

// JUXO<node>.CFG in the case that `bits` give.
std::string Spelled(int node, std::uint32_t bits) {
  std::string name = MakeNodeFileName(static_cast<std::int16_t>(node));
  int bit = kCaseBits;
  auto put = [&](char& c) {
    if ((bits >> --bit & 1u) != 0) c = static_cast<char>(c - 'A' + 'a');
  };
  for (const std::size_t at : kLettersBefore) put(name[at]);
  for (const std::size_t back : kLettersFromEnd) put(name[name.size() - back]);
  return name;
}

int NodeOf(std::uint32_t spelling) {
  return static_cast<int>(spelling >> kCaseBits);
}

}  // namespace

void NodeNames::Add(int node, std::string_view name) {
  spellings_.push_back(static_cast<std::uint32_t>(node) << kCaseBits | CaseBits(name));
}

void NodeNames::Seal() {
  std::sort(spellings_.begin(), spellings_.end());
  nodes_ = 0;
  for (std::size_t i = 0; i < spellings_.size(); ++i) {
    if (i == 0 || NodeOf(spellings_[i]) != NodeOf(spellings_[i - 1])) ++nodes_;
  }
}

int NodeNames::Consecutive() const {
  int consecutive = 0;
  for (const std::uint32_t spelling : spellings_) {
    const int node = NodeOf(spelling);
    if (node == consecutive) continue;  // another spelling of the last one
    if (node != consecutive + 1) break;
    consecutive = node;
  }
  return consecutive;
}

bool NodeNames::Each(const std::function<bool(NodeFile&)>& take) const {
  std::vector<std::string> spellings;
  for (std::size_t first = 0; first < spellings_.size();) {
    const int node = NodeOf(spellings_[first]);
    spellings.clear();
    std::size_t end = first;
    for (; end < spellings_.size() && NodeOf(spellings_[end]) == node; ++end) {
      spellings.push_back(Spelled(node, spellings_[end] & ((1u << kCaseBits) - 1)));
    }
    first = end;
    NodeFile file{node, {}};
    Spell(file.file, MakeNodeFileName(static_cast<std::int16_t>(node)), spellings);
    if (!take(file)) return false;
  }
  return true;
}

void ReadNodeFile(Files& files, NodeFile& node) {
  ReadOnce(files, node.file);
}

std::optional<DirectoryScan> ScanGameDirectory(Files& files) {
  DirectoryScan directory;
  // Of the names, only these are kept: a few strings, and 4 bytes for each
  // name of a node's file.
  std::vector<std::string> key_spellings;
  const std::string key = FoldCase(kGlobalSettingsFile);
  const bool listed = files.EachName([&](std::string_view name) {
    if (IsLeftoverOfOurs(files, std::string(name))) directory.leftovers.emplace_back(name);
    if (const std::optional<int> node = NodeOfName(name)) {
      if (*node == 0) {
        directory.other_node_files.emplace_back(name);
      } else {
        directory.nodes.Add(*node, name);
      }
    } else if (name.size() == key.size() && FoldCase(name) == key) {
      key_spellings.emplace_back(name);
    }
  });
  if (!listed) return std::nullopt;
  std::sort(key_spellings.begin(), key_spellings.end());
  if (Spell(directory.key, kGlobalSettingsFile, key_spellings)) ReadOnce(files, directory.key);
  std::sort(directory.leftovers.begin(), directory.leftovers.end());
  std::sort(directory.other_node_files.begin(), directory.other_node_files.end());
  directory.nodes.Seal();
  directory.consecutive = directory.nodes.Consecutive();
  return directory;
}

namespace {

// The list of a directory of `node_count` node files, which `walk` gives,
// each node's part handed to `put` as soon as it is made. False once `put`
// is.
bool ListEach(const DirectoryParts& directory, std::size_t node_count, const NodeWalk& walk,
              Charset charset, const OutputSink& put) {
  OutputText out(charset);
  ListGlobalSettings(out, directory.key);
  bool gap = false;
  const bool written = walk([&](const NodeFile& node) {
    const bool after_gap = node.node > directory.consecutive;
    gap = gap || after_gap;
    out.Own("\n");
    ListNode(out, node, after_gap);
    if (!put(out.Text())) return false;
    out = OutputText(charset);
    return true;
  });
  if (!written) return false;
  if (node_count == 0) out.Own("\nNo node files\n");
  if (!directory.other_node_files.empty()) {
    out.Own("\nOther node files (no node's file: the game does not read them)\n");
    for (const std::string& name : directory.other_node_files) out.Own("  ").Name(name).Own("\n");
  }
  if (gap) out.Own("\n").Own(GapLegend(directory.consecutive));
  return put(out.Text());
}

}  // namespace

namespace {

CommandResult Unlisted() {
  return {2, {}, "juxocfg: the current directory cannot be read\n"};
}

}  // namespace

CommandResult ListCommand(Files& files, Charset charset, const OutputSink& out) {
  const std::optional<DirectoryScan> directory = ScanGameDirectory(files);
  if (!directory) return Unlisted();
  // One node file held at a time, let go once it is listed.
  ListEach(
      *directory, directory->nodes.size(),
      [&](const std::function<bool(const NodeFile&)>& take) {
        return directory->nodes.Each([&](NodeFile& node) {
          ReadNodeFile(files, node);
          return take(node);
        });
      },
      charset, out);
  return {};
}

std::string ProgramWithDirectories(const std::vector<std::string>& directories) {
  std::string program = "juxocfg";
  for (const std::string& directory : directories) {
    const bool plain =
        !directory.empty() && std::all_of(directory.begin(), directory.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("/._-+,:@").find(c) != std::string_view::npos;
        });
    std::string quoted;
    for (char c : directory) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    program += " -C " + (plain ? directory : "'" + quoted + "'");
  }
  return program;
}

CommandResult CheckCommand(Files& files, Charset charset, const OutputSink& out,
                           const std::string& program) {
  const std::optional<DirectoryScan> directory = ScanGameDirectory(files);
  if (!directory) return Unlisted();
  CommandResult result;
  int problems = 0;
  int notes = 0;
  const bool written = CheckEach(
      files, *directory, charset,
      [&](const Finding& finding) {
        const bool problem = finding.kind == FindingKind::kProblem;
        (problem ? problems : notes) += 1;
        return out(problem ? "problem: " : "note: ") && out(finding.text + "\n");
      },
      program);
  auto count = [](int n, const char* what) {
    return Decimal(n) + " " + what + (n == 1 ? "" : "s");
  };
  if (written) {
    out(problems == 0
            ? notes == 0 ? "No problems found.\n" : "No problems; " + count(notes, "note") + ".\n"
            : count(problems, "problem") + ", " + count(notes, "note") + ".\n");
  }
  result.status = problems == 0 ? 0 : 1;
  return result;
}

}  // namespace juxo
