#include "config/node_config.h"

#include <cstddef>
#include <string>
#include <vector>

#include "config/setting_rows.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {
namespace {

constexpr std::size_t kLines = kNodeLines;

}  // namespace

std::string MakeNodeFileName(std::int16_t node) {
  return "JUXO" + Decimal(node) + ".CFG";
}

void CountNodeFiles(Files& files, Clock& clock, NodeState& state) {
  // One listing of the directory gives every name its spelling, so that a
  // thousand lower-case names cost no thousand listings.
  DirectoryNames names;
  const bool listed = names.List(files);
  auto exists = [&](int node) {
    const std::string name = MakeNodeFileName(static_cast<std::int16_t>(node));
    return listed ? FileExists(files, clock, name, names)
                  : FileExists(files, clock, name);
  };
  // Stops at the first gap; the bound keeps the count a 16-bit number.
  int next = 1;
  while (next <= kLastNode && exists(next)) ++next;
  state.NodeCount = static_cast<std::int16_t>(next - 1);
}

NodeConfig NodeConfigFromLines(const std::vector<std::string>& lines) {
  NodeConfig config;
  // Lines are read by position; a long line keeps its own slot whole.
  for (std::size_t i = 0; i < kLines && i < lines.size(); ++i) {
    std::string line = lines[i];
    TrimTrailing(line);
    config.RawLines[i] = line;
    config.DisplayValues[i] = line;
  }
  for (std::size_t i = kSystemName; i <= kLastValueLine; ++i) {
    config.DisplayValues[i] = ValueBehindKeyword(config.RawLines[i]);
  }
  return config;
}

LoadStatus LoadNodeConfig(Files& files, Clock& clock, NodeState& state) {
  // Slots that the file lacks stay empty, never values of the node shown before.
  state.config = NodeConfig{};
  TextFileContent content =
      LoadTextFile(files, clock, state.NodeFileName, OpenMode::kReadAppendText);
  state.loaded = content.status;
  // A missing file shows empty values; its next save creates it. A file that
  // is there but cannot be read is never saved over with the empty image.
  state.read_lines.clear();
  if (content.status == LoadStatus::kLoaded) {
    state.config = NodeConfigFromLines(content.lines);
    state.read_lines = std::move(content.lines);
  }
  return content.status;
}

std::vector<std::string> NodeFileLines(const NodeState& state) {
  std::vector<std::string> lines;
  lines.reserve(kLines);
  lines.push_back(NodeHeaderLine(state.CurrentNode));
  for (std::size_t i = kSystemName; i < kLines; ++i) {
    std::string line = state.config.RawLines[i];
    TrimTrailing(line);
    lines.push_back(std::move(line));
  }
  return lines;
}

bool SaveWouldChange(const NodeState& state) {
  return state.loaded != LoadStatus::kLoaded || NodeFileLines(state) != state.read_lines;
}

SaveStatus SaveNodeConfig(Files& files, Clock& clock, NodeState& state, const NodeChange& change,
                          Unchanged unchanged) {
  if (state.loaded == LoadStatus::kFailed) return SaveStatus::kCantOpen;
  // A file that was missing at the load is created, never written over one
  // that has appeared since: its lines are not the ones `config` holds.
  const Making making =
      state.loaded == LoadStatus::kMissing ? Making::kCreateOnly : Making::kChangeWhatStands;
  const NodeConfig held = state.config;
  auto lines_of = [&](const NodeConfig& config) {
    NodeState saved = state;
    saved.config = config;
    return NodeFileLines(saved);
  };
  const SaveStatus status = UpdateTextFile(
      files, clock, state.NodeFileName,
      [&](const std::optional<std::vector<std::string>>& current)
          -> std::optional<std::vector<std::string>> {
        // The file as it stands now; what it lacks, and a missing file, as held.
        std::vector<std::string> base(held.RawLines.begin(), held.RawLines.end());
        if (current) {
          for (std::size_t i = 0; i < current->size() && i < kLines; ++i) base[i] = (*current)[i];
        }
        NodeConfig config = NodeConfigFromLines(base);
        state.config = config;
        if (!change(config)) return std::nullopt;
        state.config = NodeConfigFromLines(lines_of(config));
        std::vector<std::string> lines = lines_of(config);
        if (unchanged == Unchanged::kLeave && current && lines == *current) return std::nullopt;
        return lines;
      },
      state.model, making);
  if (status == SaveStatus::kExists) state.config = held;
  if (status == SaveStatus::kSaved || status == SaveStatus::kCantSync)
    state.loaded = LoadStatus::kLoaded;
  return status;
}

SaveStatus SaveNodeConfig(Files& files, Clock& clock, NodeState& state) {
  return SaveNodeConfig(files, clock, state, [](NodeConfig&) { return true; });
}

LoadStatus LoadFirstForNewNode(Files& files, Clock& clock, NodeState& state) {
  std::string kept = state.NodeFileName;
  state.NodeFileName = "JUXO1.CFG";
  const LoadStatus first = LoadNodeConfig(files, clock, state);
  state.NodeFileName = kept;
  state.read_lines.clear();
  if (state.loaded != LoadStatus::kFailed) state.loaded = LoadStatus::kMissing;
  state.model = "JUXO1.CFG";
  return first;
}

NodeConfig DefaultNodeConfig() {
  std::vector<std::string> lines(kLines);
  for (const SettingRow& row : kSettingRows) lines[row.line] = row.initial;
  const char* const game_lines[] = {";LogFile TARNWICK.LOG",
                                    ";MaxPlayers 50",
                                    ";Reserved",
                                    ";Reserved",
                                    ";Reserved",
                                    ";Reserved",
                                    ";Reserved"};
  std::size_t line = kNoFossil + 1;
  for (const char* text : game_lines) lines[line++] = text;
  return NodeConfigFromLines(lines);
}

CreateOutcome CreateNodeFromFirst(Files& files, Clock& clock, NodeState& state) {
  // Node 1's lines then stand for the current node's file, which the save
  // writes under a header with CurrentNode. It creates that file and never
  // replaces one: a node held past the wait counts as missing, but its file
  // is still there.
  CreateOutcome outcome;
  outcome.first = LoadFirstForNewNode(files, clock, state);
  outcome.save = SaveNodeConfig(files, clock, state);
  state.model.clear();
  return outcome;
}

}  // namespace juxo
