/*
 * Turns the words of a scripted command into targets and checked pairs, and words the errors on
 * the way. A command first calls ParseTargets, then ReadPairs, then ValuesHold on what PairsFor
 * makes for each target, and looks at the Report between the steps. Errors go into that shared
 * Report, whose status only rises, so one run can name several bad words. The later steps look
 * keywords up without a check and rely on ReadPairs having let only known ones through.
 */
#include "app/script_words.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/overview.h"
#include "config/global_settings.h"
#include "config/node_config.h"
#include "config/node_layout.h"
#include "config/setting_rows.h"
#include "util/text.h"

namespace juxo::script {

// The number must already lie in 1 to 32767, as NodeNumber ensures, or the cast would change it.
// The name is the one the program forms; the directory's own spelling may differ and is looked up
// later.
Target NodeTarget(int node) {
  const auto number = static_cast<std::int16_t>(node);
  return Target{false, number, MakeNodeFileName(number)};
}

// A node number in decimal digits, 1 to 32767; none otherwise.
std::optional<int> NodeNumber(std::string_view word) {
  // Five digits are enough for 32767 and keep std::stoi within int, so it cannot throw. Leading
  // zeros count: 00007 is node 7, 000007 is refused. The empty word needs its own test because
  // all_of accepts it.
  if (word.empty() || word.size() > 5) return std::nullopt;
  // Without this std::stoi would take "+5", " 5" and "5x" as 5.
  if (!std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int number = std::stoi(std::string(word));
  if (number < 1 || number > kLastNode) return std::nullopt;
  return number;
}

// The node files that --list lists, in node order; none after a message
// when the directory cannot be read.
std::optional<std::vector<int>> ListedNodes(Files& files, Report& report) {
  const std::optional<DirectoryScan> scan = ScanGameDirectory(files);
  if (!scan) {
    report.Error(kUsage).Own("the current directory cannot be read");
    return std::nullopt;
  }
  // A directory without node files gives an empty vector, not none; --set global tells the two
  // apart.
  std::vector<int> nodes;
  scan->nodes.Each([&](NodeFile& node) {
    nodes.push_back(node.node);
    return true;
  });
  return nodes;
}

// The targets that a word names: "global", or nodes in ascending order,
// each once. None after a message.
std::optional<std::vector<Target>> ParseTargets(const std::string& word, bool all_allowed,
                                                Files& files, Report& report) {
  // Only the whole word counts: "global,2" goes on to the list below and is refused there.
  if (FoldCase(word) == "global") return std::vector<Target>{{true, 0, kGlobalSettingsFile}};
  // The set sorts and drops repeats: "5,2-4,3" becomes 2, 3, 4, 5. Commands that make nodes need
  // node 1 in front, since the others are copied from it.
  std::set<int> nodes;
  // Only "all" can end in an empty result. CreateCommand passes false here and so may use front()
  // unchecked.
  if (all_allowed && FoldCase(word) == "all") {
    const std::optional<std::vector<int>> listed = ListedNodes(files, report);
    if (!listed) return std::nullopt;
    nodes.insert(listed->begin(), listed->end());
  } else {
    std::string_view rest = word;
    bool good = !rest.empty();
    while (good && !rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      // In "2," nothing is left after the comma and the loop would end content, so the trailing
      // comma is caught here. In "2,,5" the empty item fails in NodeNumber.
      if (comma != std::string_view::npos && rest.empty()) good = false;
      const std::size_t dash = item.find('-');
      const std::optional<int> first = NodeNumber(item.substr(0, dash));
      // Without a dash the item is a range of one. "2-8" gives 2 and 8; "2-" and "-5" fail on an
      // empty half, "2-4-6" on "4-6", which is not all digits.
      const std::optional<int> last =
          dash == std::string_view::npos ? first : NodeNumber(item.substr(dash + 1));
      // A backward range such as 8-2 is refused, not turned round; 3-3 is node 3.
      if (!first || !last || *last < *first) {
        good = false;
        break;
      }
      for (int node = *first; node <= *last; ++node) nodes.insert(node);
    }
    if (!good) {
      report.Error(kUsage)
          .Own(QuotedWord(word))
          .Own(all_allowed ? " is no node number (1 to 32767), range (2-8), list (2,5), all or "
                             "global; see 'juxocfg --help'"
                           : " is no node number (1 to 32767), range (2-8), list (2,5) or "
                             "global; see 'juxocfg --help'");
      return std::nullopt;
    }
  }
  std::vector<Target> targets;
  for (int node : nodes) targets.push_back(NodeTarget(node));
  return targets;
}

namespace {

// The setting names a target knows, for a message: "A, B, C".
std::string KeywordList(bool global) {
  std::string list;
  auto add = [&](std::string_view keyword) {
    if (!list.empty()) list += ", ";
    list += keyword;
  };
  // The names come from the setting tables, so a keyword added there appears in the message by
  // itself.
  if (global) {
    for (const GlobalSetting& setting : kGlobalSettings) add(setting.keyword);
  } else {
    for (const NodeSetting& setting : kNodeSettings) add(setting.keyword);
  }
  return list;
}

}  // namespace

// A keyword of the target in its own spelling, or none.
std::optional<std::string> KnownKeyword(bool global, std::string_view word) {
  if (!global) {
    // The table's spelling goes back, not the typed one, so that later steps can compare keywords
    // with ==.
    const NodeSetting* setting = FindNodeSetting(word);
    return setting ? std::optional<std::string>(setting->keyword) : std::nullopt;
  }
  const GlobalSetting* setting = FindGlobalSetting(word);
  return setting ? std::optional<std::string>(setting->keyword) : std::nullopt;
}

// `file`: the one file the command is about, or empty for several nodes.
void UnknownKeyword(Report& report, bool global, std::string_view word, const std::string& file) {
  // The reference is to the report's open error line, which must be finished before the next Error
  // call begins another.
  OutputText& text =
      report.Error(kUsage).Own("unknown keyword ").Own(QuotedWord(word)).Own(" for ");
  if (file.empty()) {
    text.Own("a node file");
  } else {
    text.Name(file);
  }
  text.Own("; the keywords: ").Own(KeywordList(global));
}

// The pairs of the words, checked for form, keyword and character set. A
// repeated keyword is named once.
std::vector<Pair> ReadPairs(bool global, const std::vector<std::string>& words,
                            const ValueSource& source, const std::string& file, Report& report) {
  std::vector<Pair> pairs;
  std::set<std::string> repeated;
  // A bad word is reported and skipped, so the rest are still checked. The result then lacks
  // pairs, and the caller must look at Failed() before using it.
  for (const std::string& word : words) {
    // The first = splits the word: "SystemName=A=B" has the value "A=B", and "SystemName=" an
    // empty one.
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) {
      report.Error(kUsage)
          .Own(QuotedWord(word))
          .Own(" is no KEYWORD=VALUE pair; see 'juxocfg --help'");
      continue;
    }
    const std::string given = word.substr(0, equals);
    const std::optional<std::string> keyword = KnownKeyword(global, given);
    if (!keyword) {
      UnknownKeyword(report, global, given, file);
      continue;
    }
    const bool twice = std::any_of(pairs.begin(), pairs.end(),
                                   [&](const Pair& pair) { return pair.keyword == *keyword; });
    if (twice) {
      // insert reports true only for the first repeat, so a keyword given three times earns one
      // message.
      if (repeated.insert(*keyword).second)
        report.Error(kUsage).Own(*keyword).Own(" is given twice");
      continue;
    }
    const std::optional<std::string> value =
        Cp437FromLocaleText(word.substr(equals + 1), source.charset);
    if (!value) {
      // The word is well formed and only its value cannot be stored, hence a refusal and not a
      // usage error.
      OutputText& text = report.Error(kRefused);
      if (!file.empty()) text.Name(file).Own(" ");
      text.Own(*keyword).Own(": the value holds a character that code page 437 does not have");
      continue;
    }
    pairs.push_back({*keyword, *value});
  }
  return pairs;
}

namespace {

// A command line's value for one node: %N its number, %% a %.
std::string ForNode(const std::string& value, int node) {
  std::string made;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // For node 3, "NODE%N" becomes "NODE3". A % before any other character, or at the end, stays
    // as it is.
    if (value[i] == '%' && i + 1 < value.size() && (value[i + 1] == 'N' || value[i + 1] == '%')) {
      made += value[i + 1] == 'N' ? Decimal(static_cast<long>(node)) : "%";
      // Steps over the second character, so that "%%N" gives "%N" and its N is not taken for a
      // node number.
      ++i;
    } else {
      made += value[i];
    }
  }
  return made;
}

}  // namespace

