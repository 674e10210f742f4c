// A node's settings as words: the values that --set takes and --get prints.
// Each value meets the rules of the screen that stores it, and becomes the
// very line that screen would store; no value is cut to fit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "node/node_config.h"
#include "node/node_layout.h"

namespace juxo {

// The value as a script writes it, for each setting:
//   SystemName, DoorDir   the text (trailing blanks go, as typed on the screen)
//   BBSDir                the drop file's full name: a directory, "\" and one
//                         of the six drop file names (DOOR.SYS alone means
//                         "\DOOR.SYS", as an empty directory gives on the screen)
//   Personality           Standard, PCBoard, RemoteAccess or Wildcat
//   InactivityTimeout     up to 3 characters, not beginning with a minus
//   LockedBPS             a speed of the speed screen, 0 (local) or Not Locked
//   PortAddress           up to 3 characters, as typed (hexadecimal)
//   PortIRQ               up to 2 characters whose number is 0 to 15
//   NoFossil              FOSSIL or internal
// Words (choices, FOSSIL, internal) match without regard to case. `value` is
// CP437 text. On success, `config`'s RawLines hold the new line(s) and the
// result is empty; otherwise `config` is unchanged and the result is why,
// the screen's own message where it has one, without the keyword.
//
// A port line keeps the state it stands in: a line that the FOSSIL choice
// commented out stays so, with the new value. NoFossil=FOSSIL on a node that
// uses the internal routines comments out the port lines, as its screen does
// (on a node that uses a FOSSIL driver already it changes nothing), and is refused, as there, when
// they would grow too long; NoFossil=internal changes line 9 alone. A caller that sets several
// values applies NoFossil first, so that the port values given land in the state the driver leaves.
std::string ApplySettingValue(NodeConfig& config, const NodeSetting& setting,
                              std::string_view value);

struct SettingWord {
  std::string value;  // CP437 text, as ApplySettingValue takes it
  // Empty when ApplySettingValue would give back the very line that stands;
  // otherwise why the value cannot be set back as it stands.
  std::string problem;
};

// The value of a setting in `config` as ApplySettingValue takes it.
SettingWord SettingValueOf(const NodeConfig& config, const NodeSetting& setting);

}  // namespace juxo
