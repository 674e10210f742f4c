// The tests of the suite in locks_suite.h.
#include "locks_suite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/program.h"
#include "config/global_settings.h"
#include "support/main_menu_screen.h"

namespace juxo::test {
namespace {

// However long the hold stands, the wait leaves nothing open.
TEST_P(GlobalSettingsHeld, ASaveWaitsForTheOtherNodeAndGivesUpAfterTheLimit) {
  struct Case {
    const char* title;
    HeldAgainst against;
    int attempts;  // how many tries find it held; -1: all
    bool saved;
  } cases[] = {
      {"held against readers for the whole limit", HeldAgainst::kReadersAndWriters, -1, false},
      {"held against writers for the whole limit", HeldAgainst::kWriters, -1,
       false},  // a save writes
      {"held against readers for a second", HeldAgainst::kReadersAndWriters, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    World w;
    GlobalSettings settings;
    LoadGlobalSettings(w.io.files, w.io.clock, settings);
    StoreMultinode(settings, true);
    std::shared_ptr<void> holder = w.dir->Hold("JUXO.KEY", c.against, c.attempts);
    ASSERT_NE(holder, nullptr);
    const std::int64_t before = w.clock.Milliseconds();
    const SaveStatus status = SaveGlobalSettings(w.io.files, w.io.clock, settings);
    const std::int64_t waited = w.clock.Milliseconds() - before;
    EXPECT_EQ(w.dir->OpenDescriptors(), 0u);
    holder.reset();
    EXPECT_EQ(w.console.Transcript(), "") << "the save shows nothing; its caller does";
    if (c.saved) {
      EXPECT_EQ(status, SaveStatus::kSaved);
      EXPECT_EQ(w.dir->Get("JUXO.KEY"), "a\r\nb\r\n3\r\n1\r\n");
      EXPECT_GT(waited, 0);
      EXPECT_LT(waited, 20'000);
    } else {
      EXPECT_EQ(status, SaveStatus::kCantOpen);
      EXPECT_EQ(w.dir->Get("JUXO.KEY"), kKey);
      EXPECT_GT(waited, 20'000);
      EXPECT_LE(waited, 21'000);
    }
  }
}

// Held against readers from the start: the defaults are shown, and they are
// never saved over the file, not even once the other node has let go.
TEST_P(GlobalSettingsHeld, AFileHeldWhenTheProgramStartsIsNeverOverwritten) {
  World w;
  std::shared_ptr<void> holder = w.dir->Hold("JUXO.KEY");
  ASSERT_NE(holder, nullptr);
  Program program;
  LoadGlobalSettings(w.io.files, w.io.clock, program.settings);
  EXPECT_GT(w.clock.Milliseconds() - w.start, 20'000);

  holder.reset();
  w.console.Type("mq");
  MainMenu(w.io, program);
  EXPECT_EQ(w.console.Transcript(),
            MainMenuScreen(5, false) + "Can't open JUXO.KEY" + MainMenuScreen(5, true));
  EXPECT_EQ(w.console.Pauses(), std::vector<int>{2000});
  EXPECT_EQ(w.dir->Get("JUXO.KEY"), kKey);
  EXPECT_EQ(w.dir->OpenDescriptors(), 0u);
}

}  // namespace
}  // namespace juxo::test
