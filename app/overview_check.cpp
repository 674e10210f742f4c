// The findings of --check: each names its file, the line (from 1, the header
// being line 1) and the keyword where it concerns one line, and says what
// the sysop can do.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "app/global_settings.h"
#include "app/overview.h"
#include "console/cp437.h"
#include "node/node_config.h"
#include "node/node_menu.h"
#include "node/setting_screens.h"
#include "util/text.h"

namespace juxo {
namespace {

// A value from a file is shown no longer than this in a finding.
constexpr std::size_t kShownValue = 40;

// What a finding calls line 1, which has no keyword.
constexpr std::string_view kHeaderWord = "header";

// The setting of a line by its position; none for the header and lines 11
// to 17, which have none of ours.
const NodeSetting* SettingAt(std::size_t index) {
  if (index < kSystemName || index > kNoFossil) return nullptr;
  return &SettingOf(static_cast<NodeLine>(index));
}

bool SameFolded(std::string_view a, std::string_view b) {
  return FoldCase(a) == FoldCase(b);
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

bool AllOf(std::string_view text, bool (*accepted)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), accepted);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Optional blanks, then a run of digits.
bool IsNumber(std::string_view text) {
  return AllOf(SkipBlanks(text), IsDigit);
}

bool IsPortAddress(std::string_view text) {
  text = SkipBlanks(text);
  return text.size() <= 4 && AllOf(text, IsHexDigit);
}

bool IsIrq(std::string_view text) {
  text = SkipBlanks(text);
  if (!AllOf(text, IsDigit)) return false;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return text.size() <= 2 && std::stoi(std::string(text)) <= 15;
}

// Whether the menu shows the number as it was typed, blanks before it aside:
// leading zeros are dropped.
bool ShowsAsTyped(std::string_view text) {
  return Decimal(DecimalValue(text)) == std::string(SkipBlanks(text));
}

bool FitsIn16Bits(std::string_view text) {
  text = SkipBlanks(text);
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return text.size() < 5 || (text.size() == 5 && text <= "32767");
}

// A path of this machine's own form, where the game under DOS reads DOS
// paths: a forward slash.
bool IsHostPath(std::string_view path) {
  return path.find('/') != std::string_view::npos;
}

bool HasDriveLetter(std::string_view path) {
  path = SkipBlanks(path);
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Bytes that read as the UTF-8 form of a character that CP437 has: typed in
// a locale that is not UTF-8, on a terminal that is, the bytes of "é" were
// stored as two CP437 characters. Box drawing and other CP437 text seldom
// forms such a pair by chance (the pair that "═╗" forms is no CP437
// character). The first such sequence, or none.
std::optional<std::string> Utf8Sequence(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) < 0xC2) continue;
    const Utf8Char character = ReadUtf8(text.substr(at));
    if (character.valid && character.length > 1 && Cp437HighByte(character.value) >= 0) {
      return std::string(text.substr(at, character.length));
    }
  }
  return std::nullopt;
}

// The findings gathered so far; each is written as it is made.
class Report {
 public:
  explicit Report(Charset charset) : charset_(charset) {}

  // Begins a finding about `file`, at `line` (0: the whole file) with its
  // keyword, and gives its text to go on with.
  OutputText& Add(FindingKind kind, const std::string& file, std::size_t line = 0,
                  std::string_view keyword = {}) {
    kinds_.push_back(kind);
    OutputText& text = texts_.emplace_back(charset_);
    text.Name(file);
    if (line != 0) text.Own(" line ").Own(Decimal(static_cast<long>(line)));
    if (!keyword.empty()) text.Own(" ").Data(keyword);
    text.Own(": ");
    return text;
  }

  // A value from a file, cut where it would swamp the line.
  OutputText& Value(OutputText& text, std::string_view value) const {
    if (value.size() <= kShownValue) return text.Data(value);
    return text.Data(value.substr(0, kShownValue)).Own("...");
  }

  // The findings added since the last Take.
  std::vector<Finding> Take() {
    std::vector<Finding> findings;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      findings.push_back({kinds_[i], texts_[i].Text()});
    }
    kinds_.clear();
    texts_.clear();
    return findings;
  }

 private:
  Charset charset_;
  std::vector<FindingKind> kinds_;
  std::deque<OutputText> texts_;  // stays in place while a finding is written
};

