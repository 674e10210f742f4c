#include "app/scripted_commands.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/global_settings.h"
#include "app/script_words.h"
#include "node/node_config.h"
#include "node/node_layout.h"
#include "node/setting_rows.h"
#include "node/setting_values.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {
namespace {

using namespace script;

// The first line of an export, which names its character set.
constexpr std::string_view kExportMark = "# juxocfg export: ";
constexpr std::string_view kUtf8Name = "UTF-8";
constexpr std::string_view kCp437Name = "CP437";

// --- one file's change ---------------------------------------------------------

// Where a node file's lines come from before the pairs are applied.
enum class Base {
  kExisting,  // the file as it stands
  kFirst,     // node 1's lines, for a new file made as its copy
  kDefaults,  // DefaultNodeConfig, for node 1 made from nothing
};

// What a command does to the files, and what it has done so far.
class Changer {
 public:
  Changer(Files& files, Clock& clock, const ScriptOptions& options, Report& report)
      : files_(files), clock_(clock), options_(options), report_(report) {}

  // Applies `pairs` to the node's file as `base` gives it, and saves it when
  // a line changes (with dry_run: prints the lines that would). False after
  // a message.
  bool Node(const Target& target, Base base, const std::vector<Pair>& pairs) {
    NodeState state;
    state.CurrentNode = target.node;
    state.NodeFileName = target.file;
    if (!Have(target, base, state)) return false;
    const std::vector<SettingPair> node_pairs = NodePairs(pairs);
    if (options_.dry_run) return ShowNode(target, base, state, pairs, node_pairs);
    // Onto the file as the save finds it, no other copy in between: what
    // depends on the file (the FOSSIL choice's port lines) is judged there.
    std::vector<SettingRefusal> refusals;
    const SaveStatus status = SaveNodeConfig(
        files_, clock_, state,
        [&](NodeConfig& config) {
          refusals = ApplySettingPairs(config, node_pairs);
          return refusals.empty();
        },
        Unchanged::kLeave);
    for (const SettingRefusal& refusal : refusals) {
      Refusal(report_, target, pairs[refusal.pair], refusal);
    }
    if (!refusals.empty()) return false;
    return Saved(status, target.file);
  }

  // Applies `pairs` to JUXO.KEY, creating it when missing.
  bool Global(const Target& target, const std::vector<Pair>& pairs) {
    GlobalSettings settings;
    if (options_.dry_run) {
      const std::optional<Read> read = ReadOnce(target.file);
      if (!read) return false;
      if (read->missing) {
        settings = DefaultGlobalSettings();
        settings.loaded = LoadStatus::kMissing;
      } else {
        settings = GlobalSettingsFromLines(read->lines);
        settings.read_lines = read->lines;
      }
    } else {
      const LoadStatus status = LoadGlobalSettings(files_, clock_, settings);
      // A JUXO.KEY that is there but cannot be read is never saved over.
      if (status == LoadStatus::kFailed) {
        ReportLoad(report_, status, target.file);
        return false;
      }
    }
    const std::vector<std::string> old_lines = settings.read_lines;
    for (const Pair& pair : pairs)
      TakeGlobalValue(settings, *FindGlobalSetting(pair.keyword), pair.value);
    if (!SaveWouldChange(settings)) return true;
    if (options_.dry_run) {
      std::vector<std::string> lines(settings.Lines.begin(), settings.Lines.end());
      for (std::string& line : lines) TrimTrailing(line);
      return Show(target.file, old_lines, lines);
    }
    return Saved(SaveGlobalSettings(files_, clock_, settings), target.file);
  }

  // After a failure: the files that were saved before it, named.
  void NameTheSaved() {
    if (saved_.empty() || options_.dry_run) return;
    OutputText& text = report_.Error(kRefused).Own("saved before that: ");
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (i > 0) text.Own(", ");
      text.Name(saved_[i]);
    }
  }

 private:
  // A dry run's Node: the pairs applied to the lines as read, and the lines
  // that would change shown.
  bool ShowNode(const Target& target, Base base, NodeState& state, const std::vector<Pair>& pairs,
                const std::vector<SettingPair>& node_pairs) {
    const std::vector<std::string> old_lines =
        base == Base::kExisting ? state.read_lines : std::vector<std::string>();
    for (const SettingRefusal& refusal : ApplySettingPairs(state.config, node_pairs)) {
      Refusal(report_, target, pairs[refusal.pair], refusal);
    }
    if (report_.Failed()) return false;
    if (target.node == 1) planned_first_ = state.config;
    if (!SaveWouldChange(state)) return true;
    return Show(target.file, old_lines, NodeFileLines(state));
  }

