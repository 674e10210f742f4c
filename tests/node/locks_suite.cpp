// The tests of the suite in locks_suite.h.
#include "locks_suite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/node_config.h"
#include "node/node_menu.h"
#include "node/setting_screens.h"
#include "support/node_files.h"

namespace juxo::test {
namespace {

// The load opens with "a+t", a writer's mode: a file held against writers
// only holds it off too. However it ends, the wait leaves nothing open.
TEST_P(NodeFilesHeld, LoadAndSaveReportTheFileAndLeaveIt) {
  struct Case {
    const char* title;
    bool save;
    HeldAgainst against;
  } cases[] = {
      {"load, held against readers", false, HeldAgainst::kReadersAndWriters},
      {"load, held against writers", false, HeldAgainst::kWriters},
      {"save, held against readers", true, HeldAgainst::kReadersAndWriters},
      {"save, held against writers", true, HeldAgainst::kWriters},
  };
  const std::string first = NodeFile(1, "First");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    World w;
    w.dir->Put("JUXO1.CFG", first);
    w.state.NodeFileName = "JUXO1.CFG";
    if (c.save) {
      LoadNodeForScreen(w.io, w.state);
      ASSERT_EQ(w.state.loaded, LoadStatus::kLoaded);
      w.state.config.RawLines[kSystemName] = "SystemName Changed";
    }
    std::shared_ptr<void> holder = w.dir->Hold("JUXO1.CFG", c.against);
    ASSERT_NE(holder, nullptr);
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
    EXPECT_EQ(w.dir->OpenDescriptors(), 0u);
    holder.reset();
    EXPECT_EQ(w.dir->Get("JUXO1.CFG"), first);
  }
}

// A node file that another node holds against readers ("rb") for the whole
// limit does not exist for the count, which stops before it; one held
// against writers only is counted at once.
TEST_P(NodeFilesHeld, TheCountStopsAtANodeHeldAgainstReaders) {
  for (HeldAgainst against : {HeldAgainst::kReadersAndWriters, HeldAgainst::kWriters}) {
    const bool held = against == HeldAgainst::kReadersAndWriters;
    SCOPED_TRACE(held ? "held against readers" : "held against writers");
    World w;
    for (int node = 1; node <= 3; ++node) {
      w.dir->Put(MakeNodeFileName(static_cast<std::int16_t>(node)), NodeFile(node, "Board"));
    }
    std::shared_ptr<void> holder = w.dir->Hold("JUXO2.CFG", against);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(w.dir->files().ProbeWriters("JUXO2.CFG"), Outcome::kHeld);
    CountNodeFiles(w.io.files, w.io.clock, w.state);
    EXPECT_EQ(w.state.NodeCount, held ? 1 : 3);
    if (held) {
      EXPECT_GT(w.Waited(), 20'000);
      EXPECT_LE(w.Waited(), 21'000);
    } else {
      EXPECT_EQ(w.Waited(), 0);
    }
    EXPECT_EQ(w.console.Transcript(), "");
    EXPECT_EQ(w.dir->OpenDescriptors(), 0u);
  }
}

}  // namespace
}  // namespace juxo::test