// The keyword of a line by its position, else the first word of the line.
std::string Keyword(const std::vector<std::string>& lines, std::size_t index) {
  if (index == kHeader) return std::string(kHeaderWord);
  if (const NodeSetting* setting = SettingAt(index)) return std::string(setting->keyword);
  if (index >= lines.size()) return {};
  std::string word = lines[index].substr(0, lines[index].find(' '));
  return word.substr(0, 20);
}

void CheckSpellings(Report& report, const ReadFile& file) {
  if (file.unused.empty()) return;
  OutputText& text = report.Add(FindingKind::kProblem, file.name);
  text.Own("the name stands here in ").Own(Decimal(static_cast<long>(file.unused.size() + 1)));
  text.Own(" spellings (").Name(file.name);
  for (const std::string& name : file.unused) text.Own(", ").Name(name);
  text.Own("); this program uses ").Name(file.name);
  text.Own(", but the game may read another. Remove or rename the ones that are not meant.");
}

// Held or unreadable; true when the lines can be checked.
bool CheckReadable(Report& report, const ReadFile& file, const std::string& whose) {
  if (file.outcome == Outcome::kHeld) {
    report.Add(FindingKind::kNote, file.name)
        .Own(
            "another process (the game, perhaps) holds the file at this moment, so it was "
            "not checked; the program would wait up to 20 seconds for it. Check again once it "
            "is let go.");
    return false;
  }
  if (file.outcome == Outcome::kRefused) {
    report.Add(FindingKind::kProblem, file.name)
        .Own("the file cannot be read (it is no readable regular file, or larger than 1 MiB); ")
        .Own(whose)
        .Own(" Make it a readable file, or remove it.");
    return false;
  }
  if (file.outcome == Outcome::kOpened && file.held_against_writers) {
    report.Add(FindingKind::kNote, file.name)
        .Own(
            "another process (the game, perhaps) holds the file against writers at this "
            "moment. It was checked, but while it is held the menus wait up to 20 seconds for "
            "it each time they open it to change it, and then refuse to save it (\"Can't open\"). "
            "Change it once it is let go.");
  }
  return file.outcome == Outcome::kOpened;
}

void CheckGlobalSettings(Report& report, const ReadFile& key, std::size_t nodes) {
  CheckSpellings(report, key);
  if (key.outcome == Outcome::kMissing && nodes == 0) {
    report.Add(FindingKind::kProblem, key.name)
        .Own(
            "there is neither JUXO.KEY nor any node file here, so this is probably not the "
            "game's directory; run juxocfg in it, or name it with -C.");
    return;
  }
  if (key.outcome == Outcome::kMissing) {
    report.Add(FindingKind::kNote, key.name)
        .Own(
            "there is no JUXO.KEY, so the program uses 5 plays per day and multinode support "
            "OFF; the first change in the main menu creates the file.");
  }
  if (!CheckReadable(report, key, "the program then shows the defaults and never saves over it.") &&
      key.outcome != Outcome::kMissing) {
    return;
  }
  const GlobalSettings settings = key.outcome == Outcome::kOpened
                                      ? GlobalSettingsFromLines(key.lines)
                                      : DefaultGlobalSettings();
  if (key.outcome == Outcome::kOpened && !IsNumber(settings.Slots[2])) {
    OutputText& text = report.Add(FindingKind::kProblem, key.name, 3, "plays per day");
    if (settings.Slots[2].empty()) {
      text.Own("the plays-per-day value is empty");
    } else {
      report.Value(text.Own("the plays-per-day value "), settings.Slots[2]).Own(" is not a number");
    }
    text.Own("; press N in the main menu and type the number.");
  } else if (key.outcome == Outcome::kOpened && !FitsIn16Bits(settings.Slots[2])) {
    OutputText& text = report.Add(FindingKind::kProblem, key.name, 3, "plays per day");
    report.Value(text.Own("the plays-per-day value "), settings.Slots[2]);
    text.Own(" is over 32767, so the game and the menu read it as ")
        .Own(Decimal(settings.PlaysPerDay))
        .Own("; press N in the main menu and type a number up to 32767.");
  } else if (key.outcome == Outcome::kOpened && !ShowsAsTyped(settings.Slots[2])) {
    OutputText& text = report.Add(FindingKind::kNote, key.name, 3, "plays per day");
    report.Value(text.Own("the plays-per-day value "), settings.Slots[2]);
    text.Own(" reads as ").Own(Decimal(settings.PlaysPerDay)).Own(", which the menu shows.");
  }
  if (settings.MultinodeState != 1 && nodes > 1) {
    OutputText& text = key.outcome == Outcome::kOpened
                           ? report.Add(FindingKind::kProblem, key.name, 4, "multinode")
                           : report.Add(FindingKind::kProblem, key.name);
    text.Own("multinode support is OFF, but there are ").Own(Decimal(static_cast<long>(nodes)));
    text.Own(" node files; press M in the main menu to switch it on.");
  }
}