  // The node's lines as `base` gives them, in `state`. False after a message.
  bool Have(const Target& target, Base base, NodeState& state) {
    if (base == Base::kDefaults) {
      state.config = DefaultNodeConfig();
      state.loaded = LoadStatus::kMissing;
      return true;
    }
    const std::string file = base == Base::kFirst ? MakeNodeFileName(1) : target.file;
    if (options_.dry_run) {
      // Node 1 as this run leaves it, when it changes node 1 first.
      if (base == Base::kFirst && planned_first_) {
        state.config = *planned_first_;
        state.loaded = LoadStatus::kMissing;
        return true;
      }
      const std::optional<Read> read = ReadOnce(file);
      if (!read) return false;
      if (read->missing) {
        if (base == Base::kExisting) NoSuchNode(report_, target);
        return base != Base::kExisting && Missing(file);
      }
      state.config = NodeConfigFromLines(read->lines);
      if (base == Base::kExisting) state.read_lines = read->lines;
      state.loaded = base == Base::kExisting ? LoadStatus::kLoaded : LoadStatus::kMissing;
      return true;
    }
    if (base == Base::kFirst) {
      const LoadStatus first = LoadFirstForNewNode(files_, clock_, state);
      ReportLoad(report_, first, file);
      if (first == LoadStatus::kMissing) return Missing(file);
      return first == LoadStatus::kLoaded;
    }
    const LoadStatus status = LoadNodeConfig(files_, clock_, state);
    ReportLoad(report_, status, target.file);
    if (status == LoadStatus::kMissing) NoSuchNode(report_, target);
    return status == LoadStatus::kLoaded;
  }

  bool Missing(const std::string& first) {
    report_.Error(kRefused).Name(first).Own(": no such node; every new node is a copy of node 1");
    return false;
  }

  struct Read {
    bool missing = false;
    std::vector<std::string> lines;
  };

  // One read, as --list reads: a held file is not waited for. None after a
  // message.
  std::optional<Read> ReadOnce(const std::string& file) {
    std::string bytes;
    switch (files_.TryRead(file, OpenMode::kReadText, kMaxFileBytes, bytes)) {
      case Outcome::kOpened:
        return Read{false, TextLines(bytes)};
      case Outcome::kMissing:
        return Read{true, {}};
      case Outcome::kHeld:
        report_.Error(kRefused).Name(file).Own(
            ": another process holds it at this moment; the real run would wait up to 20 "
            "seconds for it");
        return std::nullopt;
      case Outcome::kRefused:
        break;
    }
    report_.Error(kRefused).Own("Can't open ").Name(file);
    return std::nullopt;
  }

  // What a dry run says of a file: each line that would change, old and new.
  bool Show(const std::string& file, const std::vector<std::string>& old_lines,
            const std::vector<std::string>& new_lines) {
    OutputText& out = report_.Out();
    if (old_lines.empty()) out.Name(file).Own(": a new file\n");
    for (std::size_t i = 0; i < std::max(old_lines.size(), new_lines.size()); ++i) {
      const bool has_old = i < old_lines.size();
      const bool has_new = i < new_lines.size();
      if (has_old && has_new && old_lines[i] == new_lines[i]) continue;
      out.Name(file).Own(" line ").Own(Decimal(static_cast<long>(i + 1))).Own(": ");
      if (has_old) out.Data(old_lines[i]).Own(" ");
      out.Own("->");
      if (has_new) {
        out.Own(" ").Data(new_lines[i]);
      } else {
        out.Own(" (dropped)");
      }
      out.Own("\n");
    }
    return true;
  }

  bool Saved(SaveStatus status, const std::string& file) {
    ReportSave(report_, status, file);
    if (status != SaveStatus::kSaved) return false;
    saved_.push_back(file);
    return true;
  }

  Files& files_;
  Clock& clock_;
  const ScriptOptions& options_;
  Report& report_;
  std::vector<std::string> saved_;
  std::optional<NodeConfig> planned_first_;  // node 1 as a dry run has made it
};

