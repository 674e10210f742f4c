// Reading the game directory once, the list of its settings, and the two
// commands around them.
#include "app/overview.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/global_settings.h"
#include "node/node_config.h"
#include "node/node_menu.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {
namespace {

constexpr int kLastNode = 32767;

// Names grouped by their form in lower case, each group sorted.
using Spellings = std::map<std::string, std::vector<std::string>>;

// The file that the program forms as `formed`, in the spelling that the
// spelling rule finds (SpellingAmong), as a load finds it; not read yet.
// False when no spelling of it stands in the directory.
bool Spell(ReadFile& file, const std::string& formed, const Spellings& spellings) {
  file.name = formed;
  auto group = spellings.find(FoldCase(formed));
  if (group == spellings.end()) return false;
  const std::vector<std::string>& names = group->second;
  file.name = SpellingAmong(names, formed).value_or(formed);
  for (const std::string& name : names) {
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
  Setting(out, "Multinode support ", settings.MultinodeState == 1 ? "ON" : "OFF");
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

OutputText& OutputText::Own(std::string_view text) {
  AppendProgramText(text_, text, charset_);
  return *this;
}

OutputText& OutputText::Data(std::string_view text) {
  AppendDataText(text_, text, charset_);
  return *this;
}

OutputText& OutputText::Name(std::string_view name) {
  AppendHostText(text_, name, charset_);
  return *this;
}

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

std::optional<GameDirectory> ReadGameDirectory(Files& files) {
  std::optional<GameDirectory> directory = ScanGameDirectory(files);
  if (directory) {
    for (NodeFile& node : directory->nodes) ReadNodeFile(files, node);
  }
  return directory;
}

void ReadNodeFile(Files& files, NodeFile& node) {
  ReadOnce(files, node.file);
}

std::optional<GameDirectory> ScanGameDirectory(Files& files) {
  std::vector<std::string> names;
  if (!files.ListNames(names)) return std::nullopt;
  std::sort(names.begin(), names.end());
  Spellings spellings;
  for (const std::string& name : names) spellings[FoldCase(name)].push_back(name);

  GameDirectory directory;
  if (Spell(directory.key, kGlobalSettingsFile, spellings)) ReadOnce(files, directory.key);
  for (const std::string& name : names) {
    if (IsLeftoverOfOurs(files, name)) directory.leftovers.push_back(name);
  }
  std::set<int> present;
  for (const auto& [folded, group] : spellings) {
    std::optional<int> node = NodeOfName(folded);
    if (!node) continue;
    if (*node == 0) {
      directory.other_node_files.insert(directory.other_node_files.end(), group.begin(),
                                        group.end());
      continue;
    }
    present.insert(*node);
    NodeFile& file = directory.nodes.emplace_back(NodeFile{*node, {}});
    Spell(file.file, MakeNodeFileName(static_cast<std::int16_t>(*node)), spellings);
  }
  std::sort(directory.nodes.begin(), directory.nodes.end(),
            [](const NodeFile& a, const NodeFile& b) { return a.node < b.node; });
  std::sort(directory.other_node_files.begin(), directory.other_node_files.end());
  while (present.count(directory.consecutive + 1) != 0) ++directory.consecutive;
  return directory;
}

namespace {

// The list of a directory, each node's part handed to `put` as soon as it
// is made; `read` gives each node's file as read. False once `put` is.
bool ListEach(const GameDirectory& directory, Charset charset,
              const std::function<const NodeFile&(const NodeFile&)>& read, const OutputSink& put) {
  OutputText out(charset);
  ListGlobalSettings(out, directory.key);
  bool gap = false;
  for (const NodeFile& scanned : directory.nodes) {
    const bool after_gap = scanned.node > directory.consecutive;
    gap = gap || after_gap;
    out.Own("\n");
    ListNode(out, read(scanned), after_gap);
    if (!put(out.Text())) return false;
    out = OutputText(charset);
  }
  if (directory.nodes.empty()) out.Own("\nNo node files\n");
  if (!directory.other_node_files.empty()) {
    out.Own("\nOther node files (no node's file: the game does not read them)\n");
    for (const std::string& name : directory.other_node_files) out.Own("  ").Name(name).Own("\n");
  }
  if (gap) out.Own("\n").Own(GapLegend(directory.consecutive));
  return put(out.Text());
}

}  // namespace

std::string ListText(const GameDirectory& directory, Charset charset) {
  std::string text;
  ListEach(
      directory, charset, [](const NodeFile& node) -> const NodeFile& { return node; },
      [&](std::string_view piece) {
        text += piece;
        return true;
      });
  return text;
}

namespace {

CommandResult Unlisted() {
  return {2, {}, "juxocfg: the current directory cannot be read\n"};
}

// Gathers a streamed command's output for the commands that return it.
CommandResult Gathered(CommandResult (*command)(Files&, Charset, const OutputSink&), Files& files,
                       Charset charset) {
  std::string out;
  CommandResult result = command(files, charset, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  result.out = std::move(out);
  return result;
}

}  // namespace

CommandResult ListCommand(Files& files, Charset charset) {
  return Gathered(ListCommand, files, charset);
}

CommandResult CheckCommand(Files& files, Charset charset) {
  return Gathered(CheckCommand, files, charset);
}

CommandResult ListCommand(Files& files, Charset charset, const OutputSink& out) {
  std::optional<GameDirectory> directory = ScanGameDirectory(files);
  if (!directory) return Unlisted();
  // One node file held at a time: each read replaces the one before.
  NodeFile current;
  ListEach(
      *directory, charset,
      [&](const NodeFile& node) -> const NodeFile& {
        current = node;
        ReadNodeFile(files, current);
        return current;
      },
      out);
  return {};
}

CommandResult CheckCommand(Files& files, Charset charset, const OutputSink& out) {
  std::optional<GameDirectory> directory = ScanGameDirectory(files);
  if (!directory) return Unlisted();
  CommandResult result;
  int problems = 0;
  int notes = 0;
  const bool written = CheckEach(files, *directory, charset, [&](const Finding& finding) {
    const bool problem = finding.kind == FindingKind::kProblem;
    (problem ? problems : notes) += 1;
    return out(problem ? "problem: " : "note: ") && out(finding.text + "\n");
  });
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
