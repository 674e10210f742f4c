// The values a script gives for a node's settings, held against the screens:
// each becomes the very line that the menu's way to it stores, or is refused
// with the screen's reason or --check's; every value taken leaves a line that
// --check passes; and every value a node shows is taken back as it stands.
#include "config/setting_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/setting_values.h"
#include "node/node_menu.h"
#include "node_fixture.h"
#include "support/node_files.h"

namespace juxo::test {
namespace {

// A node set to FOSSIL: the semicolon before NoFossil is what makes that choice, and both port
// lines keep their values, 3F8 and 4, commented out behind it. Most tests start from both this
// node and the hand-made one, since a port line is handled differently when it is commented out.
NodeLines FossilNode() {
  return With(
      HandMadeNode(),
      {{kPortAddress, ";PortAddress 3F8"}, {kPortIRQ, ";PortIRQ 4"}, {kNoFossil, ";NoFossil"}});
}

// Builds the config straight from the lines, with no file in between, for tests that look at
// RawLines instead of the saved bytes.
NodeConfig ConfigOf(const NodeLines& lines) {
  return NodeConfigFromLines({lines.begin(), lines.end()});
}

// Turns keyword and value words into the pairs that ApplySettingPairs takes. The order given is
// kept, because a refusal names its pair by its index in this list. Each keyword must be one that
// FindNodeSetting knows, as the row is found through that setting's line.
std::vector<SettingPair> Pairs(const std::vector<std::pair<std::string, std::string>>& words) {
  std::vector<SettingPair> pairs;
  for (const auto& [keyword, value] : words) {
    const NodeSetting* setting = FindNodeSetting(keyword);
    EXPECT_NE(setting, nullptr) << keyword;
    pairs.push_back({&RowOf(setting->line), value});
  }
  return pairs;
}

// The file as the node setup menu leaves it after `keys`, from `start`.
std::string ThroughTheMenu(const NodeLines& start, const std::string& keys) {
  // The world is new on each call, so no selected node, typed key or file carries over from one
  // case to the next.
  NodeWorld world;
  world.dir.Put("JUXO1.CFG", Bytes(start));
  // The Q added here leaves the menu itself. A case that ends in Q of its own, such as 62Q, spends
  // that one on the question inside the screen.
  world.console.Type(keys + "Q");
  NodeSetupMenu(world.io, world.state, "C:\\GAME");
  // A key left over would mean that a screen closed sooner than the case expects, and the file
  // compared later would come from a different path through the menu.
  EXPECT_EQ(world.console.KeysLeft(), 0u) << keys;
  return world.dir.Get("JUXO1.CFG");
}

// The file as a --set of `pairs` leaves it, or empty when it is refused.
std::string ThroughThePairs(const NodeLines& start, const std::vector<SettingPair>& pairs) {
  NodeWorld world;
  world.dir.Put("JUXO1.CFG", Bytes(start));
  world.Select(1, "JUXO1.CFG");
  EXPECT_EQ(LoadNodeConfig(world.dir, world.clock, world.state), LoadStatus::kLoaded);
  // The pairs change the config held in the world's state, which is what the save below writes. On
  // a refusal nothing is saved, and the empty string stands apart from any saved node, whose file
  // has lines.
  if (!ApplySettingPairs(world.state.config, pairs).empty()) return "";
  EXPECT_EQ(SaveWhole(world.dir, world.clock, world.state), SaveStatus::kSaved);
  return world.dir.Get("JUXO1.CFG");
}

// Every case is run twice from the same start, once as pairs and once as typed keys, and the two
// files must agree. The keys follow the menu's order and the pairs need not: timeout, name and
// speed given in that order match 2X, 5F and 80. Blanks after a name are dropped, names of drop
// files and personalities match in either case, and CHAIN.TXT with or without a leading backslash
// equals a blank directory typed at the screen.
TEST(SettingPairs, EachPassGivesTheFileThatItsScreensGive) {
  const std::string deep(32, 'p');  // a directory that fills the drop file path's field
  struct Case {
    NodeLines start;
    std::vector<std::pair<std::string, std::string>> pairs;
    // The first digit picks the setting's screen. After 62, Q keeps the ports as they are, while N
    // asks for the address and then the IRQ; a bare return there keeps the old value, as in 62N,
    // return, 07, where only the IRQ was given.
    std::string keys;  // the menu's way to the same lines
  } cases[] = {
      {HandMadeNode(), {{"SystemName", "My Board  "}}, "2My Board\r"},
      {HandMadeNode(), {{"SystemName", ""}}, "2   \r"},  // a field of blanks
      {HandMadeNode(), {{"SystemName", "Caf\x82 \x9b"}}, "2Caf\x82 \x9b\r"},
      {HandMadeNode(), {{"BBSDir", "C:\\BBS\\DOOR.SYS"}}, "3CC:\\BBS\rY"},
      {HandMadeNode(), {{"BBSDir", "C:\\B\\\\DOOR.SYS"}}, "3CC:\\B\\\\\rY"},
      {HandMadeNode(), {{"BBSDir", "C:\\BBS  \\sfdoors.dat"}}, "3FC:\\BBS  \\\rY"},
      {HandMadeNode(), {{"BBSDir", "\\CHAIN.TXT"}}, "3B \rY"},
      {HandMadeNode(), {{"BBSDir", "CHAIN.TXT"}}, "3B \rY"},
      {HandMadeNode(), {{"BBSDir", "C:\\" + deep + "\\DOOR.SYS"}}, "3CC:\\" + deep + "\rY"},
      {HandMadeNode(), {{"DoorDir", "C:\\DOORS\\TW"}}, "4C:\\DOORS\\TW\r"},
      {HandMadeNode(), {{"DoorDir", "C:\\"}}, "4C:\\\r"},
      {HandMadeNode(), {{"LockedBPS", "not locked"}}, "5N"},
      {HandMadeNode(), {{"LockedBPS", "0"}}, "5L"},
      {HandMadeNode(), {{"Personality", "wildcat"}}, "7D"},
      {HandMadeNode(), {{"InactivityTimeout", " 5"}}, "8 5\r"},
      {HandMadeNode(), {{"NoFossil", "FOSSIL"}}, "61"},
      {FossilNode(), {{"NoFossil", "FOSSIL"}}, "61"},
      {FossilNode(), {{"NoFossil", "internal"}}, "62Q"},
      {FossilNode(),
       {{"PortIRQ", "3"}, {"NoFossil", "Internal"}, {"PortAddress", "2F8"}},
       "62N2F8\r3\r"},
      {FossilNode(), {{"NoFossil", "internal"}, {"PortIRQ", "07"}}, "62N\r07\r"},
      {HandMadeNode(), {{"PortAddress", "2e8"}, {"PortIRQ", "3"}}, "62N2e8\r3\r"},
      {HandMadeNode(),
       {{"InactivityTimeout", "0"}, {"SystemName", "X"}, {"LockedBPS", "9600"}},
       "2X\r5F80\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string set = ThroughThePairs(c.start, Pairs(c.pairs));
    // Told apart from a mismatch, so that a refused pass is reported as such and not only as a
    // difference from an empty file.
    EXPECT_FALSE(set.empty()) << "refused";
    // Whole files are compared, so a pass that touched a line outside its pairs would fail here as
    // well.
    EXPECT_EQ(set, ThroughTheMenu(c.start, c.keys));
  }
}

// The FOSSIL choice governs the semicolon of all three lines, while a port value changes only the
// text behind it. That is why the second half expects PortIRQ 4 commented out although no pair
// names it.
TEST(SettingPairs, PortValuesAloneKeepTheirLinesState) {
  // No screen changes a port line without the internal choice; a script may,
  // and a FOSSIL node's port lines stay commented out with the new values.
  const std::string set =
      ThroughThePairs(FossilNode(), Pairs({{"PortAddress", "2F8"}, {"PortIRQ", "3"}}));
  EXPECT_EQ(set,
            Saved(FossilNode(), {{kPortAddress, ";PortAddress 2F8"}, {kPortIRQ, ";PortIRQ 3"}}));
  // FOSSIL first, whatever the order given: the values land commented out.
  EXPECT_EQ(
      ThroughThePairs(HandMadeNode(), Pairs({{"PortAddress", "2F8"}, {"NoFossil", "fossil"}})),
      Saved(HandMadeNode(), {{kPortAddress, ";PortAddress 2F8"},
                             {kPortIRQ, ";PortIRQ 4"},
                             {kNoFossil, ";NoFossil"}}));
}

// Each case gives one bad value and expects one refusal. The screen's limits come before the
// check, and length comes before range: IRQ 16 is out of range, but 100 is refused for its three
// characters. A minus sign in front, -5, gets the screen's words, while 5- and a blank before -5
// pass the screen and fail the check. With 31 letters and a doubled backslash the path is still 44
// characters, but 36 of them must be typed where 35 fit.
TEST(SettingPairs, RefusalsGiveTheScreensReasonOrTheChecksAndChangeNothing) {
  struct Case {
    NodeLines start;
    std::string keyword;
    std::string value;
    std::string why;                            // the screen's words, when it has some
    // Read only when why is empty, so the cases that expect the screen's words leave the default,
    // which means nothing there.
    ValueIssue issue = ValueIssue::kUtf8Bytes;  // else what --check finds
  } cases[] = {
      {HandMadeNode(), "SystemName", std::string(41, 'x'), "at most 40 characters fit"},
      {HandMadeNode(), "SystemName", "Tab\there", "a control character cannot be stored"},
      {HandMadeNode(), "SystemName", "Caf\xc3\xa9", "", ValueIssue::kUtf8Bytes},
      {HandMadeNode(), "DoorDir", "", "", ValueIssue::kEmptyDoorDir},
      {HandMadeNode(), "DoorDir", "C:\\X\\", "", ValueIssue::kTrailingBackslash},
      {HandMadeNode(), "DoorDir", "C:/X", "", ValueIssue::kHostPath},
      {HandMadeNode(), "DoorDir", std::string(44, 'd'), "at most 43 characters fit"},
      {HandMadeNode(), "BBSDir", "C:/BBS\\DOOR.SYS", "", ValueIssue::kHostPath},
      {HandMadeNode(), "BBSDir", "C:\\BBS\\DOOR.SY",
       "the drop file's name must be one of CALLINFO.BBS, CHAIN.TXT, DOOR.SYS, DORINFO1.DEF, "
       "EXITINFO.BBS or SFDOORS.DAT"},
      {HandMadeNode(), "BBSDir", "",
       "the drop file's name must be one of CALLINFO.BBS, "
       "CHAIN.TXT, DOOR.SYS, DORINFO1.DEF, EXITINFO.BBS or SFDOORS.DAT"},
      {HandMadeNode(), "BBSDir", "C:\\" + std::string(33, 'p') + "\\DOOR.SYS",
       "at most 44 characters fit"},
      // Doubled, the backslash must be typed: the field is one too short.
      {HandMadeNode(), "BBSDir", "C:\\" + std::string(31, 'p') + "\\\\DOOR.SYS",
       "at most 44 characters fit"},
      {HandMadeNode(), "Personality", "Fancy",
       "Enter from the selections listed above: Standard, PCBoard, RemoteAccess or Wildcat"},
      {HandMadeNode(), "InactivityTimeout", "-5", "No NEGATIVE numbers, PLEASE."},
      {HandMadeNode(), "InactivityTimeout", "1000", "at most 3 characters fit"},
      {HandMadeNode(), "InactivityTimeout", "abc", "", ValueIssue::kNotSeconds},
      {HandMadeNode(), "InactivityTimeout", "5-", "", ValueIssue::kNotSeconds},
      {HandMadeNode(), "InactivityTimeout", " -5", "", ValueIssue::kNotSeconds},
      {HandMadeNode(), "InactivityTimeout", "", "", ValueIssue::kNotSeconds},
      {HandMadeNode(), "LockedBPS", "14400",
       "Enter from the selections listed above: 300, 600, 1200, 2400, 4800, 9600, 19200, "
       "38400, 57600, 115200, 0 or Not Locked"},
      {HandMadeNode(), "PortAddress", "XYZ", "", ValueIssue::kNotPortAddress},
      {HandMadeNode(), "PortAddress", "", "", ValueIssue::kNotPortAddress},
      {HandMadeNode(), "PortAddress", "3F8A", "at most 3 characters fit"},
      {HandMadeNode(), "PortIRQ", "x", "", ValueIssue::kNotIrq},
      {HandMadeNode(), "PortIRQ", "16",
       "Your Number is out of range. No change was made to the IRQ number."},
      {HandMadeNode(), "PortIRQ", "-1",
       "Your Number is out of range. No change was made to the IRQ number."},
      {HandMadeNode(), "PortIRQ", "100", "at most 2 characters fit"},
      {HandMadeNode(), "NoFossil", "yes", "the value must be FOSSIL or internal"},
      // The internal choice brings a bad port kept behind the FOSSIL choice under the check.
      {With(FossilNode(), {{kPortAddress, ";PortAddress XYZ"}}), "NoFossil", "internal", "",
       ValueIssue::kNotPortAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword + "=" + c.value);
    NodeConfig config = ConfigOf(c.start);
    // A copy taken before the pass, because ApplySettingPairs works on the config in place.
    const NodeConfig before = config;
    const std::vector<SettingRefusal> refusals =
        ApplySettingPairs(config, Pairs({{c.keyword, c.value}}));
    // An assertion that stops the test, since the lines below index the first refusal.
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].why, c.why);
    // A refusal by the check carries a finding in place of words. In the last case the finding is
    // about the port address line, though the pair only named NoFossil.
    if (c.why.empty()) {
      ASSERT_TRUE(refusals[0].finding.has_value());
      EXPECT_EQ(refusals[0].finding->issue, c.issue);
    }
    EXPECT_EQ(config.RawLines, before.RawLines) << "a refusal changes nothing";
  }
}

// Two of the four pairs are bad, but for different judges: IRQ 16 fails at its screen and the
// empty DoorDir only at the check. The check is not reached, so one refusal comes back, and the
// good name and speed are not stored either.
TEST(SettingPairs, ARefusalOfOnePairStoresNoneAndTheValuesAloneAreJudgedFirst) {
  NodeConfig config = ConfigOf(HandMadeNode());
  const NodeConfig before = config;
  const std::vector<SettingPair> pairs =
      Pairs({{"SystemName", "New"}, {"PortIRQ", "16"}, {"DoorDir", ""}, {"LockedBPS", "9600"}});
  const std::vector<SettingRefusal> refusals = ApplySettingPairs(config, pairs);
  ASSERT_EQ(refusals.size(), 1u);  // the screen refuses the IRQ before any check is made
  // The index counts from zero in the order given, so 1 is the PortIRQ pair.
  EXPECT_EQ(refusals[0].pair, 1u);
  EXPECT_EQ(config.RawLines, before.RawLines);
  // Without the file: the screens' refusals only.
  const std::vector<SettingRefusal> first = RefusedValues(pairs);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].pair, 1u);
  // A problem the file held before, on a line the pass leaves alone, refuses nothing.
  NodeConfig empty_dir = ConfigOf(With(HandMadeNode(), {{kDoorDir, "DoorDir"}}));
  // The empty DoorDir is a problem to the check, yet only the name is being changed. Compare the
  // internal choice above, which is refused for a bad port because it brings that line into use.
  EXPECT_TRUE(ApplySettingPairs(empty_dir, Pairs({{"SystemName", "Fine"}})).empty());
  EXPECT_EQ(empty_dir.RawLines[kSystemName], "SystemName Fine");
}