// --- --get and --export ----------------------------------------------------------

// Each value alone gives back its line, but one --set of them all is one
// pass: a port line that the FOSSIL choice commented out, on a node now on
// the internal routines, comes back switched on beside NoFossil=internal.
// Such a value is marked, so that --set - passes it over and leaves the line
// it finds.
void TogetherAsTheyStand(const NodeConfig& config, const std::vector<std::string>& keywords,
                         std::vector<SettingWord>& words) {
  for (std::size_t round = 0; round < keywords.size(); ++round) {
    std::vector<SettingPair> pairs;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      if (!words[i].problem)
        pairs.push_back({&RowOf(FindNodeSetting(keywords[i])->line), words[i].value});
    }
    NodeConfig again = config;
    if (!ApplySettingPairs(again, pairs).empty()) return;
    bool marked = false;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      const NodeLine line = FindNodeSetting(keywords[i])->line;
      if (words[i].problem || again.RawLines[line] == config.RawLines[line]) continue;
      words[i].problem = SettingRefusal{
          0, "beside the other values --set would switch the line on, as the port screen does",
          std::nullopt};
      marked = true;
    }
    if (!marked) return;
  }
}

class Printer {
 public:
  Printer(const ScriptOptions& options, Report& report) : options_(options), report_(report) {}

  // One KEYWORD=VALUE line. Outside UTF-8 a value goes to a pipe or a file
  // as the file's own bytes, as cat would give them, so that --set takes it
  // back unchanged; a terminal gets the safe display, which cannot be taken
  // back where it shows a byte as "?".
  void Line(const std::string& file, const std::string& keyword, const std::string& value,
            const std::function<void(OutputText&)>& problem) {
    const Charset charset = options_.charset;
    // A value --set would refuse, or one with a control code, never goes out raw.
    const bool raw =
        charset != Charset::kUtf8 && !options_.to_terminal && !problem && !HoldsControlCode(value);
    std::string shown;
    AppendDataText(shown, value, charset);
    const bool lost = !raw && charset != Charset::kUtf8 && shown != value;
    if (problem || lost) {
      report_.Out().Own("#");
      OutputText& text = report_.Error(0).Name(file).Own(" ").Own(keyword).Own(
          ": the value cannot be given back to --set as it stands (");
      if (problem) {
        problem(text);
      } else {
        text.Own("this terminal shows some of its bytes as ?");
      }
      text.Own("), so it is printed behind a #");
    }
    report_.Out().Own(keyword).Own("=");
    if (raw) {
      report_.Out().Raw(value);
    } else {
      report_.Out().Data(value);
    }
    report_.Out().Own("\n");
  }

  void Global(const GlobalSettings& settings, const std::vector<std::string>& keywords) {
    for (const std::string& keyword : keywords) {
      const GlobalSetting& setting = *FindGlobalSetting(keyword);
      const std::string value = GlobalWord(settings, setting);
      GlobalSettings again = settings;
      std::string problem = TakeGlobalValue(again, setting, value);
      if (problem.empty() && settings.loaded == LoadStatus::kLoaded &&
          again.Lines != settings.Lines) {
        problem = "the line in the file is not the one that this value stores";
      }
      Line(
          kGlobalSettingsFile, keyword, value,
          problem.empty() ? std::function<void(OutputText&)>()
                          : [&](OutputText& text) { text.Own(problem); });
    }
  }

  void Node(const std::string& file, const NodeConfig& config,
            const std::vector<std::string>& keywords) {
    std::vector<SettingWord> words;
    for (const std::string& keyword : keywords) {
      words.push_back(SettingValueOf(config, RowOf(FindNodeSetting(keyword)->line)));
    }
    TogetherAsTheyStand(config, keywords, words);
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      const SettingWord& word = words[i];
      std::function<void(OutputText&)> problem;
      if (word.problem) {
        problem = [&](OutputText& text) {
          if (word.problem->finding) {
            DescribeValueFinding(text, *word.problem->finding);
          } else {
            text.Own(word.problem->why);
          }
        };
      }
      Line(file, keywords[i], word.value, problem);
    }
  }

 private:
  const ScriptOptions& options_;
  Report& report_;
};

