// Node files that another node holds for the whole limit of 20 seconds, on a
// fake clock: loads and saves report it, the count stops at the held file.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "node/node_config.h"
#include "node/node_menu.h"
#include "node_fixture.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/node_files.h"
#include "support/other_node.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

using HeldWorld = FaultyWorld;

// The load opens with "a+t", a writer's mode: a read lock holds it off too.
TEST(NodeFileHeldPastTheLimit, LoadAndSaveReportTheFileAndLeaveIt) {
  struct Case {
    const char* title;
    bool save;
    short lock;
  } cases[] = {
      {"load, write lock", false, F_WRLCK},
      {"load, read lock", false, F_RDLCK},
      {"save, write lock", true, F_WRLCK},
      {"save, read lock", true, F_RDLCK},
  };
  const std::string first = NodeFile(1, "First");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    HeldWorld w;
    w.dir.Put("JUXO1.CFG", first);
    w.state.NodeFileName = "JUXO1.CFG";
    if (c.save) {
      LoadNodeConfig(w.io, w.state);
      ASSERT_EQ(w.state.loaded, LoadStatus::kLoaded);
      w.state.config.RawLines[kSystemName] = "SystemName Changed";
    }
    w.calls.Hold(c.lock);
    const std::int64_t before = w.clock.Milliseconds();
    if (c.save) {
      SaveNodeConfig(w.io, w.state);
    } else {
      LoadNodeConfig(w.io, w.state);
      EXPECT_EQ(w.state.loaded, LoadStatus::kFailed);
    }
    const std::int64_t waited = w.clock.Milliseconds() - before;
    EXPECT_GT(waited, 20'000);
    EXPECT_LE(waited, 21'000);
    EXPECT_EQ(w.console.Transcript(), "Can't open JUXO1.CFG");
    EXPECT_EQ(w.console.Pauses(), std::vector<int>{5000});
    EXPECT_EQ(w.dir.Get("JUXO1.CFG"), first);
    EXPECT_EQ(w.calls.OpenDescriptors(), 0u);
  }
}

// A node file that another process holds against readers ("rb") for the
// whole limit does not exist for the count, which stops before it.
TEST(NodeFileHeldPastTheLimit, CountStopsAtANodeHeldAgainstReaders) {
  for (const LockKind& lock : kLockKinds) {
    SCOPED_TRACE(lock.title);
    HeldWorld w;
    for (int node = 1; node <= 3; ++node) {
      w.dir.Put(MakeNodeFileName(static_cast<std::int16_t>(node)), NodeFile(node, "Board"));
    }
    OtherNode holder(w.dir.File("JUXO2.CFG"), &lock, -1);
    ASSERT_TRUE(holder.Holding());
    CountNodeFiles(w.io, w.state);
    const bool held = lock.type == F_WRLCK;
    EXPECT_EQ(w.state.NodeCount, held ? 1 : 3);
    if (held) {
      EXPECT_GT(w.Waited(), 20'000);
      EXPECT_LE(w.Waited(), 21'000);
    } else {
      EXPECT_EQ(w.Waited(), 0);
    }
    EXPECT_EQ(w.console.Transcript(), "");
  }
}

// The game on node 2 holds its file past the wait. The count takes it for
// missing, so "]" makes a copy of node 1 for it: that copy must never
// replace the file that is still there, before or after the lock goes.
TEST(NodeFileHeldPastTheLimit, ForwardOntoAHeldNodeNeverReplacesItsFile) {
  HeldWorld w;
  const std::string second = NodeFile(2, "The Second Board", "LockedBPS 9600");
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  w.dir.Put("JUXO2.CFG", second);
  w.state.CurrentNode = 1;
  w.state.NodeFileName = "JUXO1.CFG";
  std::optional<OtherNode> game;
  game.emplace(w.dir.File("JUXO2.CFG"), &kWholeFileWriteLock, -1);
  ASSERT_TRUE(game->Holding());
  // The game lets go once the copy is under way, after node 1 is read.
  w.calls.After(FaultySystemCalls::Op::kRead, "JUXO1.CFG", [&] { game.reset(); });
  GoForwardNode(w.io, w.state);
  EXPECT_FALSE(game.has_value());
  EXPECT_GT(w.Waited(), 20'000);  // the existence test gave up on it
  EXPECT_EQ(w.console.Transcript(), "Can't open JUXO2.CFG");
  EXPECT_EQ(w.console.Pauses(), std::vector<int>{5000});
  // What the menu loads now is node 2's own file.
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), second);
  EXPECT_EQ(Names(w.dir), (std::vector<std::string>{"JUXO1.CFG", "JUXO2.CFG"}));
  LoadNodeConfig(w.io, w.state);
  EXPECT_EQ(w.state.config.DisplayValues[kSystemName], "The Second Board");
  SaveNodeConfig(w.io, w.state);
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), second);
}

// The lock goes while the copy waits to be written: the copy still finds the
// name taken, and nothing changes.
TEST(NodeFileHeldPastTheLimit, ACopyNeverReplacesAFileThatAppearsMeanwhile) {
  for (const char* spelling : {"JUXO2.CFG", "juxo2.cfg"}) {
    SCOPED_TRACE(spelling);
    HeldWorld w;
    w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
    w.state.CurrentNode = 2;
    w.state.NodeFileName = "JUXO2.CFG";
    // Another program writes node 2's file just after node 1 is read.
    w.calls.After(FaultySystemCalls::Op::kRead, "JUXO1.CFG",
                  [&] { w.dir.Put(spelling, NodeFile(2, "Its Own")); });
    CreateNodeFromFirst(w.io, w.state);
    EXPECT_EQ(w.console.Transcript(), "Can't open JUXO2.CFG");
    EXPECT_EQ(w.dir.Get(spelling), NodeFile(2, "Its Own"));
    EXPECT_EQ(Names(w.dir).size(), 2u);
  }
}

}  // namespace
}  // namespace juxo::test
