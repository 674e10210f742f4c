// What the node tests share: a game directory of their own, a scripted
// console, a fake clock, and node files written in the game's form.
#pragma once

#include <string>
#include <vector>

#include "node/node_config.h"
#include "support/fake_clock.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "util/file_system.h"
#include "util/io.h"

namespace juxo::test {

// Lines joined with CR LF after each, as the game and this program write them.
inline std::string CrLfFile(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

inline std::string NodeHeader(int node) {
  return "; Tarnwicke's Node Info for Node " + std::to_string(node);
}

// Sixteen setting lines of a node on the first standard port; `board` names it.
inline std::vector<std::string> NodeSettings(const std::string& board) {
  return {"SystemName " + board,
          "BBSDir C:\\BBS\\DOOR.SYS",
          "DoorDir C:\\DOORS\\TARN",
          "Personality Standard",
          "InactivityTimeout 300",
          "LockedBPS 38400",
          "PortAddress 3F8",
          "PortIRQ 4",
          "NoFossil",
          "Reserved10",
          "Reserved11 x",
          "Reserved12",
          "Reserved13",
          "Reserved14",
          "Reserved15",
          "Reserved16 last"};
}

inline std::string NodeFile(int header_node, const std::string& board) {
  std::vector<std::string> lines{NodeHeader(header_node)};
  for (auto& line : NodeSettings(board)) lines.push_back(line);
  return CrLfFile(lines);
}

struct NodeWorld {
  TempDir dir;
  PosixFileSystem files{dir.Path()};
  ScriptedConsole console;
  FakeClock clock;
  Io io{console, files, clock};
  NodeState state;

  // Points the state at a file, as the menu does before it loads.
  void Select(int node, const std::string& name) {
    state.CurrentNode = static_cast<std::int16_t>(node);
    state.NodeFileName = name;
  }
};

}  // namespace juxo::test
