// The values a script gives for a node's settings: each becomes the line its
// screen stores, or is refused with the screen's reason; and every value a
// node shows is taken back as it stands.
#include "node/setting_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_files.h"

namespace juxo::test {
namespace {

// NodeSettings leaves out the header, so it is put first; without it each setting would sit one
// line too early. The result is an INTERNAL node with port 3F8 and IRQ 4.
NodeConfig StandardNode() {
  std::vector<std::string> lines{NodeHeader(1)};
  for (const std::string& line : NodeSettings("Board")) lines.push_back(line);
  return NodeConfigFromLines(lines);
}

// Only RawLines is edited, and that is enough for SettingValueOf, which must report this node's
// driver as "FOSSIL".
NodeConfig FossilNode() {
  NodeConfig config = StandardNode();
  config.RawLines[kPortAddress] = ";PortAddress 3F8";
  config.RawLines[kPortIRQ] = ";PortIRQ 4";
  config.RawLines[kNoFossil] = ";NoFossil";
  return config;
}

// The limits for names and paths keep the whole line within 51 characters: "SystemName " takes 11
// and leaves 40, "BBSDir " takes 7 and leaves 44. A drop file path counts in full: "C:\" with 33
// letters and "\DOOR.SYS" is 3 + 33 + 9 = 45 and is refused, while 32 letters make 44 and fit.
TEST(SettingValues, EachValueBecomesItsScreensLineOrIsRefused) {
  // An empty `line` can stand for a refusal because an accepted value never stores an empty line:
  // even an empty board name leaves the keyword "SystemName".
  struct Case {
    const char* keyword;
    std::string value;
    std::string line;  // what the line becomes; empty: refused
    std::string why = "";
  } cases[] = {
      {"SystemName", "My Board  ", "SystemName My Board"},
      {"systemname", "  Lead", "SystemName   Lead"},  // leading blanks stay
      {"SystemName", "", "SystemName"},
      {"SystemName", std::string(40, 'x'), "SystemName " + std::string(40, 'x')},
      {"SystemName", std::string(41, 'x'), "", "at most 40 characters fit"},
      {"SystemName", "Tab\there", "", "a control character cannot be stored"},
      {"SystemName", "Caf\x82", "SystemName Caf\x82"},
      {"DoorDir", "C:\\DOORS\\TW", "DoorDir C:\\DOORS\\TW"},
      {"DoorDir", std::string(44, 'd'), "", "at most 43 characters fit"},
      {"BBSDir", "C:\\BBS\\DOOR.SYS", "BBSDir C:\\BBS\\DOOR.SYS"},
      {"BBSDir", "C:\\BBS\\door.sys", "BBSDir C:\\BBS\\DOOR.SYS"},
      {"BBSDir", "C:\\\\CHAIN.TXT", "BBSDir C:\\CHAIN.TXT"},  // one backslash, as the screen
      {"BBSDir", "C:\\BBS  \\SFDOORS.DAT", "BBSDir C:\\BBS\\SFDOORS.DAT"},
      {"BBSDir", "DORINFO1.DEF", "BBSDir \\DORINFO1.DEF"},
      {"BBSDir", "C:\\BBS\\DOOR.SY", "",
       "the drop file's name must be one of CALLINFO.BBS, CHAIN.TXT, DOOR.SYS, DORINFO1.DEF, "
       "EXITINFO.BBS or SFDOORS.DAT"},
      {"BBSDir", "C:\\" + std::string(33, 'p') + "\\DOOR.SYS", "", "at most 44 characters fit"},
      {"BBSDir", "C:\\" + std::string(32, 'p') + "\\DOOR.SYS",
       "BBSDir C:\\" + std::string(32, 'p') + "\\DOOR.SYS"},
      {"Personality", "wildcat", "Personality Wildcat"},
      {"Personality", "RemoteAccess", "Personality RemoteAccess"},
      {"Personality", "Fancy", "",
       "Enter from the selections listed above: Standard, PCBoard, RemoteAccess or Wildcat"},
      {"InactivityTimeout", "999", "InactivityTimeout 999"},
      {"InactivityTimeout", "0", "InactivityTimeout 0"},
      {"InactivityTimeout", " -5", "InactivityTimeout  -5"},  // as on the screen
      {"InactivityTimeout", "-5", "", "No NEGATIVE numbers, PLEASE."},
      {"InactivityTimeout", "1000", "", "at most 3 characters fit"},
      {"LockedBPS", "115200", "LockedBPS 115200"},
      {"LockedBPS", "0", "LockedBPS 0"},
      {"LockedBPS", "not locked", ";LockedBPS Not Locked"},
      {"LockedBPS", "14400", "",
       "Enter from the selections listed above: 300, 600, 1200, 2400, 4800, 9600, 19200, "
       "38400, 57600, 115200, 0 or Not Locked"},
      {"PortAddress", "2e8", "PortAddress 2e8"},  // case kept
      {"PortAddress", "3F8A", "", "at most 3 characters fit"},
      {"PortIRQ", "15", "PortIRQ 15"},
      {"PortIRQ", "07", "PortIRQ 07"},
      {"PortIRQ", "x", "PortIRQ x"},  // no digits count as 0, as on the screen
      {"PortIRQ", "16", "", "Your Number is out of range. No change was made to the IRQ number."},
      {"PortIRQ", "-1", "", "Your Number is out of range. No change was made to the IRQ number."},
      {"PortIRQ", "100", "", "at most 2 characters fit"},
      {"NoFossil", "internal", "NoFossil"},
      {"NoFossil", "fossil", ";NoFossil"},
      {"NoFossil", "yes", "", "the value must be FOSSIL or internal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + "=" + c.value);
    const NodeSetting* setting = FindNodeSetting(c.keyword);
    ASSERT_NE(setting, nullptr);
    // Each case starts from a fresh node, so a line stored by one value cannot affect the next.
    NodeConfig config = StandardNode();
    const NodeConfig before = config;
    // An empty answer means that the value was stored; otherwise it is the reason for the refusal.
    const std::string why = ApplySettingValue(config, *setting, c.value);
    EXPECT_EQ(why, c.why);
    if (c.line.empty()) {
      EXPECT_EQ(config.RawLines, before.RawLines) << "a refusal changes nothing";
    } else {
      // The stored line uses the table's spelling of the keyword, so "systemname" still yields a
      // line that begins with "SystemName".
      EXPECT_EQ(config.RawLines[setting->line], c.line);
    }
  }
}

// One config runs through the first steps, so their order matters: the port lines must already be
// commented out by FOSSIL when the new address and IRQ number are stored.
TEST(SettingValues, ThePortLinesAndTheComDriver) {
  const NodeSetting& address = *FindNodeSetting("PortAddress");
  const NodeSetting& irq = *FindNodeSetting("PortIRQ");
  const NodeSetting& driver = *FindNodeSetting("NoFossil");
  // The FOSSIL choice comments the port out with its values, as its screen.
  NodeConfig config = StandardNode();
  EXPECT_EQ(ApplySettingValue(config, driver, "FOSSIL"), "");
  EXPECT_EQ(config.RawLines[kPortAddress], ";PortAddress 3F8");
  EXPECT_EQ(config.RawLines[kPortIRQ], ";PortIRQ 4");
  // A commented-out port line takes a new value and stays commented out.
  EXPECT_EQ(ApplySettingValue(config, address, "2F8"), "");
  EXPECT_EQ(ApplySettingValue(config, irq, "3"), "");
  EXPECT_EQ(config.RawLines[kPortAddress], ";PortAddress 2F8");
  EXPECT_EQ(config.RawLines[kPortIRQ], ";PortIRQ 3");
  // The internal routines change line 9 alone, as their screen does.
  EXPECT_EQ(ApplySettingValue(config, driver, "Internal"), "");
  // The port lines keep their semicolons here, so a script that wants them active again has to do
  // more than choose the internal routines.
  EXPECT_EQ(config.RawLines[kNoFossil], "NoFossil");
  EXPECT_EQ(config.RawLines[kPortAddress], ";PortAddress 2F8");
  // On a FOSSIL node, FOSSIL again leaves the port lines as they stand.
  config = FossilNode();
  config.RawLines[kPortAddress] = "PortAddress 3F8";
  EXPECT_EQ(ApplySettingValue(config, driver, "FOSSIL"), "");
  EXPECT_EQ(config.RawLines[kPortAddress], "PortAddress 3F8");
  // A hand-edited value too long to be commented out: refused, nothing changed.
  config = StandardNode();
  // "PortAddress " and 39 digits make 51 characters, the length of the longest lines accepted
  // above; a semicolon in front would make 52.
  config.RawLines[kPortAddress] = "PortAddress " + std::string(39, '9');
  const NodeConfig before = config;
  EXPECT_EQ(ApplySettingValue(config, driver, "FOSSIL"),
            "the port address or IRQ number in this node's file is too long; set PortAddress "
            "and PortIRQ to a com port first");
  EXPECT_EQ(config.RawLines, before.RawLines);
}

// Each setting of both nodes goes from line to value and back to line. On the FOSSIL node this
// includes ports that are commented out: their values are read without the semicolon, and storing
// them must keep it.
TEST(SettingValues, WhatANodeShowsIsTakenBackAsItStands) {
  for (const NodeConfig& config : {StandardNode(), FossilNode()}) {
    for (const NodeSetting& setting : kNodeSettings) {
      SCOPED_TRACE(setting.keyword);
      const SettingWord word = SettingValueOf(config, setting);
      EXPECT_EQ(word.problem, "");
      // The value is stored in a copy, so that `config` stays the measure for the comparison and
      // for the settings still to come.
      NodeConfig again = config;
      EXPECT_EQ(ApplySettingValue(again, setting, word.value), "");
      EXPECT_EQ(again.RawLines, config.RawLines);
    }
  }
  EXPECT_EQ(SettingValueOf(FossilNode(), *FindNodeSetting("NoFossil")).value, "FOSSIL");
  EXPECT_EQ(SettingValueOf(StandardNode(), *FindNodeSetting("LockedBPS")).value, "38400");
  // Lines that no value gives back as they stand are said to be so.
  struct Case {
    // `problem` is either the refusal that the shown value would meet or, when the value is
    // acceptable but would store a different line, a message saying so. A path with two
    // backslashes is of the second kind, since storing it keeps only one.
    NodeLine line;
    std::string text;
    std::string problem;
  } cases[] = {
      {kSystemName, "SystemName " + std::string(45, 'n'), "at most 40 characters fit"},
      {kSystemName, "Name Board", "the line in the file is not the one that this value stores"},
      {kSystemName, "SystemName Bell\x07", "a control character cannot be stored"},
      {kPersonality, "Personality Fancy",
       "Enter from the selections listed above: Standard, PCBoard, RemoteAccess or Wildcat"},
      {kBBSDir, "BBSDir C:\\\\DOOR.SYS",
       "the line in the file is not the one that this value stores"},
      {kNoFossil, "Fossil", "the line in the file is not the one that this value stores"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NodeConfig config = StandardNode();
    config.RawLines[c.line] = c.text;
    // The setting is found by its line number and not by the keyword in the text, since lines such
    // as "Name Board" do not begin with their keyword.
    EXPECT_EQ(SettingValueOf(config, SettingOf(c.line)).problem, c.problem);
  }
}

}  // namespace
}  // namespace juxo::test
