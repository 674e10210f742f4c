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
#include "app/overview.h"
#include "app/script_words.h"
#include "config/global_settings.h"
#include "config/node_config.h"
#include "config/node_layout.h"
#include "config/setting_rows.h"
#include "config/setting_values.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {
namespace {

using namespace script;

// The first line of an export, which names its character set.
constexpr std::string_view kExportMark = "# juxocfg export: ";
constexpr std::string_view kUtf8Name = "UTF-8";
constexpr std::string_view kCp437Name = "CP437";

// --- one command's files -----------------------------------------------------------

// Where a file's lines come from before the pairs are applied.
enum class Base {
  kExisting,  // the file as it stands
  kFirst,     // node 1's lines, for a new node file made as its copy
  kDefaults,  // DefaultNodeConfig for node 1 made from nothing; JUXO.KEY's defaults
};

// What a create does where a file of the name stands by the time it writes:
// another copy, the game or a hand has made it meanwhile.
enum class OnExists {
  kRefuse,    // --create: the node exists already
  kPassOver,  // --create --if-missing: left as it stands, and said so
  kChange,    // --import: the pairs go onto that file, as onto any existing node
};

// One file's part in a command, as the first pass finds and plans it.
struct Step {
  Target target;  // target.file: the file's own spelling where it stands
  Base base = Base::kExisting;
  OnExists on_exists = OnExists::kRefuse;
  std::vector<Pair> pairs;
  // The lines as read (empty for a file to be made) and what the pairs make
  // of them: kept for JUXO.KEY and node 1 only, whose lines later steps
  // build on, so that a board of any size costs little for each node.
  std::vector<std::string> old_lines;
  std::vector<std::string> new_lines;
  bool changes = false;
  std::string shown;  // a dry run's account of the lines that change
};

// What a command does to the files. One path for the real run and the dry
// run, so that the two cannot drift: Plan reads every file once and checks
// every pair against the lines it finds, Probe asks each file to be written
// whether its save would be let through, and only then does Write save (the
// real run) or Show print what would change (the dry run). The dry run
// waits for no held file: it says that the real run would wait.
class Changer {
 public:
  // `names`: the directory's names as the command has listed them, else
  // listed here.
  Changer(Files& files, Clock& clock, const ScriptOptions& options, Report& report,
          std::optional<DirectoryNames> names = std::nullopt)
      : files_(files), clock_(clock), options_(options), report_(report) {
    if (names) {
      names_ = std::move(*names);
    } else {
      names_.List(files_);
    }
  }

  // The node's lines as `base` gives them, the pairs applied. False after a
  // message.
  bool PlanNode(const Target& target, Base base, const std::vector<Pair>& pairs,
                OnExists on_exists = OnExists::kRefuse) {
    std::optional<Step> step = NodeStep(Spelled(target), base, on_exists, pairs);
    if (!step) return false;
    if (target.node == 1) first_step_ = steps_.size();
    steps_.push_back(std::move(*step));
    return true;
  }

  // JUXO.KEY with the pairs applied; a missing one from the defaults that
  // --get global prints, and made only where the pairs change them.
  bool PlanGlobal(const Target& target, const std::vector<Pair>& pairs) {
    Step step{Spelled(target), Base::kExisting, OnExists::kChange, pairs, {}, {}, false, {}};
    const std::optional<Read> read = ReadFile(step.target.file, OpenMode::kReadText);
    if (!read) return false;
    GlobalSettings settings = DefaultGlobalSettings();
    if (read->missing) {
      step.base = Base::kDefaults;
    } else {
      settings = GlobalSettingsFromLines(read->lines);
      step.old_lines = read->lines;
    }
    const std::array<std::string, kKeyLines> before = settings.lines;
    for (const Pair& pair : pairs)
      TakeGlobalValue(settings, *FindGlobalSetting(pair.keyword), pair.value);
    step.new_lines.assign(settings.lines.begin(), settings.lines.end());
    for (std::string& line : step.new_lines) TrimTrailing(line);
    step.changes = read->missing ? settings.lines != before : step.new_lines != step.old_lines;
    Settle(step);
    steps_.push_back(std::move(step));
    return true;
  }

  // Whether the file stands, as the listing saw it.
  bool Listed(const std::string& name) const { return names_.Find(name).has_value(); }

