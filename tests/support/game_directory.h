// A game directory read whole, for tests that look at --check's findings of
// a directory at once: the product streams them one file at a time
// (CheckEach), and these gather them. Header-only, so that only the tests
// that take it need the application's library.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/overview.h"
#include "util/cp437.h"
#include "util/files.h"

namespace juxo::test {

// The whole directory, every node file read.
struct GameDirectory : DirectoryParts {
  std::vector<NodeFile> nodes;  // in node order
};

// A scan of the directory with every node file read once, as --check reads
// them. None when the directory cannot be listed.
inline std::optional<GameDirectory> ReadGameDirectory(Files& files) {
  std::optional<DirectoryScan> scan = ScanGameDirectory(files);
  if (!scan) return std::nullopt;
  GameDirectory directory;
  // The parts move over; the node names stay behind for the reads.
  static_cast<DirectoryParts&>(directory) = std::move(static_cast<DirectoryParts&>(*scan));
  scan->nodes.Each([&](NodeFile& node) {
    ReadNodeFile(files, node);
    directory.nodes.push_back(std::move(node));
    return true;
  });
  return directory;
}

// Every finding of the directory, in --check's order.
inline std::vector<Finding> CheckFindings(const GameDirectory& directory, Charset charset) {
  std::vector<Finding> findings;
  WalkFindingsForTest(
      directory, directory.nodes.size(),
      [&](const std::function<bool(const NodeFile&)>& take) {
        return std::all_of(directory.nodes.begin(), directory.nodes.end(), take);
      },
      charset,
      [&](const Finding& finding) {
        findings.push_back(finding);
        return true;
      });
  return findings;
}

}  // namespace juxo::test
