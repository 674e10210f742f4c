// The findings of --check: each names its file, the line (from 1, the header
// being line 1) and the keyword where it concerns one line, and says what
// the sysop can do.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "app/overview.h"
#include "config/global_settings.h"
#include "config/node_config.h"
#include "config/setting_rows.h"
#include "util/cp437.h"
#include "util/text.h"

namespace juxo {
namespace {

// "; press N in the main menu": the advice for a setting of JUXO.KEY, its
// key taken from the setting's row.
std::string PressInMainMenu(KeyLine line) {
  // The phrase is left open for its callers to finish, with " and type the number" or " to switch
  // it on", for instance.
  return std::string("; press ") + MenuKeyOf(line) + " in the main menu";
}

// What a finding calls line 1, which has no keyword.
constexpr std::string_view kHeaderWord = "header";

// The setting of a line by its position; none for the header and lines 11
// to 17, which have none of ours.
const NodeSetting* SettingAt(std::size_t index) {
  // The range is tested before the cast, so SettingOf is asked only about lines from kSystemName
  // to kNoFossil. Callers take the null pointer to mean that no menu key or fix can be named.
  if (index < kSystemName || index > kNoFossil) return nullptr;
  return &SettingOf(static_cast<NodeLine>(index));
}

// The findings gathered so far; each is written as it is made.
class FindingsReport {
 public:
  FindingsReport(Charset charset, std::string program)
      : charset_(charset), program_(std::move(program)) {}

  // ", or run juxocfg --set TARGET PAIRS": the scripted form of a fix, in the
  // program's own words alone, never a file's.
  OutputText& OrRun(OutputText& text, std::string_view target, std::string_view pairs) const {
    // The program goes in through Name rather than Own because its -C words can hold directory
    // names, which are shown as file names are. No full stop is added, since one caller still has
    // words to put after the command.
    return text.Own(", or run ").Name(program_).Own(" --set ").Own(target).Own(" ").Own(pairs);
  }

  // Begins a finding about `file`, at `line` (0: the whole file) with its
  // keyword, and gives its text to go on with.
  OutputText& Add(FindingKind kind, const std::string& file, std::size_t line = 0,
                  std::string_view keyword = {}) {
    // kinds_ and texts_ grow together, one entry each for a finding, so that equal indexes belong
    // to the same finding when Take pairs them.
    kinds_.push_back(kind);
    // The reference handed back stays good while later findings are added, because a deque does
    // not move its elements on emplace_back. It ends with the next Take, which clears the deque,
    // so a text must be complete by then.
    OutputText& text = texts_.emplace_back(charset_);
    text.Name(file);
    // Callers that hold a zero-based index add 1 before they pass it. A 0 here leaves out the line
    // number, so passing the header's raw index would make the finding read as one about the whole
    // file.
    if (line != 0) text.Own(" line ").Own(Decimal(static_cast<long>(line)));
    if (!keyword.empty()) text.Own(" ").Data(keyword);
    text.Own(": ");
    return text;
  }

  // A value from a file, cut where it would swamp the line.
  OutputText& Value(OutputText& text, std::string_view value) const {
    return ShownValue(text, value);
  }

  // Said once a run, of the first file whose file system keeps no locks:
  // they are all in one directory.
  void NoLocks(const ReadFile& file) {
    // The flag belongs to the report and Take leaves it alone, so the note comes once however many
    // times the findings are drained. CheckReadable calls this just for files that were opened, so
    // the note may name a node file when JUXO.KEY is missing.
    if (!file.no_locks || no_locks_noted_) return;
    no_locks_noted_ = true;
    Add(FindingKind::kNote, file.name)
        .Own(
            "the file system here keeps no locks, so two copies of juxocfg that save one file at "
            "the same moment can lose a change; run one copy at a time.");
  }

  // The findings added since the last Take.
  std::vector<Finding> Take() {
    // The finished texts are turned into strings here, and the report is left empty, so a finding
    // is handed on once and the memory for one file's findings does not pile up over a long walk.
    std::vector<Finding> findings;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      findings.push_back({kinds_[i], texts_[i].Text()});
    }
    // Both containers are cleared together; clearing one alone would pair later kinds with the
    // wrong texts.
    kinds_.clear();
    texts_.clear();
    return findings;
  }