  // Asks each file to be written whether its save would be let through now,
  // a held file waited for in the real run as its save would wait. A create
  // whose file has appeared meanwhile goes as its OnExists says. False after
  // a message.
  bool Probe() {
    for (Step& step : steps_) {
      if (!ProbeStep(step)) return false;
    }
    return true;
  }

  // The dry run's last step: each line that would change, old and new.
  void Show() {
    for (const Step& step : steps_) {
      if (step.changes) report_.Out().Raw(step.shown);
    }
  }

  // The real run's last step: each file that changes saved, in order, its
  // pairs applied again onto the file as it stands at the save. Stops at
  // the first failure, which can only be a change made since the first
  // pass, and names the files saved before it.
  void Write() {
    for (Step& step : steps_) {
      if (!step.changes) continue;
      const bool done = step.target.global ? WriteGlobal(step) : WriteNode(step);
      if (!done) {
        NameTheSaved();
        return;
      }
    }
  }

 private:
  struct Read {
    bool missing = false;
    std::vector<std::string> lines;
  };

  // A node's step: its lines as `base` gives them, the pairs applied. None
  // after a message.
  std::optional<Step> NodeStep(const Target& target, Base base, OnExists on_exists,
                               const std::vector<Pair>& pairs) {
    Step step{target, base, on_exists, pairs, {}, {}, false, {}};
    NodeState state;
    state.CurrentNode = target.node;
    state.NodeFileName = step.target.file;
    if (base == Base::kDefaults) {
      state.config = DefaultNodeConfig();
    } else if (base == Base::kFirst) {
      if (first_step_) {
        state.config = NodeConfigFromLines(steps_[*first_step_].new_lines);
      } else {
        // Read once for all the nodes that this command copies from it.
        if (!first_lines_) {
          const std::optional<Read> read = ReadFile(MakeNodeFileName(1), OpenMode::kReadAppendText);
          if (!read) return std::nullopt;
          if (read->missing) {
            NoFirst();
            return std::nullopt;
          }
          first_lines_ = read->lines;
        }
        state.config = NodeConfigFromLines(*first_lines_);
      }
    } else {
      const std::optional<Read> read = ReadFile(step.target.file, OpenMode::kReadAppendText);
      if (!read) return std::nullopt;
      if (read->missing) {
        NoSuchNode(report_, step.target);
        return std::nullopt;
      }
      step.old_lines = read->lines;
      state.config = NodeConfigFromLines(read->lines);
    }
    bool refused = false;
    for (const SettingRefusal& refusal : ApplySettingPairs(state.config, NodePairs(pairs))) {
      RefusedPair(report_, step.target, pairs[refusal.pair], refusal);
      refused = true;
    }
    if (refused) return std::nullopt;
    step.new_lines = NodeFileLines(state);
    step.changes = base != Base::kExisting || step.new_lines != step.old_lines;
    Settle(step);
    return step;
  }

  // What a step keeps once it is planned: a dry run's account of its
  // changes, and the lines only of the files that others build on.
  void Settle(Step& step) const {
    if (options_.dry_run && step.changes) {
      step.shown = ShownLines(step.target.file, step.old_lines, step.new_lines);
    }
    if (!step.target.global && step.target.node != 1) {
      step.old_lines = {};
      step.new_lines = {};
    }
  }

  // The target under the spelling that stands in the directory, as --list
  // names it; a file to be made keeps the name as the program forms it.
  Target Spelled(Target target) const {
    if (std::optional<std::string> spelling = names_.Find(target.file)) target.file = *spelling;
    return target;
  }

  bool NoFirst() {
    report_.Error(kRefused)
        .Name(MakeNodeFileName(1))
        .Own(": no such node; every new node is a copy of node 1");
    return false;
  }

  // `attempt` as the real run makes it, waiting for a held file; the dry
  // run makes it once.
  Outcome Wait(const std::function<Outcome()>& attempt) {
    const auto once = [&] { return AcrossLapses(files_, clock_, attempt); };
    return options_.dry_run ? once() : OpenShared(clock_, kLimitSeconds, once);
  }

