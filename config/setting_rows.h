// One row per setting of a node file: beside its line, keyword and menu
// entry (node_layout.h), what its screen offers and the line each choice
// stores, how a typed entry becomes its line, how the menu shows it, how a
// scripted value becomes the input its screen would take, and what --check
// says of a stored line. The screens, the menu, --set, --get and --check all
// read these rows, so that what one stores the others take back.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/node_config.h"
#include "config/node_layout.h"
#include "config/refusals.h"

namespace juxo {

// One choice of a choice screen: its key, the text the screen shows for it,
// and what it stores behind the keyword (the word a script gives for it).
struct Choice {
  char key;
  std::string_view screen_line;
  std::string_view value;
  bool switched_off = false;  // the line is stored commented out (";LockedBPS Not Locked")
};

// The drop file types, the status line styles and the port speeds, each in
// its screen's order.
extern const std::array<Choice, 6> kDropFileTypes;
extern const std::array<Choice, 4> kStatusLineStyles;
extern const std::array<Choice, 12> kPortSpeeds;

// The line that a choice stores for `line`.
std::string ChoiceLine(NodeLine line, const Choice& choice);

// The choice whose value is `word`, in any case; none for any other word.
const Choice* FindChoice(std::span<const Choice> choices, std::string_view word);

// The typed fields: each admits no more than its line can take behind the
// keyword within kLineLimit. The drop file directory leaves room for the
// backslash that may be added and for the file name.
inline constexpr std::size_t kSystemNameField = RoomForValue(kSystemName);  // 40
inline constexpr std::size_t kDoorDirField = RoomForValue(kDoorDir);        // 43
inline constexpr std::size_t kTimeoutField = 3;
inline constexpr std::size_t kPortAddressField = 3;
inline constexpr std::size_t kPortIrqField = 2;
constexpr std::size_t DropDirField(std::string_view drop_file_name) {
  return RoomForValue(kBBSDir) - 1 - drop_file_name.size();
}

// The drop file path as its screen makes it from the directory typed (its
// trailing blanks gone): a backslash after it unless it ends with one, then
// the drop file's name.
std::string DropFilePath(std::string_view typed_directory, std::string_view drop_file_name);

// The screens' own refusals, in their words without line feeds (and
// kNoNegativeNumbers, which JUXO.KEY's screen shares: config/refusals.h).
inline constexpr std::string_view kIrqOutOfRange =
    "Your Number is out of range. No change was made to the IRQ number.";
// An IRQ number that its field takes: 0 to 15 by the number it begins with.
bool IrqInRange(std::string_view typed);

// The FOSSIL choice made on `config`: ";NoFossil", and the port lines
// commented out with the values that stand behind their keywords. False, and
// nothing changed, when a commented-out line would be longer than kLineLimit.
bool SwitchToFossil(NodeConfig& config);

// True when the NoFossil line is commented out: a FOSSIL driver, not the
// internal com routines.
bool UsesFossil(const NodeConfig& config);

// What the menu's (6) shows: "FOSSIL" when the NoFossil line is commented
// out, else "INTERNAL: " with the port address and IRQ, shown whole.
std::string ComDriverText(const NodeConfig& config);

// --- what --check says of a stored line --------------------------------------

enum class FindingKind { kProblem, kNote };

// What is wrong with, or worth knowing of, one setting line.
enum class ValueIssue {
  kUtf8Bytes,          // `shown`: the bytes; `meant`: the CP437 byte they are the UTF-8 of
  kHostPath,           // a forward slash in a path the game reads under DOS
  kNoDriveLetter,      // a path on whatever drive is current (a note)
  kNoDropFile,         // a drop file path that names no file
  kNotDropFile,        // `shown`: a file name that is none of the six
  kEmptyDoorDir,       // the game's directory is empty
  kTrailingBackslash,  // the game's directory ends in one
  kNotStyle,           // not one of the four status line styles
  kNotSeconds,         // the inactivity timeout is no number
  kNotSpeed,           // `shown`: the whole line, none that the speed screen writes
  kNotPortAddress,     // not 1 to 4 hexadecimal digits, on the internal routines
  kNotIrq,             // not 0 to 15, on the internal routines
};

struct ValueFinding {
  FindingKind kind;
  NodeLine line;
  ValueIssue issue;
  std::string shown;  // the value (or line, or bytes) that the finding quotes, as stored
  int meant = -1;     // kUtf8Bytes: the CP437 byte meant, or -1
};

// The findings of the setting lines 1 to 9 of `config`, in line order; only
// lines before `line_count` are looked at, the rest being missing.
std::vector<ValueFinding> CheckSettingLines(const NodeConfig& config,
                                            std::size_t line_count = kNodeLines);

// --- the rows ------------------------------------------------------------------

// One --set's pass through the screens: the lines as they stand so far, and
// whether the com driver screen's internal choice was made in it, which goes
// on to the port screen and stores the port lines switched on.
struct ScriptPass {
  NodeConfig& config;
  bool internal_chosen = false;
};

struct SettingRow {
  NodeLine line;
  std::span<const Choice> choices;  // offered on its screen; empty where text is typed
  std::size_t field;                // the width of its typed field; 0 for a choice
  // A scripted value (CP437, trailing blanks gone) taken as its screen takes
  // the input that stands for it: the lines change as that screen changes
  // them, and the result is empty; or nothing changes and the result is the
  // screen's reason, without the keyword.
  std::string (*take)(ScriptPass& pass, std::string_view value);
  // The value that `take` turns back into the line as it stands, if any does.
  std::string (*word)(const NodeConfig& config);
  // What the node setup menu shows on the setting's entry.
  std::string (*shown)(const NodeConfig& config);
  // What --check finds in the line, appended to `findings`.
  void (*check)(const NodeConfig& config, std::vector<ValueFinding>& findings);
  // The pairs of --check's scripted fix for the line, quoted for a POSIX
  // shell where they need it, with the value to give in capitals.
  std::string_view fix;
  // The line of node 1 made from nothing (DefaultNodeConfig): the keyword
  // alone for the board's own values, else what the screens store for a
  // node on a FOSSIL driver at an unlocked speed.
  std::string_view initial;
  // One of the board's own values, which no default can stand for: node 1
  // made from nothing must be given it.
  bool site = false;
};

// The rows in line order, kSystemName to kNoFossil.
extern const std::array<SettingRow, 9> kSettingRows;

const SettingRow& RowOf(NodeLine line);

}  // namespace juxo
