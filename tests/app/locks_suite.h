// JUXO.KEY while another node holds it, as a suite that each Files is held
// to, on a fake clock: tests/app/locks_test.cpp instantiates it with the game
// directory in memory, tests/app/posix/locks_test.cpp with the POSIX files
// and another process's locks. The tests are in locks_suite.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "console/io.h"
#include "support/contract_directory.h"
#include "support/fake_clock.h"
#include "support/scripted_console.h"

namespace juxo::test {

class GlobalSettingsHeld : public testing::TestWithParam<FilesPlatform> {
 protected:
  static constexpr const char* kKey = "a\r\nb\r\n3\r\n0\r\n";

  // A fresh game directory with JUXO.KEY for each case of a table.
  struct World {
    std::unique_ptr<ContractDirectory> dir = GetParam().make();
    ScriptedConsole console;
    FakeClock clock;
    Io io{console, dir->files(), clock};
    const std::int64_t start = clock.Milliseconds();

    World() { dir->Put("JUXO.KEY", kKey); }
  };
};

}  // namespace juxo::test