  // The whole file; none after a message.
  std::optional<Read> ReadFile(const std::string& file, OpenMode mode) {
    std::string bytes;
    const Outcome outcome = Wait([&] { return files_.TryRead(file, mode, kMaxFileBytes, bytes); });
    switch (outcome) {
      case Outcome::kOpened:
        return Read{false, TextLines(bytes)};
      case Outcome::kMissing:
        return Read{true, {}};
      case Outcome::kHeld:
        CannotBe(file, "read", FileFault::kHeld);
        return std::nullopt;
      case Outcome::kRefused:
        break;
    }
    CannotBe(file, "read", files_.LastFault());
    return std::nullopt;
  }

  // "FILE: cannot be saved: REASON". A held file: in the dry run the wait
  // it would meet, in the real run the wait it has met.
  void CannotBe(const std::string& file, std::string_view done, FileFault fault) {
    if (fault == FileFault::kHeld && options_.dry_run) {
      report_.Error(kRefused).Name(file).Own(
          ": held by another process (the real run waits up to 20 seconds)");
      return;
    }
    FaultLine(report_, file, done, fault);
  }

  // A node to be made whose file stands by now: refused (false, after a
  // message) or passed over (true) as its OnExists says; none for kChange,
  // whose pairs the caller puts onto that file.
  std::optional<bool> MetAFile(Step& step) {
    switch (step.on_exists) {
      case OnExists::kRefuse:
        report_.Error(kRefused).Name(step.target.file).Own(": the node exists already");
        return false;
      case OnExists::kPassOver:
        report_.Error(0)
            .Name(step.target.file)
            .Own(": made by another process meanwhile; --if-missing leaves it as it stands");
        step.changes = false;
        return true;
      case OnExists::kChange:
        break;
    }
    return std::nullopt;
  }

  // A node to be made whose file stands at the probe: as MetAFile says, or
  // its pairs planned onto that file instead. False after a message.
  bool Appeared(Step& step) {
    if (std::optional<bool> done = MetAFile(step)) return *done;
    std::optional<Step> made = OntoWhatStands(step);
    if (!made) return false;
    step = std::move(*made);
    return true;
  }

  // A create's step planned again onto the file that now stands under its
  // name, as any existing node's; none after a message.
  std::optional<Step> OntoWhatStands(const Step& step) {
    names_.List(files_);
    return NodeStep(Spelled(step.target), Base::kExisting, step.on_exists, step.pairs);
  }

  // One step's probe; a create whose file has appeared is probed again as
  // the file it is now. False after a message.
  bool ProbeStep(Step& step) {
    for (;;) {
      if (!step.changes) return true;
      const bool creates = step.base != Base::kExisting;
      const std::string file = step.target.file;
      const Outcome outcome = Wait([&] { return files_.ProbeSave(file); });
      if (outcome == Outcome::kOpened && creates && !step.target.global) {
        if (!Appeared(step)) return false;
        if (step.base == Base::kExisting) continue;
        return true;
      }
      if (outcome == Outcome::kOpened || outcome == Outcome::kMissing) return true;
      CannotBe(file, creates ? "created" : "saved",
               outcome == Outcome::kHeld ? FileFault::kHeld : files_.LastFault());
      return false;
    }
  }

  bool WriteNode(Step& step) {
    NodeState state;
    state.CurrentNode = step.target.node;
    state.NodeFileName = step.target.file;
    switch (step.base) {
      case Base::kExisting:
        state.config = NodeConfigFromLines(step.old_lines);
        state.loaded = LoadStatus::kLoaded;
        break;
      case Base::kFirst: {
        // Node 1 as it stands now, this command's change to it included,
        // read so that the copy is made as a copy of that very file.
        const LoadStatus first = LoadFirstForNewNode(files_, clock_, state);
        if (first == LoadStatus::kMissing) return NoFirst();
        if (first == LoadStatus::kFailed) {
          CannotBe(MakeNodeFileName(1), "read", files_.LastFault());
          return false;
        }
        break;
      }
      case Base::kDefaults:
        state.config = DefaultNodeConfig();
        state.loaded = LoadStatus::kMissing;
        break;
    }
    std::vector<SettingRefusal> refusals;
    const std::vector<SettingPair> node_pairs = NodePairs(step.pairs);
    const SaveStatus status = SaveNodeConfig(
        files_, clock_, state,
        [&](NodeConfig& config) {
          refusals = ApplySettingPairs(config, node_pairs);
          return refusals.empty();
        },
        Unchanged::kLeave);
    state.model.clear();
    for (const SettingRefusal& refusal : refusals) {
      RefusedPair(report_, step.target, step.pairs[refusal.pair], refusal);
    }
    if (!refusals.empty()) return false;
    if (status == SaveStatus::kExists && step.base != Base::kExisting) {
      if (std::optional<bool> done = MetAFile(step)) return *done;
      std::optional<Step> made = OntoWhatStands(step);
      return made && WriteNode(*made);
    }
    return Saved(status, step.target.file, step.base == Base::kExisting ? "saved" : "created");
  }