void CheckGap(Report& report, const NodeFile& node, int previous, int consecutive) {
  if (node.node == previous + 1) return;
  OutputText& text = report.Add(FindingKind::kNote, node.file.name);
  text.Own("a gap in the node numbering: there is no file for node");
  if (node.node > previous + 2) {
    text.Own("s ").Own(Decimal(previous + 1)).Own(" to ").Own(Decimal(node.node - 1));
  } else {
    text.Own(" ").Own(Decimal(previous + 1));
  }
  text.Own(". [ from node 1 ");
  text.Own(consecutive > 0 ? "wraps to node " + Decimal(consecutive) : "goes to node 0");
  text.Own(" and never reaches node ").Own(Decimal(node.node));
  text.Own(
          ", and ] reaches it only by creating the missing nodes' files from node 1; to edit "
          "it, choose (1) in the node setup menu and type ")
      .Own(Decimal(node.node))
      .Own(".");
}

void CheckHeader(Report& report, const NodeFile& node) {
  std::string header = node.file.lines.front();
  TrimTrailing(header);
  if (!header.starts_with(kNodeHeader)) return;
  const std::string_view named = std::string_view(header).substr(kNodeHeader.size());
  if (named == Decimal(node.node)) return;
  OutputText& text = report.Add(FindingKind::kNote, node.file.name, kHeader + 1, kHeaderWord);
  report.Value(text.Own("the header names node "), named);
  text.Own("; the game does not read it, and the next save of node ")
      .Own(Decimal(node.node))
      .Own(" writes it afresh.");
}

void CheckLineCount(Report& report, const NodeFile& node) {
  const std::vector<std::string>& lines = node.file.lines;
  const std::size_t count = lines.size();
  const std::size_t expected = kNodeLines;
  if (count < expected) {
    OutputText& text =
        report.Add(FindingKind::kProblem, node.file.name, count + 1, Keyword(lines, count));
    if (count == 0) {
      text.Own("the file is empty");
    } else {
      text.Own("the file ends after ").Own(Decimal(static_cast<long>(count)));
      text.Own(count == 1 ? " line" : " lines");
    }
    text.Own(", but a node file has 17 (a header and 16 settings); on node ")
        .Own(Decimal(node.node))
        .Own(
            ", set each missing setting in the node setup menu, and every save writes all 17 "
            "lines.");
  } else if (count > expected) {
    OutputText& text = report.Add(FindingKind::kProblem, node.file.name, expected + 1);
    text.Own("the file has ").Own(Decimal(static_cast<long>(count))).Own(" lines, ");
    text.Own(Decimal(static_cast<long>(count - expected)));
    text.Own(
        " more than the 17 of a node file; this program keeps only the first 17 and the "
        "next save drops the rest. Remove the lines after line 17.");
  }
}

void CheckLineLengths(Report& report, const NodeFile& node) {
  const std::vector<std::string>& lines = node.file.lines;
  for (std::size_t i = 0; i < lines.size() && i < kNodeLines; ++i) {
    if (lines[i].size() <= kLineLimit) continue;
    OutputText& text = report.Add(FindingKind::kProblem, node.file.name, i + 1, Keyword(lines, i));
    text.Own("the line has ").Own(Decimal(static_cast<long>(lines[i].size())));
    text.Own(
        " characters; the DOS utility read node file lines in pieces of 52 bytes, so a "
        "line over 51 was edited by hand and would be split, shifting the lines after it. ");
    if (i == kHeader) {
      text.Own("Shorten it, or save node ")
          .Own(Decimal(node.node))
          .Own(", which writes it afresh.");
    } else if (const NodeSetting* setting = SettingAt(i)) {
      text.Own("On node ")
          .Own(Decimal(node.node))
          .Own(", choose (")
          .Own(std::string(1, setting->menu_key));
      text.Own(") in the node setup menu and set it again.");
    } else {
      text.Own("Shorten it to 51 characters.");
    }
  }
}