std::vector<std::string> AllKeywords(bool global) {
  std::vector<std::string> keywords;
  if (global) {
    for (const GlobalSetting& setting : kGlobalSettings) keywords.emplace_back(setting.keyword);
  } else {
    for (const NodeSetting& setting : kNodeSettings) keywords.emplace_back(setting.keyword);
  }
  return keywords;
}

// Prints JUXO.KEY's pairs; false after a message.
bool PrintGlobal(Files& files, Clock& clock, Printer& printer, Report& report,
                 const std::vector<std::string>& keywords) {
  GlobalSettings settings;
  if (LoadGlobalSettings(files, clock, settings) == LoadStatus::kFailed) {
    ReportLoad(report, LoadStatus::kFailed, kGlobalSettingsFile);
    return false;
  }
  printer.Global(settings, keywords);
  return true;
}

// Prints each node's pairs, under "[node N]" when `headed`. A node that
// cannot be read is named, and the others are printed all the same.
void PrintNodes(Files& files, Clock& clock, Printer& printer, Report& report,
                const std::vector<Target>& targets, const std::vector<std::string>& keywords,
                bool headed) {
  for (const Target& target : targets) {
    NodeState state;
    state.CurrentNode = target.node;
    state.NodeFileName = target.file;
    const LoadStatus status = LoadNodeConfig(files, clock, state);
    ReportLoad(report, status, target.file);
    if (status == LoadStatus::kMissing) NoSuchNode(report, target);
    if (status != LoadStatus::kLoaded) continue;
    if (headed) report.Out().Own("[node ").Own(Decimal(target.node)).Own("]\n");
    printer.Node(target.file, state.config, keywords);
  }
}

// --- node creation ---------------------------------------------------------------

// The values that node 1 made from nothing must be given: the board's own.
constexpr NodeLine kSiteLines[] = {kSystemName, kBBSDir, kDoorDir};

// Node 1 from defaults without the site's values: status 2, naming them.
bool SiteValuesGiven(const std::vector<Pair>& pairs, Report& report) {
  std::string missing;
  for (NodeLine line : kSiteLines) {
    const bool given = std::any_of(pairs.begin(), pairs.end(), [&](const Pair& pair) {
      return pair.keyword == KeywordOf(line);
    });
    if (given) continue;
    if (!missing.empty()) missing += ", ";
    missing += KeywordOf(line);
  }
  if (missing.empty()) return true;
  report.Error(kUsage)
      .Own("node 1 is made from defaults, which have no board of their own: give ")
      .Own(missing);
  return false;
}

// An export's text, taken apart: the character set its values are in, and
// its sections in the order of the files, JUXO.KEY (0) first.
struct Section {
  Target target;
  std::vector<std::string> words;
};

struct Import {
  ValueSource source{Charset::kCp437, false};
  std::map<int, Section> sections;
};

// The character set that an export's first line names; none after a message.
std::optional<ValueSource> ImportCharset(std::string_view mark, Report& report) {
  if (mark == std::string(kExportMark) + std::string(kUtf8Name))
    return ValueSource{Charset::kUtf8, false};
  if (mark == std::string(kExportMark) + std::string(kCp437Name))
    return ValueSource{Charset::kCp437, false};
  report.Error(kUsage)
      .Own("the import's first line must be \"")
      .Own(kExportMark)
      .Own(kUtf8Name)
      .Own("\" or \"")
      .Own(kExportMark)
      .Own(kCp437Name)
      .Own("\", as --export writes it");
  return std::nullopt;
}

// The file that a section's line names: 0 for "[global]", a node for
// "[node N]"; none for any other.
std::optional<int> SectionOf(const std::string& line) {
  if (FoldCase(line) == "[global]") return 0;
  if (line.starts_with("[node ") && line.ends_with(']')) {
    return NodeNumber(std::string_view(line).substr(6, line.size() - 7));
  }
  return std::nullopt;
}