// Tries every value on every setting, fitting or not, from both kinds of node. Most combinations
// make no sense on purpose: the rule tested is that whatever gets past ApplySettingPairs also gets
// past CheckSettingLines, so the two must be kept in step when either changes.
TEST(SettingPairs, EveryValueTakenLeavesALineThatTheCheckPasses) {
  const std::vector<std::string> values = {"",
                                           " ",
                                           "0",
                                           "00",
                                           "07",
                                           "15",
                                           "16",
                                           " 5",
                                           "5-",
                                           "-5",
                                           "abc",
                                           "3F8",
                                           "2e8",
                                           "XYZ",
                                           "x",
                                           "C:\\",
                                           "C:\\X\\",
                                           "C:/X",
                                           "X",
                                           "C:\\BBS\\DOOR.SYS",
                                           "C:\\B\\\\DOOR.SYS",
                                           "DOOR.SYS",
                                           "D:\\A/B\\CHAIN.TXT",
                                           "Not Locked",
                                           "9600",
                                           "pcboard",
                                           "FOSSIL",
                                           "internal",
                                           "Caf\x82",
                                           "\x9b",
                                           "Caf\xc3\xa9",
                                           std::string(40, 'n'),
                                           "999",
                                           "1000"};
  for (const NodeLines& start : {HandMadeNode(), FossilNode()}) {
    for (const NodeSetting& setting : kNodeSettings) {
      for (const std::string& value : values) {
        SCOPED_TRACE(std::string(setting.keyword) + "=" + value);
        // Made anew for each value, so that a value taken earlier cannot affect how the next one
        // is judged.
        NodeConfig config = ConfigOf(start);
        // A refusal is a fine answer here; which values must be refused is the business of the
        // test above.
        if (!ApplySettingPairs(config, {{&RowOf(setting.line), value}}).empty()) continue;
        // All the lines are checked, not just the changed one, so both starting nodes must have no
        // problems themselves. Findings of a milder kind are let through.
        for (const ValueFinding& finding : CheckSettingLines(config)) {
          EXPECT_NE(finding.kind, FindingKind::kProblem) << "line " << finding.line;
        }
      }
    }
  }
}