std::vector<Pair> PairsFor(const std::vector<Pair>& pairs, const ValueSource& source, int node) {
  // Values from a text stay untouched, so a %N that --get or --export printed goes back into the
  // file unchanged.
  if (!source.command_line) return pairs;
  std::vector<Pair> made = pairs;
  for (Pair& pair : made) pair.value = ForNode(pair.value, node);
  return made;
}

// The lines of a text that hold pairs or section names.
std::vector<std::string> InputWords(std::string_view input) {
  std::vector<std::string> words;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    std::string line(input.substr(0, end));
    // The last line may lack its newline; npos + 1 would wrap to 0, remove nothing and loop
    // forever.
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested after the CR is gone, so a blank CR LF line is skipped too. This also passes over the
    // values that --get prints behind a #.
    if (line.empty() || line.starts_with('#')) continue;
    words.push_back(line);
  }
  return words;
}

OutputText& RefusedPair(Report& report, const Target& target, const Pair& pair) {
  OutputText& text = report.Error(kRefused).Name(target.file).Own(" ").Own(pair.keyword).Own("=");
  return ShownValue(text, pair.value).Own(": ");
}

void RefusedPair(Report& report, const Target& target, const Pair& pair,
                 const SettingRefusal& refusal) {
  OutputText& text = RefusedPair(report, target, pair);
  if (refusal.finding) {
    DescribeValueFinding(text, *refusal.finding);
  } else {
    text.Own(refusal.why);
  }
}

