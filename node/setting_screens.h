// The screens behind keys 2 to 8 of the node setup menu. Each changes whole
// lines of the node's RawLines and saves the node file at once.
#pragma once

#include <string>

#include "node/node_config.h"
#include "util/io.h"

namespace juxo {

// Board and paths.
void EditSystemName(Io& io, NodeState& state);
void ChooseDropFileType(Io& io, NodeState& state);
// True when the sysop answers N at the confirmation: the drop file choice
// then starts over.
bool EditDropFilePath(Io& io, NodeState& state, const std::string& drop_file_name);
void EditDoorDir(Io& io, NodeState& state, const std::string& program_dir);

// Status line style and inactivity timeout.
void ChooseStatusLineStyle(Io& io, NodeState& state);
void EditInactivityTimeout(Io& io, NodeState& state);

// Communications.
void ChooseLockedBPS(Io& io, NodeState& state);
void ChooseComDriver(Io& io, NodeState& state);
void ChooseComPort(Io& io, NodeState& state);
void EditNonStandardPort(Io& io, NodeState& state);

}  // namespace juxo
