// Node files that another node holds for the whole limit of 20 seconds, on a
// fake clock: loads and saves report it, the count stops at the held file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "node/node_config.h"
#include "node/node_menu.h"
#include "node/setting_screens.h"
#include "node_fixture.h"

namespace juxo::test {
namespace {

using Against = MemoryFiles::Against;

// The load opens with "a+t", a writer's mode: a file held against writers
// only holds it off too.
TEST(NodeFileHeldPastTheLimit, LoadAndSaveReportTheFileAndLeaveIt) {
  struct Case {
    const char* title;
    bool save;
    Against against;
  } cases[] = {
      {"load, held against readers", false, Against::kReaders},
      {"load, held against writers", false, Against::kWriters},
      {"save, held against readers", true, Against::kReaders},
      {"save, held against writers", true, Against::kWriters},
  };
  const std::string first = NodeFile(1, "First");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    NodeWorld w;
    w.dir.Put("JUXO1.CFG", first);
    w.state.NodeFileName = "JUXO1.CFG";
    if (c.save) {
      LoadNodeForScreen(w.io, w.state);
      ASSERT_EQ(w.state.loaded, LoadStatus::kLoaded);
      w.state.config.RawLines[kSystemName] = "SystemName Changed";
    }
    w.dir.Hold("JUXO1.CFG", c.against);
    const std::int64_t before = w.clock.Milliseconds();
    if (c.save) {
      SaveNodeForScreen(w.io, w.state);
    } else {
      LoadNodeForScreen(w.io, w.state);
      EXPECT_EQ(w.state.loaded, LoadStatus::kFailed);
    }
    const std::int64_t waited = w.clock.Milliseconds() - before;
    EXPECT_GT(waited, 20'000);
    EXPECT_LE(waited, 21'000);
    EXPECT_EQ(w.console.Transcript(), "Can't open JUXO1.CFG");
    EXPECT_EQ(w.console.Pauses(), std::vector<int>{5000});
    EXPECT_EQ(w.dir.Get("JUXO1.CFG"), first);
  }
}

// A node file that another node holds against readers ("rb") for the whole
// limit does not exist for the count, which stops before it; one held
// against writers only is counted at once.
TEST(NodeFileHeldPastTheLimit, CountStopsAtANodeHeldAgainstReaders) {
  for (Against against : {Against::kReaders, Against::kWriters}) {
    const bool held = against == Against::kReaders;
    SCOPED_TRACE(held ? "held against readers" : "held against writers");
    NodeWorld w;
    for (int node = 1; node <= 3; ++node) {
      w.dir.Put(MakeNodeFileName(static_cast<std::int16_t>(node)), NodeFile(node, "Board"));
    }
    w.dir.Hold("JUXO2.CFG", against);
    ASSERT_EQ(w.dir.ProbeWriters("JUXO2.CFG"), Outcome::kHeld);
    CountNodeFiles(w.io, w.state);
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
// replace the file that is still there, before or after the game lets go.
TEST(NodeFileHeldPastTheLimit, ForwardOntoAHeldNodeNeverReplacesItsFile) {
  NodeWorld w;
  const std::string second = NodeFile(2, "The Second Board", "LockedBPS 9600");
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  w.dir.Put("JUXO2.CFG", second);
  w.state.CurrentNode = 1;
  w.state.NodeFileName = "JUXO1.CFG";
  bool game_holds = true;
  w.dir.Hold("JUXO2.CFG", Against::kReaders);
  ASSERT_EQ(w.dir.ProbeWriters("JUXO2.CFG"), Outcome::kHeld);
  // The game lets go once the copy is under way, after node 1 is read.
  w.dir.After(MemoryFiles::Call::kTryRead, "JUXO1.CFG", [&] {
    w.dir.Hold("JUXO2.CFG", Against::kReaders, 0);
    game_holds = false;
  });
  GoForwardNode(w.io, w.state);
  EXPECT_FALSE(game_holds);
  EXPECT_GT(w.Waited(), 20'000);  // the existence test gave up on it
  EXPECT_EQ(w.console.Transcript(), "Can't open JUXO2.CFG");
  EXPECT_EQ(w.console.Pauses(), std::vector<int>{5000});
  // What the menu loads now is node 2's own file.
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), second);
  EXPECT_EQ(Names(w.dir), (std::vector<std::string>{"JUXO1.CFG", "JUXO2.CFG"}));
  LoadNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.state.config.DisplayValues[kSystemName], "The Second Board");
  SaveNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), second);
}

// The hold goes while the copy waits to be written: the copy still finds the
// name taken, and nothing changes.
TEST(NodeFileHeldPastTheLimit, ACopyNeverReplacesAFileThatAppearsMeanwhile) {
  for (const char* spelling : {"JUXO2.CFG", "juxo2.cfg"}) {
    SCOPED_TRACE(spelling);
    NodeWorld w;
    w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
    w.state.CurrentNode = 2;
    w.state.NodeFileName = "JUXO2.CFG";
    // Another program writes node 2's file just after node 1 is read.
    w.dir.After(MemoryFiles::Call::kTryRead, "JUXO1.CFG",
                [&] { w.dir.Put(spelling, NodeFile(2, "Its Own")); });
    CreateNodeForScreen(w.io, w.state);
    EXPECT_EQ(w.console.Transcript(), "Can't open JUXO2.CFG");
    EXPECT_EQ(w.dir.Get(spelling), NodeFile(2, "Its Own"));
    EXPECT_EQ(Names(w.dir).size(), 2u);
  }
}

}  // namespace
}  // namespace juxo::test
