// The node setup menu and the moves between nodes.
//
// NodeSetupMenu starts at node 1 on every entry and loads the current node's
// file before each drawing, so that it always shows what the file holds; keys
// 2 to 8 open the setting screens. It returns on Q and leaves in NodeState the
// node shown last: CurrentNode, its NodeFileName, and `config` and `loaded` as
// its last load found them. NodeCount changes only on a wrap backward from
// node 1, which counts the node files again.
#pragma once

#include <string>
#include <vector>

#include "config/node_config.h"
#include "console/io.h"

namespace juxo {

void NodeSetupMenu(Io& io, NodeState& state, const std::string& program_dir);

// One setting line of the menu: its key, its label padded to the column of
// the values, and the value as the menu shows it.
struct MenuSetting {
  char key;
  std::string label;
  std::string value;
};

// Keys 2 to 8 in the menu's order, with the labels of kNodeSettings and
// their values as each row shows them; the com driver's key shows
// ComDriverText.
std::vector<MenuSetting> NodeMenuSettings(const NodeConfig& config);

// Prints the menu from DisplayValues; changes nothing.
void DrawNodeSetupMenu(Io& io, const NodeState& state);

// Key 1: moves to the node typed, by the name typed (007 names JUXO007.CFG),
// creating a missing file from node 1. An untouched field stays on the node;
// a minus first, or a text that cannot be part of a file name, is refused
// with a message and a pause.
void EnterNodeNumber(Io& io, NodeState& state);

// [ and ]: one node back (from node 1 to the last node file) or forward, then
// the file is loaded and saved again; a missing file forward is created from
// node 1.
void GoBackwardNode(Io& io, NodeState& state);
void GoForwardNode(Io& io, NodeState& state);

}  // namespace juxo