// The import's lines in their sections; none after a message.
std::optional<Import> ParseImport(std::string_view text, Report& report) {
  const std::size_t end = text.find('\n');
  std::string mark(text.substr(0, end));
  if (!mark.empty() && mark.back() == '\r') mark.pop_back();
  Import import;
  const std::optional<ValueSource> source = ImportCharset(mark, report);
  if (!source) return std::nullopt;
  import.source = *source;
  Section* current = nullptr;
  for (const std::string& line :
       InputWords(end == std::string_view::npos ? "" : text.substr(end + 1))) {
    if (!line.starts_with('[')) {
      if (!current) {
        report.Error(kUsage).Own(QuotedWord(line)).Own(" stands before any [global] or [node N]");
        return std::nullopt;
      }
      current->words.push_back(line);
      continue;
    }
    const std::optional<int> node = SectionOf(line);
    if (!node) {
      report.Error(kUsage).Own(QuotedWord(line)).Own(" names no file: [global] or [node N]");
      return std::nullopt;
    }
    const Target target = *node == 0 ? Target{true, 0, kGlobalSettingsFile} : NodeTarget(*node);
    auto [at, added] = import.sections.emplace(*node, Section{target, {}});
    if (!added) {
      report.Error(kUsage).Own(QuotedWord(line)).Own(" is given twice");
      return std::nullopt;
    }
    current = &at->second;
  }
  return import;
}

}  // namespace

CommandResult SetCommand(Files& files, Clock& clock, const ScriptOptions& options,
                         const std::vector<std::string>& operands,
                         std::string_view standard_input) {
  Report report(options.charset);
  const std::optional<std::vector<Target>> targets =
      ParseTargets(operands.front(), true, files, report);
  if (!targets) return report.Take();
  std::vector<std::string> words(operands.begin() + 1, operands.end());
  ValueSource source{options.charset, true};
  if (std::find(words.begin(), words.end(), "-") != words.end()) {
    if (words.size() > 1) {
      report.Error(kUsage).Own(
          "- reads the pairs from standard input and takes no pairs beside it");
      return report.Take();
    }
    words = InputWords(standard_input);
    source.command_line = false;
  }
  const bool global = !targets->empty() && targets->front().global;
  const std::string named = targets->size() == 1 ? targets->front().file : "";
  const std::vector<Pair> pairs = ReadPairs(global, words, source, named, report);
  if (report.Failed()) return report.Take();
  // Every value of every node first, so that a refusal waits for no file.
  for (const Target& target : *targets) {
    ValuesHold(target, PairsFor(pairs, source, target.node), report);
  }
  if (report.Failed()) return report.Take();

  if (!global && !options.dry_run) {
    // A node that has no file is named before any other is written.
    const std::optional<DirectoryNames> names = ListNames(files, report);
    if (!names) return report.Take();
    for (const Target& target : *targets) {
      if (!names->Find(target.file)) NoSuchNode(report, target);
    }
    if (report.Failed()) return report.Take();
  }
  // Nothing to change: the files stay as they are.
  if (pairs.empty()) return report.Take();
  Changer changer(files, clock, options, report);
  for (const Target& target : *targets) {
    const std::vector<Pair> node_pairs = PairsFor(pairs, source, target.node);
    const bool done = target.global ? changer.Global(target, node_pairs)
                                    : changer.Node(target, Base::kExisting, node_pairs);
    if (!done) {
      changer.NameTheSaved();
      break;
    }
  }
  return report.Take();
}

CommandResult GetCommand(Files& files, Clock& clock, const ScriptOptions& options,
                         const std::vector<std::string>& operands) {
  Report report(options.charset);
  const std::optional<std::vector<Target>> targets =
      ParseTargets(operands.front(), true, files, report);
  if (!targets) return report.Take();
  const bool global = !targets->empty() && targets->front().global;
  std::vector<std::string> keywords;
  for (auto word = operands.begin() + 1; word != operands.end(); ++word) {
    if (const std::optional<std::string> keyword = KnownKeyword(global, *word)) {
      keywords.push_back(*keyword);
    } else {
      UnknownKeyword(report, global, *word, targets->size() == 1 ? targets->front().file : "");
    }
  }
  if (report.Failed()) return report.Take();
  if (keywords.empty()) keywords = AllKeywords(global);
  Printer printer(options, report);
  if (global) {
    PrintGlobal(files, clock, printer, report, keywords);
    return report.Take();
  }
  // One node as --set - takes it back; several, each under its name.
  const bool headed = targets->size() != 1 || FoldCase(operands.front()) == "all";
  PrintNodes(files, clock, printer, report, *targets, keywords, headed);
  return report.Take();
}