  bool WriteGlobal(const Step& step) {
    GlobalSettings settings = DefaultGlobalSettings();
    settings.loaded = LoadStatus::kMissing;
    if (step.base == Base::kExisting) {
      settings = GlobalSettingsFromLines(step.old_lines);
      settings.read_lines = step.old_lines;
    }
    for (const Pair& pair : step.pairs)
      TakeGlobalValue(settings, *FindGlobalSetting(pair.keyword), pair.value);
    return Saved(SaveGlobalSettings(files_, clock_, settings, Unchanged::kLeave), step.target.file,
                 "saved");
  }

  // After a failure: the files that were saved before it, named.
  void NameTheSaved() {
    if (saved_.empty()) return;
    OutputText& text = report_.Error(kRefused).Own("saved before that: ");
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (i > 0) text.Own(", ");
      text.Name(saved_[i]);
    }
  }

  std::string ShownLines(const std::string& file, const std::vector<std::string>& old_lines,
                         const std::vector<std::string>& new_lines) const {
    OutputText out(options_.charset);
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
    return out.Text();
  }

  bool Saved(SaveStatus status, const std::string& file, std::string_view done) {
    if (status == SaveStatus::kSaved) {
      saved_.push_back(file);
      return true;
    }
    SaveFailure(report_, status, file, done, files_.LastFault());
    return false;
  }

  Files& files_;
  Clock& clock_;
  const ScriptOptions& options_;
  Report& report_;
  DirectoryNames names_;
  std::vector<Step> steps_;
  // Node 1 as this command leaves it: its step, where it plans node 1
  // itself, else its lines as read.
  std::optional<std::size_t> first_step_;
  std::optional<std::vector<std::string>> first_lines_;
  std::vector<std::string> saved_;
};

// Probes and then shows or writes what the steps planned.
void Finish(Changer& changer, const ScriptOptions& options, Report& report) {
  if (report.Failed() || !changer.Probe()) return;
  if (options.dry_run) {
    changer.Show();
  } else {
    changer.Write();
  }
}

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
          again.lines != settings.lines) {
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

// Prints JUXO.KEY's pairs, or with `only_if_there` none where there is no
// JUXO.KEY, and then gives false; false also after a message.
bool PrintGlobal(Files& files, Clock& clock, Printer& printer, Report& report,
                 const std::vector<std::string>& keywords, bool only_if_there = false) {
  GlobalSettings settings;
  const LoadStatus status = LoadGlobalSettings(files, clock, settings);
  if (status == LoadStatus::kFailed) {
    LoadFailure(report, status, kGlobalSettingsFile, files.LastFault());
    return false;
  }
  if (status == LoadStatus::kMissing && only_if_there) return false;
  if (only_if_there) report.Out().Own("[global]\n");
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
    LoadFailure(report, status, target.file, files.LastFault());
    if (status == LoadStatus::kMissing) NoSuchNode(report, target);
    if (status != LoadStatus::kLoaded) continue;
    if (headed) report.Out().Own("[node ").Own(Decimal(target.node)).Own("]\n");
    printer.Node(target.file, state.config, keywords);
  }
}

// --- node creation ---------------------------------------------------------------

