// The node setup menu and the moves between nodes.
#pragma once

#include <string>

#include "node/node_config.h"
#include "util/io.h"

namespace juxo {

void NodeSetupMenu(Io& io, NodeState& state, const std::string& program_dir);
void DrawNodeSetupMenu(Io& io, const NodeState& state);
void EnterNodeNumber(Io& io, NodeState& state);
void GoBackwardNode(Io& io, NodeState& state);
void GoForwardNode(Io& io, NodeState& state);

}  // namespace juxo
