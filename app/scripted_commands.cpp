#include "app/scripted_commands.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/global_settings.h"
#include "node/node_config.h"
#include "node/node_layout.h"
#include "node/setting_rows.h"
#include "node/setting_values.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {
namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;

// What a command says, and its status: the worst of what happened.
class Report {
 public:
  explicit Report(Charset charset) : err_(charset), out_(charset) {}
  // "juxocfg: " and a line, begun here; the caller adds the rest.
  OutputText& Error(int status) {
    status_ = std::max(status_, status);
    if (open_) err_.Own("\n");
    open_ = true;
    return err_.Own("juxocfg: ");
  }
  OutputText& Out() { return out_; }
  CommandResult Take() {
    if (open_) err_.Own("\n");
    return {status_, out_.Text(), err_.Text()};
  }
  bool Failed() const { return status_ != 0; }

 private:
  OutputText err_;
  OutputText out_;
  int status_ = 0;
  bool open_ = false;
};

struct Target {
  bool global = false;
  std::int16_t node = 0;
  std::string file;  // JUXO.KEY or the node file's name as the program forms it
};

std::optional<Target> ParseTarget(const std::string& word, Report& report) {
  if (FoldCase(word) == "global") return Target{true, 0, kGlobalSettingsFile};
  const bool digits =
      !word.empty() && word.size() <= 5 &&
      std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
  const long number = digits ? std::stol(word) : 0;
  if (number < 1 || number > 32767) {
    report.Error(kUsage)
        .Own(QuotedWord(word))
        .Own(" is no node number (1 to 32767) and not global; see 'juxocfg --help'");
    return std::nullopt;
  }
  const auto node = static_cast<std::int16_t>(number);
  return Target{false, node, MakeNodeFileName(node)};
}

// The setting names a target knows, for a message: "A, B, C".
std::string KeywordList(const Target& target) {
  std::string list;
  auto add = [&](std::string_view keyword) {
    if (!list.empty()) list += ", ";
    list += keyword;
  };
  if (target.global) {
    for (const GlobalSetting& setting : kGlobalSettings) add(setting.keyword);
  } else {
    for (const NodeSetting& setting : kNodeSettings) add(setting.keyword);
  }
  return list;
}

// A keyword of the target in its own spelling, or none.
std::optional<std::string> KnownKeyword(const Target& target, std::string_view word) {
  if (!target.global) {
    const NodeSetting* setting = FindNodeSetting(word);
    return setting ? std::optional<std::string>(setting->keyword) : std::nullopt;
  }
  const GlobalSetting* setting = FindGlobalSetting(word);
  return setting ? std::optional<std::string>(setting->keyword) : std::nullopt;
}

void UnknownKeyword(Report& report, const Target& target, std::string_view word) {
  report.Error(kUsage)
      .Own("unknown keyword ")
      .Own(QuotedWord(word))
      .Own(" for ")
      .Name(target.file)
      .Own("; the keywords: ")
      .Own(KeywordList(target));
}

struct Pair {
  std::string keyword;  // the target's own spelling
  std::string value;    // CP437
};

// The pairs of the words, checked for form, keyword and character set.
std::vector<Pair> ReadPairs(const Target& target, const std::vector<std::string>& words,
                            Charset charset, Report& report) {
  std::vector<Pair> pairs;
  for (const std::string& word : words) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) {
      report.Error(kUsage)
          .Own(QuotedWord(word))
          .Own(" is no KEYWORD=VALUE pair; see 'juxocfg --help'");
      continue;
    }
    const std::string given = word.substr(0, equals);
    const std::optional<std::string> keyword = KnownKeyword(target, given);
    if (!keyword) {
      UnknownKeyword(report, target, given);
      continue;
    }
    const bool twice = std::any_of(pairs.begin(), pairs.end(),
                                   [&](const Pair& pair) { return pair.keyword == *keyword; });
    if (twice) {
      report.Error(kUsage).Own(*keyword).Own(" is given twice");
      continue;
    }
    const std::optional<std::string> value = Cp437FromLocaleText(word.substr(equals + 1), charset);
    if (!value) {
      report.Error(kRefused)
          .Name(target.file)
          .Own(" ")
          .Own(*keyword)
          .Own(": the value holds a character that code page 437 does not have");
      continue;
    }
    pairs.push_back({*keyword, *value});
  }
  return pairs;
}

// The lines of standard input that hold pairs.
std::vector<std::string> InputWords(std::string_view input) {
  std::vector<std::string> words;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    std::string line(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.starts_with('#')) continue;
    words.push_back(line);
  }
  return words;
}

