// A node's settings as words: the values that --set takes and --get prints.
// The pairs of one --set are one pass through the screens they name, in the
// menu's order, each value taken as its screen takes the input that stands
// for it (the rows of setting_rows.h); a pair is stored only when that pass
// stores it and --check finds no problem in what it stores. No value is cut
// to fit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/node_config.h"
#include "config/setting_rows.h"

namespace juxo {

// The value as a script writes it, for each setting:
//   SystemName, DoorDir   the text (trailing blanks go, as typed on the screen;
//                         empty is a field of blanks)
//   BBSDir                the drop file's full name: a directory, "\" and one
//                         of the six drop file names, as the path screen
//                         makes it (DOOR.SYS alone means "\DOOR.SYS", as a
//                         field of blanks gives)
//   Personality           Standard, PCBoard, RemoteAccess or Wildcat
//   InactivityTimeout     up to 3 characters, not beginning with a minus
//   LockedBPS             a speed of the speed screen, 0 (local) or Not Locked
//   PortAddress           up to 3 characters, as typed (hexadecimal)
//   PortIRQ               up to 2 characters whose number is 0 to 15
//   NoFossil              FOSSIL or internal
// Words (choices, FOSSIL, internal) match without regard to case. Values are
// CP437 text.
struct SettingPair {
  const SettingRow* row;
  std::string value;
};

// Why a value is not stored: the screen's reason, or what --check finds in
// the line it would store.
struct SettingRefusal {
  std::size_t pair = 0;  // which of the pairs given
  std::string why;       // the screen's words; empty when `finding` says it
  std::optional<ValueFinding> finding;
};

// The refusals that the values alone earn, whatever the file holds: their
// form, length and choices. Empty when every value may be tried on the file.
std::vector<SettingRefusal> RefusedValues(const std::vector<SettingPair>& pairs);

// One pass through the screens that the pairs name, in the menu's order,
// onto `config` as loaded. Port values given beside NoFossil=internal land
// switched on, as the port screen after the internal choice stores them;
// without it they keep their line's commented state. When every pair is
// taken and no line that the pass changes (or that it brings under --check,
// as the internal choice does the port lines) holds a problem that it did
// not hold before, `config` takes the new lines and the result is empty;
// otherwise `config` is unchanged and the result says why, in the pairs'
// order. Findings of a notes' weight never refuse.
std::vector<SettingRefusal> ApplySettingPairs(NodeConfig& config,
                                              const std::vector<SettingPair>& pairs);

struct SettingWord {
  std::string value;  // CP437 text, as ApplySettingPairs takes it
  // None when the value alone, set again, gives back the very line that
  // stands; otherwise why it cannot be set back as it stands.
  std::optional<SettingRefusal> problem;
};

// The value of a setting in `config` as ApplySettingPairs takes it.
SettingWord SettingValueOf(const NodeConfig& config, const SettingRow& row);

}  // namespace juxo
