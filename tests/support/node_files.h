// Node files in the game's form, for tests that put them in a game directory:
// the node tests in-process and the end-to-end tests of the real program.
#pragma once

#include <string>
#include <vector>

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
inline std::vector<std::string> NodeSettings(const std::string& board,
                                             const std::string& locked_bps = "LockedBPS 38400") {
  return {"SystemName " + board,
          "BBSDir C:\\BBS\\DOOR.SYS",
          "DoorDir C:\\DOORS\\TARN",
          "Personality Standard",
          "InactivityTimeout 300",
          locked_bps,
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

inline std::string NodeFile(int header_node, const std::string& board,
                            const std::string& locked_bps = "LockedBPS 38400") {
  std::vector<std::string> lines{NodeHeader(header_node)};
  for (auto& line : NodeSettings(board, locked_bps)) lines.push_back(line);
  return CrLfFile(lines);
}

}  // namespace juxo::test