OutputText& Refusal(Report& report, const Target& target, const Pair& pair) {
  return report.Error(kRefused)
      .Name(target.file)
      .Own(" ")
      .Own(pair.keyword)
      .Own("=")
      .Data(pair.value)
      .Own(": ");
}

void Refusal(Report& report, const Target& target, const Pair& pair,
             const SettingRefusal& refusal) {
  OutputText& text = Refusal(report, target, pair);
  if (refusal.finding) {
    DescribeValueFinding(text, *refusal.finding);
  } else {
    text.Own(refusal.why);
  }
}

// "Can't open NAME" and the like, as the menus would show it: one line.
void ReportLoad(Report& report, LoadStatus status, const std::string& file) {
  if (status == LoadStatus::kFailed) report.Error(kRefused).Own("Can't open ").Name(file);
}

void ReportSave(Report& report, SaveStatus status, const std::string& file) {
  if (status != SaveStatus::kSaved) report.Error(kRefused).Own(SaveFailureText(status)).Name(file);
}

std::vector<SettingPair> NodePairs(const std::vector<Pair>& pairs) {
  std::vector<SettingPair> node_pairs;
  for (const Pair& pair : pairs) {
    node_pairs.push_back({&RowOf(FindNodeSetting(pair.keyword)->line), pair.value});
  }
  return node_pairs;
}

// --- JUXO.KEY ---------------------------------------------------------------

// --- node files -------------------------------------------------------------

// The directory's names, asked of once for the look-ups that follow, so
// that a file another node holds is not waited for here. None after a
// message when the directory cannot be listed.
std::optional<DirectoryNames> ListNames(Files& files, Report& report) {
  DirectoryNames names;
  if (names.List(files)) return names;
  report.Error(kUsage).Own("the current directory cannot be read");
  return std::nullopt;
}

void NoSuchNode(Report& report, const Target& target) {
  report.Error(kRefused).Name(target.file).Own(": no such node; create it with --create");
}

// Loads the target node's file, which must exist. False after a message.
bool LoadNode(Files& files, Clock& clock, const Target& target, NodeState& state, Report& report) {
  const std::optional<DirectoryNames> names = ListNames(files, report);
  if (!names) return false;
  if (!names->Find(target.file)) {
    NoSuchNode(report, target);
    return false;
  }
  state.CurrentNode = target.node;
  state.NodeFileName = target.file;
  const LoadStatus status = LoadNodeConfig(files, clock, state);
  ReportLoad(report, status, target.file);
  if (status == LoadStatus::kMissing) NoSuchNode(report, target);
  return status == LoadStatus::kLoaded;
}

}  // namespace

CommandResult SetCommand(Files& files, Clock& clock, Charset charset,
                         const std::vector<std::string>& operands,
                         std::string_view standard_input) {
  Report report(charset);
  const std::optional<Target> target = ParseTarget(operands.front(), report);
  if (!target) return report.Take();
  std::vector<std::string> words(operands.begin() + 1, operands.end());
  if (std::find(words.begin(), words.end(), "-") != words.end()) {
    if (words.size() > 1) {
      report.Error(kUsage).Own(
          "- reads the pairs from standard input and takes no pairs beside it");
      return report.Take();
    }
    words = InputWords(standard_input);
  }
  std::vector<Pair> pairs = ReadPairs(*target, words, charset, report);
  if (report.Failed()) return report.Take();

  if (target->global) {
    // The values first, so that a refusal waits for no file.
    GlobalSettings trial = DefaultGlobalSettings();
    for (const Pair& pair : pairs) {
      const std::string why = TakeGlobalValue(trial, *FindGlobalSetting(pair.keyword), pair.value);
      if (!why.empty()) Refusal(report, *target, pair).Own(why);
    }
    if (report.Failed() || pairs.empty()) return report.Take();
    GlobalSettings settings;
    LoadGlobalSettings(files, clock, settings);
    for (const Pair& pair : pairs)
      TakeGlobalValue(settings, *FindGlobalSetting(pair.keyword), pair.value);
    ReportSave(report, SaveGlobalSettings(files, clock, settings), target->file);
    return report.Take();
  }

  const std::vector<SettingPair> node_pairs = NodePairs(pairs);
  for (const SettingRefusal& refusal : RefusedValues(node_pairs)) {
    Refusal(report, *target, pairs[refusal.pair], refusal);
  }
  if (report.Failed()) return report.Take();
  NodeState state;
  if (!LoadNode(files, clock, *target, state, report)) return report.Take();
  // Nothing to change: the file stays as it is.
  if (pairs.empty()) return report.Take();
  for (const SettingRefusal& refusal : ApplySettingPairs(state.config, node_pairs)) {
    Refusal(report, *target, pairs[refusal.pair], refusal);
  }
  if (report.Failed()) return report.Take();
  ReportSave(report, SaveNodeConfig(files, clock, state), target->file);
  return report.Take();
}

