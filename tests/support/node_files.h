// Node files in the game's form, for tests that put them in a game directory:
// the node tests in-process and the end-to-end tests of the real program.
// The header and the keywords come from the layout table (config/node_layout.h).
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "config/node_layout.h"

namespace juxo::test {

// Lines joined with CR LF after each, as the game and this program write them.
inline std::string CrLfFile(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

inline std::string NodeHeader(int node) {
  return std::string(kNodeHeader) + std::to_string(node);
}

// Sixteen setting lines of a node on the first standard port; `board` names it.
inline std::vector<std::string> NodeSettings(const std::string& board,
                                             const std::string& locked_bps = SettingLine(kLockedBPS,
                                                                                         "38400")) {
  std::vector<std::string> lines(kNodeLines);  // by position; the header is the caller's
  lines[kSystemName] = SettingLine(kSystemName, board);
  lines[kBBSDir] = SettingLine(kBBSDir, "C:\\BBS\\DOOR.SYS");
  lines[kDoorDir] = SettingLine(kDoorDir, "C:\\DOORS\\TARN");
  lines[kPersonality] = SettingLine(kPersonality, "Standard");
  lines[kInactivityTimeout] = SettingLine(kInactivityTimeout, "300");
  lines[kLockedBPS] = locked_bps;
  lines[kPortAddress] = SettingLine(kPortAddress, "3F8");
  lines[kPortIRQ] = SettingLine(kPortIRQ, "4");
  lines[kNoFossil] = KeywordOf(kNoFossil);
  // Lines that no setting of ours holds, some with a blank in them.
  const char* const others[] = {"Reserved10", "Reserved11 x", "Reserved12",     "Reserved13",
                                "Reserved14", "Reserved15",   "Reserved16 last"};
  std::copy(std::begin(others), std::end(others), lines.begin() + kNoFossil + 1);
  lines.erase(lines.begin());
  return lines;
}

inline std::string NodeFile(int header_node, const std::string& board,
                            const std::string& locked_bps = SettingLine(kLockedBPS, "38400")) {
  std::vector<std::string> lines{NodeHeader(header_node)};
  for (auto& line : NodeSettings(board, locked_bps)) lines.push_back(line);
  return CrLfFile(lines);
}

}  // namespace juxo::test