 private:
  Charset charset_;
  std::string program_;
  bool no_locks_noted_ = false;
  std::vector<FindingKind> kinds_;
  std::deque<OutputText> texts_;  // stays in place while a finding is written
};

// The keyword of a line by its position, else the first word of the line.
std::string Keyword(const std::vector<std::string>& lines, std::size_t index) {
  // The settings are looked up before the bounds test on purpose: CheckLineCount asks for the
  // first line that a short file lacks, and a setting's keyword is known even when its line is not
  // there.
  if (index == kHeader) return std::string(kHeaderWord);
  if (const NodeSetting* setting = SettingAt(index)) return std::string(setting->keyword);
  // Past the end there is no text to take a word from. The empty keyword makes Add leave the word
  // out and give the line number alone.
  if (index >= lines.size()) return {};
  // Without a space find gives npos, and substr then takes the whole line. That may be very long
  // in a file edited by hand, hence the cut to 20 characters below.
  std::string word = lines[index].substr(0, lines[index].find(' '));
  return word.substr(0, 20);
}

// Works from the directory's names and not from the contents, so it can run before anyone knows
// whether the file can be read.
void CheckSpellings(FindingsReport& report, const ReadFile& file) {
  if (file.unused.empty()) return;
  OutputText& text = report.Add(FindingKind::kProblem, file.name);
  // `unused` leaves out the spelling in use, so 1 is added for it: two unused names are reported
  // as 3 spellings.
  text.Own("the name stands here in ").Own(Decimal(static_cast<long>(file.unused.size() + 1)));
  text.Own(" spellings (").Name(file.name);
  for (const std::string& name : file.unused) text.Own(", ").Name(name);
  text.Own("); this program uses ").Name(file.name);
  text.Own(", but the game may read another. Remove or rename the ones that are not meant.");
}

// Held or unreadable; true when the lines can be checked.
bool CheckReadable(FindingsReport& report, const ReadFile& file, const std::string& whose) {
  // Held and refused files get a finding and stop the check. A missing file gives false without a
  // finding, so a caller that has something to say about it must do so itself, as
  // CheckGlobalSettings does.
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
  // The hold keeps writers out, but the lines were read, so this adds a note and lets the checks
  // go on.
  if (file.outcome == Outcome::kOpened && file.held_against_writers) {
    report.Add(FindingKind::kNote, file.name)
        .Own(
            "another process (the game, perhaps) holds the file against writers at this "
            "moment. It was checked, but while it is held the menus wait up to 20 seconds for "
            "it each time they open it to change it, and then refuse to save it (\"Can't open\"). "
            "Change it once it is let go.");
  }
  if (file.outcome == Outcome::kOpened) report.NoLocks(file);
  return file.outcome == Outcome::kOpened;
}

// Takes the number of node files as well, because two of its findings depend on it: whether this
// looks like the game's directory at all, and whether multinode support being OFF matters.
void CheckGlobalSettings(FindingsReport& report, const ReadFile& key, std::size_t nodes) {
  CheckSpellings(report, key);
  // With neither kind of file present, this one finding replaces the rest; the notes about
  // defaults would only distract from a wrong directory.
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
  // CheckReadable is false for a missing file too, but that case must go on with the defaults, so
  // that several node files without a JUXO.KEY still bring the multinode finding. A held or
  // refused file stops here, as its settings are unknown.
  if (!CheckReadable(report, key, "the program then shows the defaults and never saves over it.") &&
      key.outcome != Outcome::kMissing) {
    return;
  }
  const GlobalSettings settings = key.outcome == Outcome::kOpened
                                      ? GlobalSettingsFromLines(key.lines)
                                      : DefaultGlobalSettings();
  const std::string& plays = settings.lines[kPlaysPerDayLine];
  // A missing file has no line to point at, so the default number of plays is not checked.
  const PlaysPerDayFinding finding =
      key.outcome == Outcome::kOpened ? CheckPlaysPerDay(plays) : PlaysPerDayFinding::kNone;
  if (finding != PlaysPerDayFinding::kNone) {
    OutputText& text =
        report.Add(IsProblem(finding) ? FindingKind::kProblem : FindingKind::kNote, key.name,
                   kPlaysPerDayLine + 1, GlobalSettingOf(kPlaysPerDayLine).label);
    // An empty value has nothing to show, so the sentence is worded without one. The switch below
    // continues the same sentence.
    if (finding == PlaysPerDayFinding::kEmpty) {
      text.Own("the plays-per-day value is empty");
    } else {
      report.Value(text.Own("the plays-per-day value "), plays);
    }
    // Each case finishes the sentence begun above, full stop included. A value that is not a
    // number adds its own words and then falls through to the advice it shares with the empty
    // value.
    switch (finding) {
      case PlaysPerDayFinding::kNotNumber:
        text.Own(" is not a number");
        [[fallthrough]];
      case PlaysPerDayFinding::kEmpty:
        report
            .OrRun(text.Own(PressInMainMenu(kPlaysPerDayLine)).Own(" and type the number"),
                   "global", "PlaysPerDay=NUMBER")
            .Own(".");
        break;
      case PlaysPerDayFinding::kOver16Bits:
        text.Own(" is over 32767, so the game and the menu read it as ")
            .Own(Decimal(settings.PlaysPerDay))
            .Own(PressInMainMenu(kPlaysPerDayLine))
            .Own(" and type a number up to 32767");
        report.OrRun(text, "global", "PlaysPerDay=NUMBER").Own(".");
        break;
      // This one explains how the value is read and gives no menu key or command, so it closes the
      // sentence itself.
      case PlaysPerDayFinding::kReadsAsOther:
        text.Own(" reads as ").Own(Decimal(settings.PlaysPerDay)).Own(", which the menu shows.");
        break;
      case PlaysPerDayFinding::kNone:
        break;
    }
  }
  // A single node does not need multinode support, so the finding starts at two. The count comes
  // from the names in the directory, so node files that cannot be read are included.
  if (!MultinodeOn(settings) && nodes > 1) {
    // Without an opened file there is no multinode line, and the finding is then about the file as
    // a whole. A missing JUXO.KEY beside three node files thus gets both the note above and this
    // problem.
    OutputText& text = key.outcome == Outcome::kOpened
                           ? report.Add(FindingKind::kProblem, key.name, kMultinodeLine + 1,
                                        GlobalSettingOf(kMultinodeLine).label)
                           : report.Add(FindingKind::kProblem, key.name);
    text.Own("multinode support is OFF, but there are ").Own(Decimal(static_cast<long>(nodes)));
    report
        .OrRun(text.Own(" node files").Own(PressInMainMenu(kMultinodeLine)).Own(" to switch it on"),
               "global", "Multinode=on")
        .Own(".");
  }
}

// `previous` is the node walked just before this one, 0 for the first, so the check relies on the
// walk going in ascending node order. The gap is reported on the file that follows it.
// `consecutive` is the last node of the unbroken run from node 1.
void CheckGap(FindingsReport& report, const NodeFile& node, int previous, int consecutive) {
  if (node.node == previous + 1) return;
  OutputText& text = report.Add(FindingKind::kNote, node.file.name);
  text.Own("a gap in the node numbering: there is no file for node");
  // After node 2, a file for node 5 gives "nodes 3 to 4", while one for node 4 gives "node 3".
  if (node.node > previous + 2) {
    text.Own("s ").Own(Decimal(previous + 1)).Own(" to ").Own(Decimal(node.node - 1));
  } else {
    text.Own(" ").Own(Decimal(previous + 1));
  }
  text.Own(". [ from node 1 ");
  // `consecutive` is 0 when there is no file for node 1, so there is no run to wrap round in and
  // the text names node 0 instead.
  text.Own(consecutive > 0 ? "wraps to node " + Decimal(consecutive) : "goes to node 0");
  text.Own(" and never reaches node ").Own(Decimal(node.node));
  text.Own(
          ", and ] reaches it only by creating the missing nodes' files from node 1; to edit "
          "it, choose (1) in the node setup menu and type ")
      .Own(Decimal(node.node))
      .Own(".");
}

// Needs at least one line, since front() on an empty vector is undefined; CheckNode makes sure of
// that before the call.
void CheckHeader(FindingsReport& report, const NodeFile& node) {
  // A copy is trimmed, so trailing blanks do not count as a difference and the lines that the
  // other checks measure stay as they were read.
  std::string header = node.file.lines.front();
  TrimTrailing(header);
  // A first line that does not begin with the usual words names no node, so there is nothing to
  // compare and no finding is made.
  if (!header.starts_with(kNodeHeader)) return;
  const std::string_view named = std::string_view(header).substr(kNodeHeader.size());
  // The comparison is of text, not of numbers: for node 3, a header that ends in "03" is noted as
  // well.
  if (named == Decimal(node.node)) return;
  OutputText& text = report.Add(FindingKind::kNote, node.file.name, kHeader + 1, kHeaderWord);
  report.Value(text.Own("the header names node "), named);
  text.Own("; the game does not read it, and the next save of node ")
      .Own(Decimal(node.node))
      .Own(" writes it afresh.");
}

// A short file is reported at its first missing line and a long one at its first surplus line.
// CheckValues is given the same line count and leaves missing lines to this check.
void CheckLineCount(FindingsReport& report, const NodeFile& node) {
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

// The length is measured on the line as read, trailing blanks included, because the split
// described in the finding goes by characters.
void CheckLineLengths(FindingsReport& report, const NodeFile& node) {
  const std::vector<std::string>& lines = node.file.lines;
  // Lines after the seventeenth are skipped, since CheckLineCount already asks for their removal.
  for (std::size_t i = 0; i < lines.size() && i < kNodeLines; ++i) {
    if (lines[i].size() <= kLineLimit) continue;
    OutputText& text = report.Add(FindingKind::kProblem, node.file.name, i + 1, Keyword(lines, i));
    text.Own("the line has ").Own(Decimal(static_cast<long>(lines[i].size())));
    text.Own(
        " characters; the DOS utility read node file lines in pieces of 52 bytes, so a "
        "line over 51 was edited by hand and would be split, shifting the lines after it. ");
    // The advice depends on who can rewrite the line: a save renews the header, the menu or a
    // --set command replaces a setting, and the remaining lines have no menu entry, so they must
    // be shortened by hand.
    if (i == kHeader) {
      text.Own("Shorten it, or save node ")
          .Own(Decimal(node.node))
          .Own(", which writes it afresh.");
    } else if (const NodeSetting* setting = SettingAt(i)) {
      text.Own("On node ")
          .Own(Decimal(node.node))
          .Own(", choose (")
          .Own(std::string(1, setting->menu_key));
      report
          .OrRun(text.Own(") in the node setup menu and set it again"), Decimal(node.node),
                 RowOf(setting->line).fix)
          .Own(".");
    } else {
      text.Own("Shorten it to 51 characters.");
    }
  }
}

// "; on node N, choose (K)": the menu's entry for the line's screen.
std::string Choose(NodeLine line, int node) {
  // Begins with a semicolon so that it can follow a description directly, and leaves the sentence
  // open for ValueAdvice to continue.
  return "; on node " + Decimal(node) + ", choose (" + MenuKeyOf(line) + ")";
}

// What the sysop can do about a finding, after its description and before
// its scripted form; empty where there is nothing to do.
std::string ValueAdvice(const ValueFinding& finding, int node) {
  const std::string choose = Choose(finding.line, node);
  // The texts carry no full stop, because CheckValues adds the scripted command and the stop after
  // them.
  switch (finding.issue) {
    case ValueIssue::kUtf8Bytes:
      return choose + " in the node setup menu and type it again in a UTF-8 locale";
    case ValueIssue::kHostPath:
      return choose + " in the node setup menu and type the path as the game sees it";
    // The empty string tells CheckValues to add neither a command nor a full stop; the description
    // of this issue already ends with its own.
    case ValueIssue::kNoDriveLetter:
      return "";
    case ValueIssue::kNoDropFile:
    case ValueIssue::kNotDropFile:
      return choose + " in the node setup menu and pick the type again";
    case ValueIssue::kEmptyDoorDir:
      return choose + " in the node setup menu and type it";
    case ValueIssue::kTrailingBackslash:
      return choose + " in the node setup menu and type it without one";
    case ValueIssue::kNotStyle:
      return choose + " in the node setup menu and pick one";
    case ValueIssue::kNotSeconds:
      return choose + " in the node setup menu and type one (0 for none)";
    case ValueIssue::kNotSpeed:
      return choose + " in the node setup menu and pick the speed again";
    // Both issues leave the switch for the shared advice below, as the port address and the IRQ
    // are set through the same menu steps.
    case ValueIssue::kNotPortAddress:
    case ValueIssue::kNotIrq:
      break;
  }
  // This advice alone opens with a comma, since it first tells what the bad value leads to; the
  // semicolon comes with `choose`.
  return ", and the node uses the internal com routines" + choose +
         " in the node setup menu, then (2) and the com port";
}

// The values of one node's setting lines, each against what its screen
// writes. Lines that the file lacks are the line count's finding.
void CheckValues(FindingsReport& report, const NodeFile& node) {
  const std::vector<std::string>& lines = node.file.lines;
  // The true line count goes along with the settings so that a setting the file lacks can be told
  // from one that is present but empty.
  for (const ValueFinding& finding : CheckSettingLines(NodeConfigFromLines(lines), lines.size())) {
    OutputText& text =
        report.Add(finding.kind, node.file.name, finding.line + 1, KeywordOf(finding.line));
    DescribeValueFinding(text, finding);
    const std::string advice = ValueAdvice(finding, node.node);
    if (advice.empty()) continue;
    report.OrRun(text.Own(advice), Decimal(node.node), RowOf(finding.line).fix);
    // Refers back to the UTF-8 locale of the advice: "type it again in a UTF-8 locale, or run ...
    // in one."
    if (finding.issue == ValueIssue::kUtf8Bytes) text.Own(" in one");
    text.Own(".");
  }
}

// The checks run from the name to the contents: spellings and gaps need no lines and are reported
// even for a file that is held or refused, while the rest wait until CheckReadable confirms that
// the lines are there.
void CheckNode(FindingsReport& report, const NodeFile& node, int previous, int consecutive) {
  CheckSpellings(report, node.file);
  CheckGap(report, node, previous, consecutive);
  if (!CheckReadable(report, node.file,
                     "the node setup menu shows empty values for it and never saves over it.")) {
    return;
  }
  // An empty file has no header to look at; CheckLineCount reports it as empty.
  if (!node.file.lines.empty()) CheckHeader(report, node);
  CheckLineLengths(report, node);
  CheckValues(report, node);
  CheckLineCount(report, node);
}

// Goes by the name alone, as these files are listed but not read.
void CheckOtherNodeFile(FindingsReport& report, const std::string& name) {
  report.Add(FindingKind::kNote, name)
      .Own(
          "no node's file (those are JUXO1.CFG, JUXO2.CFG and so on, without leading zeros), "
          "so the game does not read it; a node number typed with leading zeros or letters, or "
          "[ below node 1, makes such a file. Remove it if it is not needed.");
}

// The text as the README gives it, so that a sysop who searches for it finds
// the account there.
void CheckLeftover(FindingsReport& report, const std::string& name) {
  report.Add(FindingKind::kNote, name)
      .Own("left by an interrupted save; safe to delete when no copy of juxocfg is running");
}

// What --check finds in a directory whose parts are `directory` and whose
// `node_count` node files `walk` gives, in node order, already read, in
// CheckEach's order; no file is read here.
bool WalkFindings(const DirectoryParts& directory, std::size_t node_count, const NodeWalk& walk,
                  Charset charset, const std::function<bool(const Finding&)>& take,
                  const std::string& program) {
  // One report serves the whole walk, so the remark about missing locks is remembered from
  // JUXO.KEY through to the last node file.
  FindingsReport report(charset, program);
  // Empties the report and passes its findings on one by one. A refusal from `take` ends this at
  // once, and the findings left in the batch are dropped, which is right because the walk ends
  // with it.
  auto hand_over = [&] {
    for (const Finding& finding : report.Take()) {
      if (!take(finding)) return false;
    }
    return true;
  };
  CheckGlobalSettings(report, directory.key, node_count);
  if (!hand_over()) return false;
  // Starting at 0 makes a directory whose first file is for node 3 report nodes 1 to 2 as missing.
  int previous = 0;
  const bool handed = walk([&](const NodeFile& node) {
    CheckNode(report, node, previous, directory.consecutive);
    // Moves on even when the file could not be read, because the file still fills its place in the
    // numbering.
    previous = node.node;
    return hand_over();
  });
  if (!handed) return false;
  // Reached only when no finding was refused. These names need no reading, so their findings are
  // gathered together and handed over in one batch.
  for (const std::string& name : directory.other_node_files) CheckOtherNodeFile(report, name);
  for (const std::string& name : directory.leftovers) CheckLeftover(report, name);
  return hand_over();
}

}  // namespace

bool WalkFindingsForTest(const DirectoryParts& directory, std::size_t node_count,
                         const NodeWalk& walk, Charset charset,
                         const std::function<bool(const Finding&)>& take) {
  // With the bare program name, the expected texts in a test do not depend on any -C words.
  return WalkFindings(directory, node_count, walk, charset, take, "juxocfg");
}

// The scan supplies the names and the node count, and the files are opened during the walk. A file
// may therefore have changed or gone since the directory was listed.
bool CheckEach(Files& files, const DirectoryScan& directory, Charset charset,
               const std::function<bool(const Finding&)>& take, const std::string& program) {
  // One node file held at a time, let go once it is checked.
  return WalkFindings(
      directory, directory.nodes.size(),
      [&](const std::function<bool(const NodeFile&)>& each) {
        return directory.nodes.Each([&](NodeFile& node) {
          // Each hands over a node with a name but no lines, so the read must come before the
          // checks; without it the outcome would still be kMissing and the contents would go
          // unchecked.
          ReadNodeFile(files, node);
          return each(node);
        });
      },
      charset, take, program);
}

// Most of the texts stop without a full stop so that ValueAdvice can continue the sentence. The
// text passed in is the one returned, so calls can be chained.
OutputText& DescribeValueFinding(OutputText& text, const ValueFinding& finding) {
  // Used by the two issues that can concern either path; the issues tied to one setting name it
  // outright.
  const std::string_view path_is =
      finding.line == kBBSDir ? "the drop file path " : "the game's directory ";
  switch (finding.issue) {
    case ValueIssue::kUtf8Bytes:
      text.Own("the value holds the bytes of UTF-8 text (").Data(finding.shown);
      // A negative `meant` says that there is no single character to name, and the clause is left
      // out. Otherwise the number becomes one byte and is shown as file contents are.
      if (finding.meant >= 0) {
        text.Own(", the UTF-8 form of ").Data(std::string(1, static_cast<char>(finding.meant)));
      }
      return text.Own("), which the game shows as code page 437, one character a byte");
    case ValueIssue::kHostPath:
      return ShownValue(text.Own(path_is), finding.shown)
          .Own(" has a forward slash, but the game runs under DOS and reads DOS paths such as ")
          .Own(finding.line == kBBSDir ? "C:\\BBS\\DOOR.SYS" : "C:\\DOORS\\TARNWICK");
    // Ends with its own full stop, because ValueAdvice has nothing to add for this issue.
    case ValueIssue::kNoDriveLetter:
      return ShownValue(text.Own(path_is), finding.shown)
          .Own(" has no drive letter, so the game takes it on whatever drive is current.");
    case ValueIssue::kNoDropFile:
      return text.Own("the drop file path names no drop file");
    case ValueIssue::kNotDropFile:
      return ShownValue(text.Own("the drop file "), finding.shown)
          .Own(" is not one of the six names");
    case ValueIssue::kEmptyDoorDir:
      return text.Own("the game's directory is empty");
    case ValueIssue::kTrailingBackslash:
      return ShownValue(text.Own("the game's directory "), finding.shown)
          .Own(" ends in a backslash, which its screen says not to type");
    case ValueIssue::kNotStyle:
      return ShownValue(text.Own("the status line style "), finding.shown)
          .Own(" is not one of Standard, PCBoard, RemoteAccess and Wildcat");
    case ValueIssue::kNotSeconds:
      return ShownValue(text.Own("the inactivity timeout "), finding.shown)
          .Own(" is not a number of seconds");
    case ValueIssue::kNotSpeed:
      return ShownValue(text.Own("the line "), finding.shown)
          .Own(
              " is not one that the speed screen writes (LockedBPS 300 to 115200, LockedBPS 0, "
              ";LockedBPS Not Locked)");
    case ValueIssue::kNotPortAddress:
      return ShownValue(text.Own("the port address "), finding.shown)
          .Own(" is not 1 to 4 hexadecimal digits");
    // Leaves the switch for the return at the end, which gives the function a result on every
    // path.
    case ValueIssue::kNotIrq:
      break;
  }
  return ShownValue(text.Own("the IRQ "), finding.shown).Own(" is not a number from 0 to 15");
}

}  // namespace juxo
