// The wait for a file that another node holds (util/shared_files.h), as a
// suite that each Files is held to, on a fake clock: tests/util/
// locks_test.cpp instantiates it with the game directory in memory, tests/
// util/posix/locks_test.cpp with the POSIX files and another process's
// locks. The tests are in locks_suite.cpp.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/contract_directory.h"
#include "support/fake_clock.h"

namespace juxo::test {

class SharedFilesHeld : public testing::TestWithParam<FilesPlatform> {
 protected:
  // A fresh game directory for each case of a table.
  struct World {
    std::unique_ptr<ContractDirectory> dir = GetParam().make();
    Files& files = dir->files();
    FakeClock clock;
  };
};

}  // namespace juxo::test
