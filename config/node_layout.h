// The layout of a node file JUXO<n>.CFG, in one place: the header, and for
// each setting its line, its keyword and the node setup menu's entry that
// sets it. The rest of each setting's row (what its screen offers and
// stores, how a script's value and --check see it) is in setting_rows.h.
//
// The file is read by position: a load never looks at a keyword. The
// keywords matter to the game, and to a sysop who edits the file by hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace juxo {

inline constexpr int kNodeLines = 17;  // the header and sixteen setting lines

// Line 0, the header: this text and the node's number in signed decimal,
// the DOS utility's "; Tarnwicke's Node Info for Node %d". Every save writes
// it afresh for CurrentNode; a load never interprets it.
inline constexpr std::string_view kNodeHeader = "; Tarnwicke's Node Info for Node ";

// The lines of a node file by position, named after their keywords. Lines 10
// to 16 are no setting of this program's and go back as read.
enum NodeLine : std::size_t {
  kHeader = 0,  // a comment naming the node, rewritten by every save
  kSystemName = 1,
  kBBSDir,
  kDoorDir,
  kPersonality,
  kInactivityTimeout,
  kLockedBPS,
  kPortAddress,
  kPortIRQ,
  kNoFossil,  // the keyword alone, or commented out
};
// Lines kSystemName to kLastValueLine are "keyword value"; the menu shows the value.
inline constexpr std::size_t kLastValueLine = kPortIRQ;

// The longest line a screen stores. The DOS utility reads node lines in
// pieces of 52 bytes, line feed included, so a longer line would reach it
// split in two and shift every later line; our own load keeps lines whole.
inline constexpr std::size_t kLineLimit = 51;

// A line that begins with this is switched off and keeps its value behind
// the keyword (";PortAddress 3F8", ";NoFossil"); the header is such a comment.
inline constexpr char kSwitchedOff = ';';

struct NodeSetting {
  NodeLine line;
  std::string_view keyword;  // as the game spells it; matched without regard to case
  char menu_key;             // the node setup menu's entry whose screen sets the line
  std::string_view label;    // that entry's label on the menu, without its padding
};

// The settings in line order, kSystemName to kNoFossil. The menu's numbering
// is not the file's: entry (5) sets line 6, (7) line 4 and (8) line 5, and
// (6) sets lines 7 to 9 and shows them together as the com driver text.
inline constexpr std::array<NodeSetting, 9> kNodeSettings{{
    {kSystemName, "SystemName", '2', "BBS Name"},
    {kBBSDir, "BBSDir", '3', "Path to Drop File"},
    {kDoorDir, "DoorDir", '4', "Path to Tarnwicke"},
    {kPersonality, "Personality", '7', "Status Line Style"},
    {kInactivityTimeout, "InactivityTimeout", '8', "InactivityTimeout"},
    {kLockedBPS, "LockedBPS", '5', "Locked Port Speed"},
    {kPortAddress, "PortAddress", '6', "Fossil/Internal"},
    {kPortIRQ, "PortIRQ", '6', "Fossil/Internal"},
    {kNoFossil, "NoFossil", '6', "Fossil/Internal"},
}};

// The setting of a line from kSystemName to kNoFossil.
constexpr const NodeSetting& SettingOf(NodeLine line) {
  return kNodeSettings[line - kSystemName];
}

constexpr std::string_view KeywordOf(NodeLine line) {
  return SettingOf(line).keyword;
}

constexpr char MenuKeyOf(NodeLine line) {
  return SettingOf(line).menu_key;
}

// The setting whose keyword this is, in any case (A to Z fold as DOS
// folds them): "lockedbps" finds LockedBPS. Null for any other word.
const NodeSetting* FindNodeSetting(std::string_view keyword);

// The longest value that fits behind the line's keyword and blank within
// kLineLimit.
constexpr std::size_t RoomForValue(NodeLine line) {
  return kLineLimit - KeywordOf(line).size() - 1;
}

// "KEYWORD VALUE", the form a screen stores (a save trims what an empty
// value leaves to the bare keyword).
inline std::string SettingLine(NodeLine line, std::string_view value) {
  return std::string(KeywordOf(line)) + ' ' + std::string(value);
}

// The same line switched off, its value kept: ";PortIRQ 4" from "PortIRQ 4".
inline std::string SwitchedOff(std::string_view line) {
  return kSwitchedOff + std::string(line);
}

constexpr bool IsSwitchedOff(std::string_view line) {
  return line.starts_with(kSwitchedOff);
}

// The value of a "KEYWORD VALUE" line as the menu shows it: the text after
// the first blank (empty without one), trailing blanks removed.
std::string ValueBehindKeyword(std::string_view line);

// The header line for `node`.
std::string NodeHeaderLine(std::int16_t node);

}  // namespace juxo