// The values of one node's setting lines, each against what its screen
// writes. Lines that the file lacks are the line count's finding.
void CheckValues(Report& report, const NodeFile& node) {
  const std::vector<std::string>& lines = node.file.lines;
  const NodeConfig config = NodeConfigFromLines(lines);
  const auto& values = config.DisplayValues;
  // "; on node N, choose (K)": the menu's entry for the line's screen.
  auto choose = [&](NodeLine line) {
    return "; on node " + Decimal(node.node) + ", choose (" + MenuKeyOf(line) + ")";
  };
  auto has = [&](std::size_t line) { return line < lines.size(); };
  auto problem = [&](NodeLine line) -> OutputText& {
    return report.Add(FindingKind::kProblem, node.file.name, line + 1, KeywordOf(line));
  };

  // Text from a terminal that spoke UTF-8 to a program that did not.
  for (const NodeLine line : {kSystemName, kBBSDir, kDoorDir}) {
    if (!has(line)) continue;
    if (const std::optional<std::string> bytes = Utf8Sequence(values[line])) {
      OutputText& text = problem(line);
      text.Own("the value holds the bytes of UTF-8 text (").Data(*bytes);
      const int meant = Cp437HighByte(ReadUtf8(*bytes).value);
      if (meant >= 0)
        text.Own(", the UTF-8 form of ").Data(std::string(1, static_cast<char>(meant)));
      text.Own("), which the game shows as code page 437, one character a byte")
          .Own(choose(line))
          .Own(" in the node setup menu and type it again in a UTF-8 locale.");
    }
  }
  // The game reads its paths as DOS paths.
  auto dos_path = [&](NodeLine line, std::string_view what) {
    const std::string& path = values[line];
    if (IsHostPath(path)) {
      OutputText& text = problem(line);
      report.Value(text.Own(what).Own(" "), path);
      text.Own(" has a forward slash, but the game runs under DOS and reads DOS paths such as ")
          .Own(line == kBBSDir ? "C:\\BBS\\DOOR.SYS" : "C:\\DOORS\\TARNWICK")
          .Own(choose(line))
          .Own(" in the node setup menu and type the path as the game sees it.");
      return false;
    }
    if (!path.empty() && !HasDriveLetter(path)) {
      OutputText& text = report.Add(FindingKind::kNote, node.file.name, line + 1, KeywordOf(line));
      report.Value(text.Own(what).Own(" "), path);
      text.Own(" has no drive letter, so the game takes it on whatever drive is current.");
    }
    return true;
  };
  if (has(kBBSDir) && dos_path(kBBSDir, "the drop file path")) {
    const std::string& path = values[kBBSDir];
    const std::size_t slash = path.rfind('\\');
    const std::string drop = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::vector<std::string_view> names = DropFileNames();
    if (std::none_of(names.begin(), names.end(),
                     [&](std::string_view name) { return SameFolded(name, drop); })) {
      OutputText& text = problem(kBBSDir);
      if (drop.empty()) {
        text.Own("the drop file path names no drop file");
      } else {
        report.Value(text.Own("the drop file "), drop).Own(" is not one of the six names");
      }
      text.Own(choose(kBBSDir)).Own(" in the node setup menu and pick the type again.");
    }
  }
  if (has(kDoorDir) && values[kDoorDir].empty()) {
    problem(kDoorDir)
        .Own("the game's directory is empty")
        .Own(choose(kDoorDir))
        .Own(" in the node setup menu and type it.");
  } else if (has(kDoorDir) && dos_path(kDoorDir, "the game's directory")) {
    const std::string& directory = values[kDoorDir];
    // A drive's root ("C:\\") has its backslash by right.
    const bool root = directory.size() == 3 && HasDriveLetter(directory);
    if (directory.ends_with('\\') && !root) {
      OutputText& text = problem(kDoorDir);
      report.Value(text.Own("the game's directory "), directory);
      text.Own(" ends in a backslash, which its screen says not to type")
          .Own(choose(kDoorDir))
          .Own(" in the node setup menu and type it without one.");
    }
  }
  if (has(kPersonality)) {
    const std::vector<std::string_view> styles = PersonalityValues();
    if (std::none_of(styles.begin(), styles.end(), [&](std::string_view style) {
          return SameFolded(style, values[kPersonality]);
        })) {
      OutputText& text = problem(kPersonality);
      report.Value(text.Own("the status line style "), values[kPersonality]);
      text.Own(" is not one of Standard, PCBoard, RemoteAccess and Wildcat")
          .Own(choose(kPersonality))
          .Own(" in the node setup menu and pick one.");
    }
  }
  if (has(kInactivityTimeout) && !IsNumber(values[kInactivityTimeout])) {
    OutputText& text = problem(kInactivityTimeout);
    report.Value(text.Own("the inactivity timeout "), values[kInactivityTimeout]);
    text.Own(" is not a number of seconds")
        .Own(choose(kInactivityTimeout))
        .Own(" in the node setup menu and type one (0 for none).");
  }
  if (has(kLockedBPS)) {
    const std::vector<std::string> speeds = LockedBPSLines();
    const std::string& line = config.RawLines[kLockedBPS];
    if (std::find(speeds.begin(), speeds.end(), line) == speeds.end()) {
      OutputText& text = problem(kLockedBPS);
      report.Value(text.Own("the line "), line);
      text.Own(
              " is not one that the speed screen writes (LockedBPS 300 to 115200, LockedBPS 0, "
              ";LockedBPS Not Locked)")
          .Own(choose(kLockedBPS))
          .Own(" in the node setup menu and pick the speed again.");
    }
  }
  // The port matters only to the internal com routines.
  if (UsesFossil(config)) return;
  const std::string port_advice = ", and the node uses the internal com routines" +
                                  choose(kPortAddress) +
                                  " in the node setup menu, then (2) and the com port.";
  if (has(kPortAddress) && !IsPortAddress(values[kPortAddress])) {
    OutputText& text = problem(kPortAddress);
    report.Value(text.Own("the port address "), values[kPortAddress]);
    text.Own(" is not 1 to 4 hexadecimal digits").Own(port_advice);
  }
  if (has(kPortIRQ) && !IsIrq(values[kPortIRQ])) {
    OutputText& text = problem(kPortIRQ);
    report.Value(text.Own("the IRQ "), values[kPortIRQ]);
    text.Own(" is not a number from 0 to 15").Own(port_advice);
  }
}

