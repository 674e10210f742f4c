// The node file operations as the screens report them.
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/dialogue.h"
#include "node/setting_screens.h"

namespace juxo {
namespace {

constexpr int kFileMessagePause = 5000;

// "Can't open NAME" for a file that could not be loaded: no line end follows.
void ShowLoadFailure(Io& io, LoadStatus status, const std::string& name) {
  if (status != LoadStatus::kFailed) return;
  io.console.Write("Can't open ");
  io.console.WriteData(name);
  io.console.Pause(kFileMessagePause);
}

void ShowNodeSaveFailure(Io& io, SaveStatus status, const std::string& name) {
  ShowSaveFailure(io.console, status, name, FileNameText::kData, kFileMessagePause);
}

}  // namespace

void LoadNodeForScreen(Io& io, NodeState& state) {
  ShowLoadFailure(io, LoadNodeConfig(io.files, io.clock, state), state.NodeFileName);
}

void SaveNodeForScreen(Io& io, NodeState& state, const NodeChange& change) {
  const SaveStatus status = change ? SaveNodeConfig(io.files, io.clock, state, change)
                                   : SaveNodeConfig(io.files, io.clock, state);
  ShowNodeSaveFailure(io, status, state.NodeFileName);
}

void SaveLinesForScreen(Io& io, NodeState& state,
                        std::initializer_list<std::pair<NodeLine, std::string>> lines) {
  // A line the screen assigns counts even when it holds that text already.
  const std::vector<std::pair<NodeLine, std::string>> assigned(lines);
  SaveNodeForScreen(io, state, [&](NodeConfig& config) {
    for (const auto& [line, text] : assigned) config.RawLines[line] = text;
    return true;
  });
}

void CreateNodeForScreen(Io& io, NodeState& state) {
  const CreateOutcome outcome = CreateNodeFromFirst(io.files, io.clock, state);
  ShowLoadFailure(io, outcome.first, "JUXO1.CFG");
  ShowNodeSaveFailure(io, outcome.save, state.NodeFileName);
}

}  // namespace juxo
