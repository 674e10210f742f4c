// What the node tests share: a game directory in memory, a scripted console,
// a fake clock, and node files written in the game's form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/node_config.h"
#include "console/io.h"
#include "node/setting_screens.h"
#include "support/fake_clock.h"
#include "support/memory_files.h"
#include "support/node_files.h"
#include "support/scripted_console.h"

namespace juxo::test {

using NodeLines = std::array<std::string, kNodeLines>;
using LineChanges = std::map<std::size_t, std::string>;  // line number: its new text

// A node file made by hand, on internal com routines. Its header is not the
// one a save writes, so any save shows in the file.
inline NodeLines HandMadeNode() {
  return {
      "; made by hand",
      "SystemName The Old Board",
      "BBSDir C:\\OLD\\CHAIN.TXT",
      "DoorDir C:\\OLD",
      "Personality Standard",
      "InactivityTimeout 300",
      "LockedBPS 38400",
      "PortAddress 3F8",
      "PortIRQ 4",
      "NoFossil",
      "Line ten",
      "; eleven",
      "",
      "Line thirteen",
      "Line fourteen",
      "Line fifteen",
      "Line sixteen",
  };
}

inline NodeLines With(NodeLines lines, const LineChanges& changes) {
  for (const auto& [line, text] : changes) lines[line] = text;
  return lines;
}

inline std::string Bytes(const NodeLines& lines) {
  return CrLfFile({lines.begin(), lines.end()});
}

// The file as a save of node 1 writes it, `start` with `changes`.
inline std::string Saved(const NodeLines& start, const LineChanges& changes) {
  NodeLines lines = With(start, changes);
  lines[0] = NodeHeader(1);
  return Bytes(lines);
}

// A save of the whole of `config`, every line assigned, as the tests of the
// save itself make it.
inline SaveStatus SaveWhole(Files& files, Clock& clock, NodeState& state) {
  const auto lines = state.config.RawLines;
  return SaveNodeConfig(files, clock, state, [lines](NodeConfig& config) {
    config.RawLines = lines;
    return true;
  });
}

// The same through the screens' report of a failed save.
inline void SaveWholeForScreen(Io& io, NodeState& state) {
  const auto lines = state.config.RawLines;
  SaveNodeForScreen(io, state, [lines](NodeConfig& config) {
    config.RawLines = lines;
    return true;
  });
}

struct NodeWorld {
  MemoryFiles dir;
  ScriptedConsole console;
  FakeClock clock;
  Io io{console, dir, clock};
  NodeState state;
  const std::int64_t start = clock.Milliseconds();

  // Points the state at a file, as the menu does before it loads.
  void Select(int node, const std::string& name) {
    state.CurrentNode = static_cast<std::int16_t>(node);
    state.NodeFileName = name;
  }
  // How long the calls so far waited, on the fake clock.
  std::int64_t Waited() const { return clock.Milliseconds() - start; }
};

// Node 1's file in the directory and loaded, as the node setup menu leaves it, with
// `keys` typed ahead. The file is the hand-made one unless `lines` are given.
struct LoadedNode : NodeWorld {
  explicit LoadedNode(std::string_view keys, const NodeLines& lines = HandMadeNode()) {
    dir.Put("JUXO1.CFG", Bytes(lines));
    Select(1, "JUXO1.CFG");
    LoadNodeForScreen(io, state);
    console.Type(keys);
  }
  std::string File() const { return dir.Get("JUXO1.CFG"); }
};

}  // namespace juxo::test
