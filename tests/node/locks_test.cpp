// Node files that another node holds for the whole limit of 20 seconds, on a
// fake clock: the suite of locks_suite.h on the game directory in memory, and
// what that directory alone can stage (another program acting between two
// calls).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/node_config.h"
#include "locks_suite.h"
#include "node/node_menu.h"
#include "node/setting_screens.h"
#include "node_fixture.h"

namespace juxo::test {
namespace {

using Against = MemoryFiles::Against;

INSTANTIATE_TEST_SUITE_P(Memory, NodeFilesHeld, testing::Values(MemoryPlatform()),
                         [](const auto& test) { return std::string(test.param.name); });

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
  // The copy finds node 2's file at its save, writes nothing onto it, and
  // says so as every refused save does.
  EXPECT_EQ(w.console.Transcript(), "Can't open JUXO2.CFG");
  EXPECT_EQ(w.console.Pauses(), (std::vector<int>{5000}));
  // What the menu loads now is node 2's own file.
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), second);
  EXPECT_EQ(Names(w.dir), (std::vector<std::string>{"JUXO1.CFG", "JUXO2.CFG"}));
  LoadNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.state.config.DisplayValues[kSystemName], "The Second Board");
  SaveNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), second);
}

// A file that appears while the copy is being made, in any spelling: the
// copy writes nothing onto it, not even a header.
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
    EXPECT_EQ(w.console.Pauses(), (std::vector<int>{5000}));
    EXPECT_EQ(w.dir.Get(spelling), NodeFile(2, "Its Own"));
    EXPECT_EQ(Names(w.dir).size(), 2u);
    // The menu's next pass shows the node as that file holds it.
    LoadNodeForScreen(w.io, w.state);
    EXPECT_EQ(w.state.config.DisplayValues[kSystemName], "Its Own");
  }
}

// A node file written by hand during the pause of "Creating JUXO5.CFG by
// coping JUXO1.CFG", after the screen found none: the copy is refused with
// the save's message and pause, and the file keeps its bytes.
TEST(NodeFileHeldPastTheLimit, AFileWrittenDuringTheCreatingPauseIsLeftAsItIs) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  w.Select(1, "JUXO1.CFG");
  w.dir.After(MemoryFiles::Call::kTryOpen, "JUXO5.CFG",
              [&] { w.dir.Put("juxo5.cfg", "; by hand\r\nSystemName Mine\r\n"); });
  w.console.Type("5\r");
  EnterNodeNumber(w.io, w.state);
  EXPECT_TRUE(w.console.Transcript().ends_with(
      "\n\nCreating JUXO5.CFG by coping JUXO1.CFG\n\nCan't open JUXO5.CFG"))
      << w.console.Transcript();
  EXPECT_EQ(w.console.Pauses(), (std::vector<int>{8000, 5000}));
  EXPECT_EQ(w.dir.Get("juxo5.cfg"), "; by hand\r\nSystemName Mine\r\n");
  EXPECT_FALSE(w.dir.Has("JUXO5.CFG"));
}

// "[" onto a node without a file saves the empty image it loaded, which
// creates the file: a file that another program puts there between the
// load and the save is never written.
TEST(NodeFileHeldPastTheLimit, BackwardOntoAMissingNodeNeverWritesAFileMadeMeanwhile) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  w.state.CurrentNode = 4;
  w.state.NodeFileName = "JUXO4.CFG";
  w.dir.After(MemoryFiles::Call::kTryRead, "JUXO3.CFG",
              [&] { w.dir.Put("JUXO3.CFG", NodeFile(3, "Made Meanwhile")); });
  GoBackwardNode(w.io, w.state);
  EXPECT_EQ(w.console.Transcript(), "Can't open JUXO3.CFG");
  EXPECT_EQ(w.dir.Get("JUXO3.CFG"), NodeFile(3, "Made Meanwhile"));
}

}  // namespace
}  // namespace juxo::test