CommandResult GetCommand(Files& files, Clock& clock, Charset charset, bool to_terminal,
                         const std::vector<std::string>& operands) {
  Report report(charset);
  const std::optional<Target> target = ParseTarget(operands.front(), report);
  if (!target) return report.Take();
  std::vector<std::string> keywords;
  for (auto word = operands.begin() + 1; word != operands.end(); ++word) {
    if (const std::optional<std::string> keyword = KnownKeyword(*target, *word)) {
      keywords.push_back(*keyword);
    } else {
      UnknownKeyword(report, *target, *word);
    }
  }
  if (report.Failed()) return report.Take();
  if (keywords.empty()) {
    if (target->global) {
      for (const GlobalSetting& setting : kGlobalSettings) keywords.emplace_back(setting.keyword);
    } else {
      for (const NodeSetting& setting : kNodeSettings) keywords.emplace_back(setting.keyword);
    }
  }

  // Outside UTF-8 a value goes to a pipe or a file as the file's own bytes,
  // as cat would give them, so that --set takes it back unchanged. A
  // terminal gets the safe display, which cannot be taken back where it
  // shows a byte as "?".
  auto print = [&](const std::string& keyword, const std::string& value,
                   const std::function<void(OutputText&)>& problem) {
    // A value --set would refuse, or one with a control code, never goes out raw.
    const bool raw =
        charset != Charset::kUtf8 && !to_terminal && !problem && !HoldsControlCode(value);
    std::string shown;
    AppendDataText(shown, value, charset);
    const bool lost = !raw && charset != Charset::kUtf8 && shown != value;
    if (problem || lost) {
      report.Out().Own("#");
      OutputText& text = report.Error(0)
                             .Name(target->file)
                             .Own(" ")
                             .Own(keyword)
                             .Own(": the value cannot be given back to --set as it stands (");
      if (problem) {
        problem(text);
      } else {
        text.Own("this terminal shows some of its bytes as ?");
      }
      text.Own("), so it is printed behind a #");
    }
    report.Out().Own(keyword).Own("=");
    if (raw) {
      report.Out().Raw(value);
    } else {
      report.Out().Data(value);
    }
    report.Out().Own("\n");
  };
  if (target->global) {
    GlobalSettings settings;
    if (LoadGlobalSettings(files, clock, settings) == LoadStatus::kFailed) {
      ReportLoad(report, LoadStatus::kFailed, target->file);
      return report.Take();
    }
    for (const std::string& keyword : keywords) {
      const GlobalSetting& setting = *FindGlobalSetting(keyword);
      const std::string value = GlobalWord(settings, setting);
      GlobalSettings again = settings;
      std::string problem = TakeGlobalValue(again, setting, value);
      if (problem.empty() && settings.loaded == LoadStatus::kLoaded &&
          again.Lines != settings.Lines) {
        problem = "the line in the file is not the one that this value stores";
      }
      print(
          keyword, value,
          problem.empty() ? std::function<void(OutputText&)>()
                          : [&](OutputText& text) { text.Own(problem); });
    }
    return report.Take();
  }
  NodeState state;
  if (!LoadNode(files, clock, *target, state, report)) return report.Take();
  for (const std::string& keyword : keywords) {
    const SettingWord word = SettingValueOf(state.config, RowOf(FindNodeSetting(keyword)->line));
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
    print(keyword, word.value, problem);
  }
  return report.Take();
}

CommandResult CreateCommand(Files& files, Clock& clock, Charset charset,
                            const std::vector<std::string>& operands) {
  Report report(charset);
  const std::optional<Target> target = ParseTarget(operands.front(), report);
  if (!target) return report.Take();
  if (target->global) {
    report.Error(kUsage).Own(
        "--create makes node files; JUXO.KEY is made by the first --set global");
    return report.Take();
  }
  const std::string first = MakeNodeFileName(1);
  const std::optional<DirectoryNames> names = ListNames(files, report);
  if (!names) return report.Take();
  if (names->Find(target->file)) {
    report.Error(kRefused).Name(target->file).Own(": the node exists already");
    return report.Take();
  }
  if (!names->Find(first)) {
    report.Error(kRefused).Name(first).Own(": no such node; every new node is a copy of node 1");
    return report.Take();
  }
  NodeState state;
  state.CurrentNode = target->node;
  state.NodeFileName = target->file;
  const CreateOutcome outcome = CreateNodeFromFirst(files, clock, state);
  ReportLoad(report, outcome.first, first);
  ReportSave(report, outcome.save, target->file);
  return report.Take();
}

}  // namespace juxo
