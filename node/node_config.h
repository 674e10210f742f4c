// The node configuration file JUXO<n>.CFG and its image in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "util/io.h"
#include "util/shared_files.h"

namespace juxo {

inline constexpr int kNodeLines = 17;  // the header and sixteen setting lines

struct NodeConfig {
  // What a save writes back, line by line (line 0, the header, is never written).
  std::array<std::string, kNodeLines> RawLines;
  // What the menu shows: for lines 1 to 8 the text after the first blank.
  std::array<std::string, kNodeLines> DisplayValues;
};

struct NodeState {
  NodeConfig config;
  std::int16_t CurrentNode = 1;
  std::int16_t NodeCount = 0;
  std::string NodeFileName;
  // What the last load of NodeFileName found, and so what its save may do:
  // replace the file whose lines `config` holds, create a file that was not
  // there (never replacing one that has appeared since), or, for a file that
  // could not be loaded, write nothing.
  LoadStatus loaded = LoadStatus::kFailed;
};

std::string MakeNodeFileName(std::int16_t node);
void CountNodeFiles(Io& io, NodeState& state);
void LoadNodeConfig(Io& io, NodeState& state);
void SaveNodeConfig(Io& io, NodeState& state);
void CreateNodeFromFirst(Io& io, NodeState& state);

}  // namespace juxo
