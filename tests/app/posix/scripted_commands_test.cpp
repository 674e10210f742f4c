// --set on the real POSIX files while another process holds the file with a
// real lock: the lock of another process is what only a real one shows.
#include "app/scripted_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/fake_clock.h"
#include "support/node_files.h"
#include "support/other_node.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

TEST(SetCommand, AFileThatAnotherNodeHoldsIsReported) {
  TempDir dir;
  dir.Put("JUXO.KEY", "Board\r\nSERIAL\r\n5\r\n0\r\n");
  dir.Put("JUXO1.CFG", NodeFile(1, "First Board"));
  PosixSystemCalls calls{dir.Path()};
  PosixFiles files{calls};
  FakeClock clock;
  {
    // Another node holds the file against writers: the menus' wait of 20
    // seconds, then the reason; the file is left as it was.
    OtherNode other(dir.File("JUXO1.CFG"), &kWholeFileWriteLock, -1);
    ASSERT_TRUE(other.Holding());
    const std::int64_t start = clock.Milliseconds();
    const CommandResult held = SetCommand(files, clock, ScriptOptions{}, {"1", "SystemName=x"}, "");
    EXPECT_EQ(held.status, 1);
    EXPECT_EQ(held.err,
              "juxocfg: JUXO1.CFG: cannot be read: held by another process for 20 seconds\n");
    EXPECT_GE(clock.Milliseconds() - start, 20'000);
  }
  EXPECT_EQ(dir.Get("JUXO1.CFG"), NodeFile(1, "First Board"));
}

}  // namespace
}  // namespace juxo::test
