// The screens behind keys 2 to 8 of the node setup menu. Each takes `state`
// as the menu has just loaded it, replaces whole lines of RawLines, keyword
// and value, and saves the node file at once with SaveNodeConfig. Q or an
// untouched field changes nothing; a key not offered draws a message and a
// pause, then the screen again (the drop file type screen only draws itself
// again). No stored line is longer than kLineLimit: the fields are narrowed
// to fit, and the FOSSIL choice is refused for longer port lines. What each
// choice stores and each field admits is in setting_rows.h.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "config/node_config.h"
#include "console/io.h"

namespace juxo {

// The node file operations as the menu and the screens use them: each
// failure is shown as "Can't open NAME" or "Can't write NAME", without a line
// end, and a pause of 5 seconds.
// SaveNodeForScreen makes `change` on the file as it stands (SaveNodeConfig),
// without one it rewrites the file; SaveLinesForScreen assigns whole lines.
void LoadNodeForScreen(Io& io, NodeState& state);
void SaveNodeForScreen(Io& io, NodeState& state, const NodeChange& change = {});
void SaveLinesForScreen(Io& io, NodeState& state,
                        std::initializer_list<std::pair<NodeLine, std::string>> lines);
void CreateNodeForScreen(Io& io, NodeState& state);

// Board and paths. EditSystemName stores kSystemName, EditDoorDir kDoorDir
// (showing `program_dir` as the example), EditDropFilePath kBBSDir: the
// directory typed, a backslash and the drop file's name, once confirmed.
void EditSystemName(Io& io, NodeState& state);
void ChooseDropFileType(Io& io, NodeState& state);
// True when the sysop answers N at the confirmation: the drop file choice
// then starts over.
bool EditDropFilePath(Io& io, NodeState& state, const std::string& drop_file_name);
void EditDoorDir(Io& io, NodeState& state, const std::string& program_dir);

// Status line style (kPersonality) and inactivity timeout
// (kInactivityTimeout, as typed; a minus first is refused).
void ChooseStatusLineStyle(Io& io, NodeState& state);
void EditInactivityTimeout(Io& io, NodeState& state);

// Communications. ChooseLockedBPS stores kLockedBPS. ChooseComDriver's FOSSIL
// choice stores ";NoFossil" and comments out the port lines with their
// current values; its internal choice stores "NoFossil", saves, and goes on to
// ChooseComPort, which stores kPortAddress and kPortIRQ. EditNonStandardPort
// saves a typed address at once and then an IRQ of 0 to 15, both as typed;
// ChooseComPort saves once more after it.
void ChooseLockedBPS(Io& io, NodeState& state);
void ChooseComDriver(Io& io, NodeState& state);
void ChooseComPort(Io& io, NodeState& state);

void EditNonStandardPort(Io& io, NodeState& state);

}  // namespace juxo
