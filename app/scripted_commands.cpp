/*
 * Carries out one scripted command on one file and returns its status and texts instead of
 * printing them. ParseTarget turns the first operand into a file name, and SetCommand and
 * GetCommand check their other words before they load anything. The file routines run on an Io
 * built around a MessageConsole; node loads, saves and the creation of a node tell of a failure by
 * what they write there, and Reported moves that text into the Report. The Report gathers the
 * error lines and the highest status, and every way out of a command goes through its Take.
 */
#include "app/scripted_commands.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/global_settings.h"
#include "console/console.h"
#include "console/io.h"
#include "node/node_config.h"
#include "node/node_layout.h"
#include "node/setting_values.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {
namespace {

// Report keeps the larger status, so the order of these values matters: a usage error outranks a
// refusal.
constexpr int kRefused = 1;
constexpr int kUsage = 2;

// The console that the node and JUXO.KEY operations report through: what
// they would show becomes the text of one message, and no pause is made.
// Nothing here reads a key.
class MessageConsole final : public Console {
 public:
  explicit MessageConsole(Charset charset) : text_(charset) {}
  // An operation that asked for a key would meet the end of input at once instead of waiting;
  // nothing in the commands below catches this.
  int ReadKey() override { throw EndOfInput{}; }
  void Write(std::string_view text) override { Gather().Own(text); }
  void WriteData(std::string_view text) override { Gather().Data(text); }
  void WriteHostText(std::string_view text) override { Gather().Name(text); }
  void PutChar(unsigned char code) override {
    // The view has length 1, so the byte needs no terminator and a zero byte is passed on as well.
    Gather().Data(std::string_view(reinterpret_cast<const char*>(&code), 1));
  }
  void Pause(int) override {}
  // What was shown since the last call, line feeds and blanks around it
  // dropped; empty when nothing was.
  std::string Take() {
    // The gathered text is never cut; taken_ marks how far it has been handed out. If 30 bytes
    // were there at the last call, this one starts at byte 30.
    std::string said = text_.Text().substr(taken_);
    taken_ = text_.Text().size();
    const std::size_t first = said.find_first_not_of("\n ");
    // Text of blanks alone must leave here, because the loop below relies on a character that is
    // neither blank nor line feed to stop at.
    if (first == std::string::npos) return "";
    said.erase(0, first);
    while (said.back() == '\n' || said.back() == ' ') said.pop_back();
    // Line feeds inside the text become blanks, so that a message shown over several rows stays
    // one line: "\nCan't open\nJUXO2.CFG \n" comes out as "Can't open JUXO2.CFG".
    std::replace(said.begin(), said.end(), '\n', ' ');
    return said;
  }