// Reads each setting of a node as a value, then gives all the values to a different node and
// expects the first node's lines back. The third start has bytes above 0x7F in its name, which
// must survive the trip unchanged.
TEST(SettingPairs, WhatANodeShowsIsTakenBackAsItStands) {
  const NodeLines high = With(HandMadeNode(), {{kSystemName, "SystemName Caf\x82 \x9b\xff"}});
  for (const NodeLines& start : {HandMadeNode(), FossilNode(), high}) {
    const NodeConfig config = ConfigOf(start);
    std::vector<SettingPair> all;
    // Taken by reference because the pair keeps the row's address; a copy made by the loop would
    // be gone before the pairs are applied.
    for (const SettingRow& row : kSettingRows) {
      SCOPED_TRACE(KeywordOf(row.line));
      const SettingWord word = SettingValueOf(config, row);
      EXPECT_FALSE(word.problem.has_value()) << (word.problem ? word.problem->why : "");
      all.push_back({&row, word.value});
    }
    // All of them at once onto another node's lines give back these lines.
    NodeConfig other = ConfigOf(start == FossilNode() ? HandMadeNode() : FossilNode());
    EXPECT_TRUE(ApplySettingPairs(other, all).empty());
    for (const SettingRow& row : kSettingRows) {
      EXPECT_EQ(other.RawLines[row.line], config.RawLines[row.line]) << KeywordOf(row.line);
    }
  }
  EXPECT_EQ(SettingValueOf(ConfigOf(FossilNode()), RowOf(kNoFossil)).value, "FOSSIL");
  // Lines that no value gives back as they stand are said to be so.
  struct Case {
    NodeLine line;
    // The whole line as the file holds it, keyword included, so that a case can spoil the keyword
    // too: Name Board has a good value, but storing it would write SystemName in front.
    std::string text;
    std::string why;
  } cases[] = {
      {kSystemName, "SystemName " + std::string(45, 'n'), "at most 40 characters fit"},
      {kSystemName, "Name Board", "the line in the file is not the one that this value stores"},
      {kSystemName, "SystemName Bell\x07", "a control character cannot be stored"},
      {kPersonality, "Personality Fancy",
       "Enter from the selections listed above: Standard, PCBoard, RemoteAccess or Wildcat"},
      {kNoFossil, "Fossil", "the line in the file is not the one that this value stores"},
      {kDoorDir, "DoorDir", ""},  // the check's: an empty game directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SettingWord word =
        SettingValueOf(ConfigOf(With(HandMadeNode(), {{c.line, c.text}})), RowOf(c.line));
    // The problem is optional and is read just below, so a case without one ends the test here.
    ASSERT_TRUE(word.problem.has_value());
    EXPECT_EQ(word.problem->why, c.why);
  }
}

}  // namespace
}  // namespace juxo::test
