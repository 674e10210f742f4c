// Node files that another node holds, as a suite that each Files is held to,
// on a fake clock: tests/node/locks_test.cpp instantiates it with the game
// directory in memory, tests/node/posix/locks_test.cpp with the POSIX files
// and another process's locks. The tests are in locks_suite.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "config/node_config.h"
#include "console/io.h"
#include "support/contract_directory.h"
#include "support/fake_clock.h"
#include "support/scripted_console.h"

namespace juxo::test {

class NodeFilesHeld : public testing::TestWithParam<FilesPlatform> {
 protected:
  // A fresh node world for each case of a table.
  struct World {
    std::unique_ptr<ContractDirectory> dir = GetParam().make();
    ScriptedConsole console;
    FakeClock clock;
    Io io{console, dir->files(), clock};
    NodeState state;
    const std::int64_t start = clock.Milliseconds();

    std::int64_t Waited() const { return clock.Milliseconds() - start; }
  };
};

}  // namespace juxo::test