// "Can't open NAME" and the like, as the menus would show it: one line.
void FaultLine(Report& report, const std::string& file, std::string_view done, FileFault fault) {
  OutputText& text = report.Error(kRefused).Name(file).Own(": cannot be ").Own(done);
  // The 20 seconds are written out here and must follow kLimitSeconds, the limit of the wait
  // itself.
  if (fault == FileFault::kHeld) {
    text.Own(": held by another process for 20 seconds");
  } else if (fault != FileFault::kNone) {
    text.Own(": ").Own(FileFaultText(fault));
  }
}

void LoadFailure(Report& report, LoadStatus status, const std::string& file, FileFault fault) {
  // A missing file is left to the caller, which may have defaults for it or its own message.
  if (status == LoadStatus::kFailed) FaultLine(report, file, "read", fault);
}

void SaveFailure(Report& report, SaveStatus status, const std::string& file, std::string_view done,
                 FileFault fault) {
  if (status == SaveStatus::kSaved) return;
  // The new content is in place, yet this counts as a failure: the status becomes 1 and
  // Changer::Write stops here.
  if (status == SaveStatus::kCantSync) {
    OutputText& text = report.Error(kRefused).Name(file).Own(
        ": saved, but it may not have reached the disk: the last flush failed");
    if (fault != FileFault::kNone && fault != FileFault::kHeld)
      text.Own(" (").Own(FileFaultText(fault)).Own(")");
    return;
  }
  FaultLine(report, file, done, fault);
}

bool Stands(Files& files, Clock& clock, const std::string& name) {
  if (!files.NameCanLapse()) return false;
  // Anything but kMissing counts, so a file that is held or refuses to open still stands.
  return AcrossLapses(files, clock, [&] { return files.TryOpen(name, OpenMode::kReadBinary); }) !=
         Outcome::kMissing;
}

std::vector<SettingPair> NodePairs(const std::vector<Pair>& pairs) {
  std::vector<SettingPair> node_pairs;
  for (const Pair& pair : pairs) {
    // Order and count stay those of `pairs`, because a refusal's index is used on both vectors.
    // The keyword must be a known one, or the look-up would give null.
    node_pairs.push_back({&RowOf(FindNodeSetting(pair.keyword)->line), pair.value});
  }
  return node_pairs;
}

// The refusals that the values alone earn, before any file is read.
bool ValuesHold(const Target& target, const std::vector<Pair>& pairs, Report& report) {
  bool hold = true;
  if (target.global) {
    // A throwaway copy of the defaults takes the values, so nothing of the real settings is
    // touched. An empty answer means the value was accepted.
    GlobalSettings trial = DefaultGlobalSettings();
    for (const Pair& pair : pairs) {
      const std::string why = TakeGlobalValue(trial, *FindGlobalSetting(pair.keyword), pair.value);
      if (!why.empty()) {
        RefusedPair(report, target, pair).Own(why);
        hold = false;
      }
    }
    return hold;
  }
  // Passing here is not final: the pairs are applied again to each file's own lines, which can
  // still refuse them.
  for (const SettingRefusal& refusal : RefusedValues(NodePairs(pairs))) {
    RefusedPair(report, target, pairs[refusal.pair], refusal);
    hold = false;
  }
  return hold;
}

// The directory's names, asked of once for the look-ups that follow, so
// that a file another node holds is not waited for here. None after a
// message when the directory cannot be listed.
std::optional<DirectoryNames> ListNames(Files& files, Report& report) {
  DirectoryNames names;
  // The caller hands this listing on to Changer, which then need not list the directory again at
  // its start.
  if (names.List(files)) return names;
  report.Error(kUsage).Own("the current directory cannot be read");
  return std::nullopt;
}

void NoSuchNode(Report& report, const Target& target) {
  report.Error(kRefused).Name(target.file).Own(": no such node; create it with --create");
}

}  // namespace juxo::script