void CheckNode(Report& report, const NodeFile& node, int previous, int consecutive) {
  CheckSpellings(report, node.file);
  CheckGap(report, node, previous, consecutive);
  if (!CheckReadable(report, node.file,
                     "the node setup menu shows empty values for it and never saves over it.")) {
    return;
  }
  if (!node.file.lines.empty()) CheckHeader(report, node);
  CheckLineLengths(report, node);
  CheckValues(report, node);
  CheckLineCount(report, node);
}

void CheckOtherNodeFile(Report& report, const std::string& name) {
  report.Add(FindingKind::kNote, name)
      .Own(
          "no node's file (those are JUXO1.CFG, JUXO2.CFG and so on, without leading zeros), "
          "so the game does not read it; a node number typed with leading zeros or letters, or "
          "[ below node 1, makes such a file. Remove it if it is not needed.");
}

// The text as the README gives it, so that a sysop who searches for it finds
// the account there.
void CheckLeftover(Report& report, const std::string& name) {
  report.Add(FindingKind::kNote, name)
      .Own("left by an interrupted save; safe to delete when no copy of juxocfg is running");
}

}  // namespace

bool WalkFindings(const DirectoryParts& directory, std::size_t node_count, const NodeWalk& walk,
                  Charset charset, const std::function<bool(const Finding&)>& take) {
  Report report(charset);
  auto hand_over = [&] {
    for (const Finding& finding : report.Take()) {
      if (!take(finding)) return false;
    }
    return true;
  };
  CheckGlobalSettings(report, directory.key, node_count);
  if (!hand_over()) return false;
  int previous = 0;
  const bool handed = walk([&](const NodeFile& node) {
    CheckNode(report, node, previous, directory.consecutive);
    previous = node.node;
    return hand_over();
  });
  if (!handed) return false;
  for (const std::string& name : directory.other_node_files) CheckOtherNodeFile(report, name);
  for (const std::string& name : directory.leftovers) CheckLeftover(report, name);
  return hand_over();
}

bool CheckEach(Files& files, const DirectoryScan& directory, Charset charset,
               const std::function<bool(const Finding&)>& take) {
  // One node file held at a time, let go once it is checked.
  return WalkFindings(
      directory, directory.nodes.size(),
      [&](const std::function<bool(const NodeFile&)>& each) {
        return directory.nodes.Each([&](NodeFile& node) {
          ReadNodeFile(files, node);
          return each(node);
        });
      },
      charset, take);
}

}  // namespace juxo