// Node 1 from defaults without the site's values, the board's own: status
// 2, naming them.
bool SiteValuesGiven(const std::vector<Pair>& pairs, Report& report) {
  std::string missing;
  for (const SettingRow& row : kSettingRows) {
    if (!row.site) continue;
    const NodeLine line = row.line;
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

  std::optional<DirectoryNames> names;
  if (!global) {
    // A node that has no file is named before any other is read.
    names = ListNames(files, report);
    if (!names) return report.Take();
    for (const Target& target : *targets) {
      if (!names->Find(target.file) && !Stands(files, clock, target.file))
        NoSuchNode(report, target);
    }
    if (report.Failed()) return report.Take();
  }
  // Nothing to change: the files stay as they are.
  if (pairs.empty()) return report.Take();
  Changer changer(files, clock, options, report, std::move(names));
  if (global && !changer.Listed(kGlobalSettingsFile)) {
    // A forgotten -C would make a JUXO.KEY wherever the shell stands.
    const std::optional<std::vector<int>> nodes = ListedNodes(files, report);
    if (!nodes) return report.Take();
    if (nodes->empty()) {
      report.Error(kRefused).Own(
          "neither JUXO.KEY nor a node file here: is this the game's directory? Give -C DIR, "
          "or make node 1 first with --create 1 SystemName=... BBSDir=... DoorDir=...");
      return report.Take();
    }
  }
  for (const Target& target : *targets) {
    const std::vector<Pair> node_pairs = PairsFor(pairs, source, target.node);
    const bool planned = target.global ? changer.PlanGlobal(target, node_pairs)
                                       : changer.PlanNode(target, Base::kExisting, node_pairs);
    if (!planned) return report.Take();
  }
  Finish(changer, options, report);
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

  std::optional<DirectoryNames> names = ListNames(files, report);
  if (!names) return report.Take();
  std::vector<Target> made;
  for (const Target& target : *targets) {
    if (names->Find(target.file)) {
      // With --if-missing a node that stood before the command is passed
      // over in silence.
      if (!options.if_missing)
        report.Error(kRefused).Name(*names->Find(target.file)).Own(": the node exists already");
      continue;
    }
    made.push_back(target);
  }
  if (report.Failed()) return report.Take();
  const bool makes_first = !made.empty() && made.front().node == 1;
  if (makes_first && !SiteValuesGiven(pairs, report)) return report.Take();
  const OnExists on_exists = options.if_missing ? OnExists::kPassOver : OnExists::kRefuse;
  Changer changer(files, clock, options, report, std::move(names));
  for (const Target& target : made) {
    const Base base = target.node == 1 ? Base::kDefaults : Base::kFirst;
    if (!changer.PlanNode(target, base, PairsFor(pairs, source, target.node), on_exists)) {
      return report.Take();
    }
  }
  Finish(changer, options, report);
  return report.Take();
}

CommandResult ExportCommand(Files& files, Clock& clock, const ScriptOptions& options) {
  Report report(options.charset);
  const std::optional<std::vector<int>> nodes = ListedNodes(files, report);
  if (!nodes) return report.Take();
  // The bytes of a non-UTF-8 export are the files' own, as --get gives a pipe.
  report.Out().Own(kExportMark).Own(options.charset == Charset::kUtf8 ? kUtf8Name : kCp437Name);
  report.Out().Own("\n");
  // A board without JUXO.KEY exports no [global], so that its import makes none.
  Printer printer(options, report);
  PrintGlobal(files, clock, printer, report, AllKeywords(true), true);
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
  std::optional<DirectoryNames> names = ListNames(files, report);
  if (!names) return report.Take();
  const bool first_exists = names->Find(MakeNodeFileName(1)).has_value();
  if (!first_exists && sections.count(1) != 0 && !SiteValuesGiven(pairs[1], report)) {
    return report.Take();
  }
  // Every file read and every pair checked against its lines before any
  // file is written.
  Changer changer(files, clock, options, report, std::move(names));
  for (const auto& [node, section] : sections) {
    const Target& target = section.target;
    bool planned = false;
    if (target.global) {
      planned = changer.PlanGlobal(target, pairs[node]);
    } else if (changer.Listed(target.file)) {
      planned = changer.PlanNode(target, Base::kExisting, pairs[node]);
    } else {
      planned = changer.PlanNode(target, node == 1 ? Base::kDefaults : Base::kFirst, pairs[node],
                                 OnExists::kChange);
    }
    if (!planned) return report.Take();
  }
  Finish(changer, options, report);
  return report.Take();
}

}  // namespace juxo
