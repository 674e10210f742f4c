// The node files on the real POSIX files, with the fault-injecting system
// calls: what a real failure shows, and what the other tests' game
// directory in memory cannot tell (descriptors left open, the calls of a
// listing, how much a read takes).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/node_config.h"
#include "console/io.h"
#include "node/node_menu.h"
#include "node/setting_screens.h"
#include "platform/posix/posix_files.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/node_files.h"
#include "support/other_node.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

// A node world whose file calls can be made to fail, on a fake clock that
// tells how long the calls waited.
struct FaultyWorld : FaultyGameDir {
  ScriptedConsole console;
  Io io{console, posix, clock};
  NodeState state;
  const std::int64_t start = clock.Milliseconds();

  std::int64_t Waited() const { return clock.Milliseconds() - start; }
};

// The real files under a node world of its own.
struct NodeWorld {
  TempDir dir;
  PosixSystemCalls calls{dir.Path()};
  PosixFiles files{calls};
  ScriptedConsole console;
  FakeClock clock;
  Io io{console, files, clock};
  NodeState state;

  void Select(int node, const std::string& name) {
    state.CurrentNode = static_cast<std::int16_t>(node);
    state.NodeFileName = name;
  }
};

// The game holds node 2's file with a real lock for longer than the
// existence test's wait, and lets go during the save's: "]" takes node 2
// for missing, but the copy of node 1 never lands on node 2's file.
TEST(GoForwardNode, ANodeHeldPastTheWaitKeepsItsOwnFile) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First", SettingLine(kLockedBPS, "38400")));
  const std::string second = NodeFile(2, "Second", SettingLine(kLockedBPS, "2400"));
  w.dir.Put("JUXO2.CFG", second);
  std::optional<OtherNode> game;
  game.emplace(w.dir.File("JUXO2.CFG"), &kWholeFileWriteLock, -1);
  ASSERT_TRUE(game->Holding());
  // The game lets go 32 seconds in, by the clock the waits run on.
  struct ReleasingClock : FakeClock {
    std::optional<OtherNode>* holder = nullptr;
    std::int64_t release_at = 0;
    void Nap(int milliseconds) override {
      FakeClock::Nap(milliseconds);
      if (holder->has_value() && Milliseconds() >= release_at) holder->reset();
    }
  } clock;
  clock.holder = &game;
  clock.release_at = clock.Milliseconds() + 32'000;
  Io io{w.console, w.files, clock};
  w.Select(1, "JUXO1.CFG");
  GoForwardNode(io, w.state);
  EXPECT_FALSE(game.has_value()) << "the game let go during the save's wait";
  EXPECT_EQ(w.console.Transcript(), "Can't open JUXO2.CFG");
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), second);
}

// Counting lists the directory once, however many node files there are and
// however they are spelled, so that lower-case names cost no listing each.
TEST(CountNodeFiles, ListsTheDirectoryOnceWhateverTheNumberOfFiles) {
  for (int files : {0, 1, 40, 600}) {
    for (bool lower : {false, true}) {
      SCOPED_TRACE(testing::Message() << files << (lower ? " lower-case" : " upper-case"));
      FaultyWorld w;
      for (int node = 1; node <= files; ++node) {
        std::string name = MakeNodeFileName(static_cast<std::int16_t>(node));
        if (lower) name = "juxo" + std::to_string(node) + ".cfg";
        w.dir.Put(name, "");
      }
      CountNodeFiles(w.io.files, w.io.clock, w.state);
      EXPECT_EQ(w.state.NodeCount, files);
      EXPECT_EQ(w.calls.Count(FaultySystemCalls::Op::kEachEntry), 1);
      EXPECT_EQ(w.calls.Count(FaultySystemCalls::Op::kListDirectory), 0);
      EXPECT_EQ(w.calls.OpenDescriptors(), 0u);
    }
  }
}

// The read stops at the cap whatever the size said: a file that grows while
// it is read is refused too.
TEST(NodeFileFailures, TheReadStopsOneBytePastTheCap) {
  FaultyWorld w;
  const std::string small = NodeFile(1, "Small");
  w.dir.Put("JUXO1.CFG", small);
  w.state.NodeFileName = "JUXO1.CFG";
  std::size_t read_total = 0;
  // Once the read has taken the size, after the lock probe, the file grows
  // far past the cap.
  w.calls.After(FaultySystemCalls::Op::kGetLock, "JUXO1.CFG", [&] {
    w.calls.After(FaultySystemCalls::Op::kFstat, "JUXO1.CFG",
                  [&] { w.dir.Put("JUXO1.CFG", small + std::string(4 * kMaxFileBytes, 'g')); });
  });
  LoadNodeForScreen(w.io, w.state);
  for (const auto& call : w.calls.Calls()) {
    if (call.op == FaultySystemCalls::Op::kRead && call.result > 0) {
      read_total += static_cast<std::size_t>(call.result);
    }
  }
  EXPECT_EQ(w.state.loaded, LoadStatus::kFailed);
  EXPECT_LE(read_total, kMaxFileBytes + 4096);
}

// A directory where the file would be: no open can use it.
TEST(NodeFileFailures, ADirectoryInPlaceOfTheFileIsReported) {
  NodeWorld w;
  ASSERT_TRUE(std::filesystem::create_directory(w.dir.File("JUXO1.CFG")));
  w.Select(1, "JUXO1.CFG");
  LoadNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.state.loaded, LoadStatus::kFailed);
  EXPECT_EQ(w.console.Transcript(), "Can't open JUXO1.CFG");
  EXPECT_EQ(w.console.Pauses(), std::vector<int>{5000});
}

}  // namespace
}  // namespace juxo::test