 private:
  OutputText& Gather() { return text_; }
  OutputText text_;
  std::size_t taken_ = 0;
};

// What a command says, and its status: the worst of what happened.
class Report {
 public:
  explicit Report(Charset charset) : err_(charset), out_(charset) {}
  // "juxocfg: " and a line, begun here; the caller adds the rest.
  OutputText& Error(int status) {
    // A later, milder error cannot lower the status. Status 0 writes a notice that leaves the
    // command successful, as GetCommand does for values it marks with "#".
    status_ = std::max(status_, status);
    // The caller goes on appending to the returned text, so a line can be ended only when the next
    // one begins, or in Take.
    if (open_) err_.Own("\n");
    open_ = true;
    return err_.Own("juxocfg: ");
  }
  OutputText& Out() { return out_; }
  CommandResult Take() {
    // Ends the last line but leaves open_ set, so Take belongs at the very end of a command, once.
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

// For the global target node stays 0 and has no meaning; file is filled in either way.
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
  // At most five digits get this far, so stol cannot overflow: 99999 is converted and then refused
  // by the range check. Words such as "-1", "2x" or an empty one become 0 and fail the same check,
  // while "007" is node 7.
  const long number = digits ? std::stol(word) : 0;
  if (number < 1 || number > 32767) {
    report.Error(kUsage)
        .Own(QuotedWord(word))
        .Own(" is no node number (1 to 32767) and not global; see 'juxocfg --help'");
    return std::nullopt;
  }
  const auto node = static_cast<std::int16_t>(number);
  // The name is formed from the number and not from the word, so "7" and "007" mean the same file.
  return Target{false, node, MakeNodeFileName(node)};
}

// The setting names a target knows, for a message: "A, B, C".
std::string KeywordList(const Target& target) {
  if (target.global)
    return std::string(kPlaysPerDayKeyword) + ", " + std::string(kMultinodeKeyword);
  std::string list;
  for (const NodeSetting& setting : kNodeSettings) {
    if (!list.empty()) list += ", ";
    list += setting.keyword;
  }
  return list;
}

// A keyword of the target in its own spelling, or none.
std::optional<std::string> KnownKeyword(const Target& target, std::string_view word) {
  // Giving back the table's spelling lets the rest of the code compare keywords with a plain ==,
  // and it means that a later FindNodeSetting on the result finds its entry.
  if (!target.global) {
    const NodeSetting* setting = FindNodeSetting(word);
    return setting ? std::optional<std::string>(setting->keyword) : std::nullopt;
  }
  for (std::string_view keyword : {kPlaysPerDayKeyword, kMultinodeKeyword}) {
    if (FoldCase(keyword) == FoldCase(word)) return std::string(keyword);
  }
  return std::nullopt;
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
    // Only the first "=" splits the word, so "SystemName=A=B" has the value "A=B". "SystemName="
    // passes with an empty value, which is left to the later checks; "=A" has no keyword and is
    // refused.
    if (equals == std::string::npos || equals == 0) {
      report.Error(kUsage)
          .Own(QuotedWord(word))
          .Own(" is no KEYWORD=VALUE pair; see 'juxocfg --help'");
      // Going on to the next word lets one run name all the bad words. The caller must ask Failed
      // before it uses the pairs, since the refused ones are left out.
      continue;
    }
    const std::string given = word.substr(0, equals);
    const std::optional<std::string> keyword = KnownKeyword(target, given);
    if (!keyword) {
      UnknownKeyword(report, target, given);
      continue;
    }
    // Compares the table's spelling, so "multinode=on" and "MULTINODE=off" count as the same
    // keyword given twice.
    const bool twice = std::any_of(pairs.begin(), pairs.end(),
                                   [&](const Pair& pair) { return pair.keyword == *keyword; });
    if (twice) {
      report.Error(kUsage).Own(*keyword).Own(" is given twice");
      continue;
    }
    const std::optional<std::string> value = Cp437FromLocaleText(word.substr(equals + 1), charset);
    if (!value) {
      // A value that cannot be converted is a refusal, status 1; the faults in a word's form above
      // are usage errors, status 2.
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
    // The last line may lack its line feed. Then end is npos, and end + 1 would wrap to 0, remove
    // nothing and keep the loop running for ever.
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines with "#" include those that GetCommand prints for values it cannot give back, so its
    // output can be fed in here and leaves those settings as they are.
    if (line.empty() || line.starts_with('#')) continue;
    words.push_back(line);
  }
  return words;
}

void Refusal(Report& report, const Target& target, const Pair& pair, const std::string& why) {
  report.Error(kRefused)
      .Name(target.file)
      .Own(" ")
      .Own(pair.keyword)
      .Own("=")
      .Data(pair.value)
      .Own(": ")
      .Own(why);
}

// A message of the node or JUXO.KEY operations, if they showed one.
bool Reported(Report& report, MessageConsole& console) {
  const std::string said = console.Take();
  // Silence counts as success: the text on the console is the only sign of failure looked at here.
  // Take hands a message out once, so a second call does not report it again.
  if (said.empty()) return false;
  report.Error(kRefused).Own(said);
  return true;
}

// --- JUXO.KEY ---------------------------------------------------------------

std::string ApplyGlobalValue(GlobalSettings& settings, const Pair& pair) {
  if (HoldsControlCode(pair.value)) return "a control character cannot be stored";
  std::string value = pair.value;
  TrimTrailing(value);
  if (pair.keyword == kPlaysPerDayKeyword) {
    // As the plays-per-day screen: a minus first is refused, and the text
    // is stored as typed.
    if (value.starts_with('-')) return "No NEGATIVE numbers, PLEASE.";
    // Measured after the trailing blanks are gone, so "10" followed by six blanks still fits.
    if (value.size() > 5) return "at most 5 characters fit";
    // The setting is kept twice, as text in Slots and as a number, and both must change together.
    // All the checks come before this point, so a refused value leaves settings untouched.
    settings.Slots[2] = value;
    settings.PlaysPerDay = DecimalValue(value);
    return "";
  }
  const std::string folded = FoldCase(value);
  if (folded != "on" && folded != "off" && folded != "1" && folded != "0") return "on or off";
  const bool on = folded == "on" || folded == "1";
  // The words are stored as digits: "On" is folded to "on" and becomes "1" in the slot and 1 in
  // MultinodeState.
  settings.Slots[3] = on ? "1" : "0";
  settings.MultinodeState = on ? 1 : 0;
  return "";
}

std::string GlobalValueOf(const GlobalSettings& settings, std::string_view keyword) {
  // Returns the stored text and not the number, so that --get shows the line as it was kept,
  // leading zeros included.
  if (keyword == kPlaysPerDayKeyword) return settings.Slots[2];
  return settings.MultinodeState == 1 ? "on" : "off";
}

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

// Loads the target node's file, which must exist. False after a message.
bool LoadNode(Io& io, MessageConsole& console, const Target& target, NodeState& state,
              Report& report) {
  const std::optional<DirectoryNames> names = ListNames(io.files, report);
  if (!names) return false;
  // Asked before the load so that a missing node gets a message of its own, with the way to create
  // it.
  if (!names->Find(target.file)) {
    report.Error(kRefused).Name(target.file).Own(": no such node; create it with --create");
    return false;
  }
  // LoadNodeConfig learns which file to read only from state, so the number and the name must be
  // set first and must belong to the same node.
  state.CurrentNode = target.node;
  state.NodeFileName = target.file;
  LoadNodeConfig(io, state);
  return !Reported(report, console);
}

}  // namespace

// Goes in stages, and an error in one ends the command before the next: target, form of the pairs,
// load, values, save. The new values are built up in memory, so a refused one means that nothing
// is written. The operands must hold at least the target, since front() is taken unchecked.
CommandResult SetCommand(Files& files, Clock& clock, Charset charset,
                         const std::vector<std::string>& operands,
                         std::string_view standard_input) {
  Report report(charset);
  const std::optional<Target> target = ParseTarget(operands.front(), report);
  if (!target) return report.Take();
  std::vector<std::string> words(operands.begin() + 1, operands.end());
  if (std::find(words.begin(), words.end(), "-") != words.end()) {
    // The count includes "-" itself, so anything above 1 means that other words stand beside it.
    if (words.size() > 1) {
      report.Error(kUsage).Own(
          "- reads the pairs from standard input and takes no pairs beside it");
      return report.Take();
    }
    // The lines take the place of the words and pass the same checks. Input without any pair
    // leaves the list empty, and the file is then loaded and saved with no setting changed.
    words = InputWords(standard_input);
  }
  std::vector<Pair> pairs = ReadPairs(*target, words, charset, report);
  if (report.Failed()) return report.Take();

  MessageConsole console(charset);
  Io io{console, files, clock};
  if (target->global) {
    GlobalSettings settings;
    LoadGlobalSettings(io, settings);
    // The loop does not stop at a refusal, so each bad value gets its own line before the command
    // gives up.
    for (const Pair& pair : pairs) {
      if (std::string why = ApplyGlobalValue(settings, pair); !why.empty()) {
        Refusal(report, *target, pair, why);
      }
    }
    if (report.Failed()) return report.Take();
    SaveGlobalSettings(io, settings);
    Reported(report, console);
    return report.Take();
  }

  NodeState state;
  if (!LoadNode(io, console, *target, state, report)) return report.Take();
  // The com driver first: the port lines follow it, whatever the order given.
  std::stable_partition(pairs.begin(), pairs.end(),
                        [](const Pair& pair) { return pair.keyword == KeywordOf(kNoFossil); });
  // Each pair is applied to this one copy, so a later pair is judged against what the earlier ones
  // stored; that is why the order set above has an effect.
  NodeConfig changed = state.config;
  for (const Pair& pair : pairs) {
    if (std::string why = ApplySettingValue(changed, *FindNodeSetting(pair.keyword), pair.value);
        !why.empty()) {
      Refusal(report, *target, pair, why);
    }
  }
  if (report.Failed()) return report.Take();
  // Reached only when every pair was accepted, so state never holds half of a change when it is
  // saved.
  state.config = changed;
  SaveNodeConfig(io, state);
  Reported(report, console);
  return report.Take();
}

CommandResult GetCommand(Files& files, Clock& clock, Charset charset,
                         const std::vector<std::string>& operands) {
  Report report(charset);
  const std::optional<Target> target = ParseTarget(operands.front(), report);
  if (!target) return report.Take();
  std::vector<std::string> keywords;
  for (auto word = operands.begin() + 1; word != operands.end(); ++word) {
    // Keywords are printed in the order asked for, and one asked for twice is printed twice.
    if (const std::optional<std::string> keyword = KnownKeyword(*target, *word)) {
      keywords.push_back(*keyword);
    } else {
      UnknownKeyword(report, *target, *word);
    }
  }
  if (report.Failed()) return report.Take();
  if (keywords.empty()) {
    if (target->global) {
      keywords = {std::string(kPlaysPerDayKeyword), std::string(kMultinodeKeyword)};
    } else {
      for (const NodeSetting& setting : kNodeSettings) keywords.emplace_back(setting.keyword);
    }
  }

  MessageConsole console(charset);
  Io io{console, files, clock};
  auto print = [&](const std::string& keyword, const std::string& value,
                   const std::string& problem) {
    if (!problem.empty()) {
      // No line feed follows the "#", so the pair lands behind it on the same line. A PlaysPerDay
      // text of 123456 is six characters long, which ApplyGlobalValue refuses, and is printed as
      // "#PlaysPerDay=123456".
      report.Out().Own("#");
      report.Error(0)
          .Name(target->file)
          .Own(" ")
          .Own(keyword)
          .Own(": the value cannot be given back to --set as it stands (")
          .Own(problem)
          .Own("), so it is printed behind a #");
    }
    report.Out().Own(keyword).Own("=").Data(value).Own("\n");
  };
  if (target->global) {
    GlobalSettings settings;
    LoadGlobalSettings(io, settings);
    // Stops here because the values in settings would otherwise be printed as if they had come
    // from the file.
    if (settings.loaded == LoadStatus::kFailed) {
      report.Error(kRefused).Own("Can't open ").Name(target->file);
      return report.Take();
    }
    for (const std::string& keyword : keywords) {
      const std::string value = GlobalValueOf(settings, keyword);
      GlobalSettings again = settings;
      // Tries the way back on a copy: the value is applied as --set would do it, and the slots are
      // compared with those loaded. If Slots[2] holds "10" and a trailing blank, applying it
      // stores "10", the slots differ, and the value gets its "#".
      std::string problem = ApplyGlobalValue(again, {keyword, value});
      if (problem.empty() && settings.loaded == LoadStatus::kLoaded &&
          again.Slots != settings.Slots) {
        problem = "the line in the file is not the one that this value stores";
      }
      print(keyword, value, problem);
    }
    return report.Take();
  }
  NodeState state;
  if (!LoadNode(io, console, *target, state, report)) return report.Take();
  for (const std::string& keyword : keywords) {
    const SettingWord word = SettingValueOf(state.config, *FindNodeSetting(keyword));
    print(keyword, word.value, word.problem);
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
  // One listing answers both questions below, whether the new name is taken and whether node 1
  // exists.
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
  MessageConsole console(charset);
  Io io{console, files, clock};
  NodeState state;
  // These name the node to be made; the file of node 1 was only looked up above and is not passed
  // on.
  state.CurrentNode = target->node;
  state.NodeFileName = target->file;
  CreateNodeFromFirst(io, state);
  Reported(report, console);
  return report.Take();
}

}  // namespace juxo