CommandResult CreateCommand(Files& files, Clock& clock, const ScriptOptions& options,
                            const std::vector<std::string>& operands) {
  Report report(options.charset);
  const std::optional<std::vector<Target>> targets =
      ParseTargets(operands.front(), false, files, report);
  if (!targets) return report.Take();
  if (targets->front().global) {
    report.Error(kUsage).Own(
        "--create makes node files; JUXO.KEY is made by the first --set global");
    return report.Take();
  }
  const ValueSource source{options.charset, true};
  const std::vector<Pair> pairs =
      ReadPairs(false, std::vector<std::string>(operands.begin() + 1, operands.end()), source,
                targets->size() == 1 ? targets->front().file : "", report);
  if (report.Failed()) return report.Take();
  for (const Target& target : *targets)
    ValuesHold(target, PairsFor(pairs, source, target.node), report);
  if (report.Failed()) return report.Take();

  const std::optional<DirectoryNames> names = ListNames(files, report);
  if (!names) return report.Take();
  const bool first_exists = names->Find(MakeNodeFileName(1)).has_value();
  std::vector<Target> made;
  for (const Target& target : *targets) {
    if (names->Find(target.file)) {
      if (!options.if_missing)
        report.Error(kRefused).Name(target.file).Own(": the node exists already");
      continue;
    }
    made.push_back(target);
  }
  if (report.Failed()) return report.Take();
  const bool makes_first = !made.empty() && made.front().node == 1;
  if (makes_first && !SiteValuesGiven(pairs, report)) return report.Take();
  if (!first_exists && !makes_first && !made.empty()) {
    report.Error(kRefused)
        .Name(MakeNodeFileName(1))
        .Own(": no such node; every new node is a copy of node 1");
    return report.Take();
  }
  Changer changer(files, clock, options, report);
  for (const Target& target : made) {
    const Base base = target.node == 1 ? Base::kDefaults : Base::kFirst;
    if (!changer.Node(target, base, PairsFor(pairs, source, target.node))) {
      changer.NameTheSaved();
      break;
    }
  }
  return report.Take();
}

CommandResult ExportCommand(Files& files, Clock& clock, const ScriptOptions& options) {
  Report report(options.charset);
  const std::optional<std::vector<int>> nodes = ListedNodes(files, report);
  if (!nodes) return report.Take();
  // The bytes of a non-UTF-8 export are the files' own, as --get gives a pipe.
  report.Out().Own(kExportMark).Own(options.charset == Charset::kUtf8 ? kUtf8Name : kCp437Name);
  report.Out().Own("\n[global]\n");
  Printer printer(options, report);
  PrintGlobal(files, clock, printer, report, AllKeywords(true));
  std::vector<Target> targets;
  for (int node : *nodes) targets.push_back(NodeTarget(node));
  PrintNodes(files, clock, printer, report, targets, AllKeywords(false), true);
  return report.Take();
}

CommandResult ImportCommand(Files& files, Clock& clock, const ScriptOptions& options,
                            std::string_view text) {
  Report report(options.charset);
  const std::optional<Import> import = ParseImport(text, report);
  if (!import) return report.Take();
  const ValueSource& source = import->source;
  const std::map<int, Section>& sections = import->sections;
  // Every value of every section first.
  std::map<int, std::vector<Pair>> pairs;
  for (const auto& [node, section] : sections) {
    pairs[node] =
        ReadPairs(section.target.global, section.words, source, section.target.file, report);
  }
  if (report.Failed()) return report.Take();
  for (const auto& [node, section] : sections) {
    ValuesHold(section.target, pairs[node], report);
  }
  if (report.Failed()) return report.Take();
  const std::optional<DirectoryNames> names = ListNames(files, report);
  if (!names) return report.Take();
  const bool first_exists = names->Find(MakeNodeFileName(1)).has_value();
  if (!first_exists && sections.count(1) != 0 && !SiteValuesGiven(pairs[1], report)) {
    return report.Take();
  }
  Changer changer(files, clock, options, report);
  for (const auto& [node, section] : sections) {
    const Target& target = section.target;
    bool done = false;
    if (target.global) {
      done = changer.Global(target, pairs[node]);
    } else if (names->Find(target.file)) {
      done = changer.Node(target, Base::kExisting, pairs[node]);
    } else {
      done = changer.Node(target, node == 1 ? Base::kDefaults : Base::kFirst, pairs[node]);
    }
    if (!done) {
      changer.NameTheSaved();
      break;
    }
  }
  return report.Take();
}

}  // namespace juxo
