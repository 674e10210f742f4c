// JUXO.KEY while another node holds it, on a fake clock: a hold that lasts
// the whole limit of 20 seconds is reported and the file is left as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/global_settings.h"
#include "app/main_menu.h"
#include "app/program_state.h"
#include "console/io.h"
#include "support/fake_clock.h"
#include "support/main_menu_screen.h"
#include "support/memory_files.h"
#include "support/scripted_console.h"

namespace juxo::test {
namespace {

using Against = MemoryFiles::Against;

const std::string kKey = "a\r\nb\r\n3\r\n0\r\n";

struct HeldKey {
  MemoryFiles dir;
  ScriptedConsole console;
  FakeClock clock;
  Io io{console, dir, clock};
  const std::int64_t start = clock.Milliseconds();

  HeldKey() { dir.Put("JUXO.KEY", kKey); }
};

TEST(GlobalSettingsHeld, SaveWaitsForTheOtherNodeAndGivesUpAfterTheLimit) {
  struct Case {
    const char* title;
    Against against;
    int attempts;  // how many tries find it held; -1: all
    bool saved;
  } cases[] = {
      {"held against readers for the whole limit", Against::kReaders, -1, false},
      {"held against writers for the whole limit", Against::kWriters, -1, false},  // a save writes
      {"held against readers for a second", Against::kReaders, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    HeldKey h;
    GlobalSettings settings;
    LoadGlobalSettings(h.io.files, h.io.clock, settings);
    settings.Lines[kMultinodeLine] = "1";
    h.dir.Hold("JUXO.KEY", c.against, c.attempts);
    const std::int64_t before = h.clock.Milliseconds();
    const SaveStatus status = SaveGlobalSettings(h.io.files, h.io.clock, settings);
    const std::int64_t waited = h.clock.Milliseconds() - before;
    EXPECT_EQ(h.console.Transcript(), "") << "the save shows nothing; its caller does";
    if (c.saved) {
      EXPECT_EQ(status, SaveStatus::kSaved);
      EXPECT_EQ(h.dir.Get("JUXO.KEY"), "a\r\nb\r\n3\r\n1\r\n");
      EXPECT_GT(waited, 0);
      EXPECT_LT(waited, 20'000);
    } else {
      EXPECT_EQ(status, SaveStatus::kCantOpen);
      EXPECT_EQ(h.dir.Get("JUXO.KEY"), kKey);
      EXPECT_GT(waited, 20'000);
      EXPECT_LE(waited, 21'000);
    }
  }
}

// Held against readers from the start: the defaults are shown, and they are
// never saved over the file, not even once the other node has let go.
TEST(GlobalSettingsHeld, FileHeldWhenTheProgramStartsIsNeverOverwritten) {
  HeldKey h;
  h.dir.Hold("JUXO.KEY", Against::kReaders);
  Program program;
  LoadGlobalSettings(h.io.files, h.io.clock, program.settings);
  EXPECT_GT(h.clock.Milliseconds() - h.start, 20'000);

  h.dir.Hold("JUXO.KEY", Against::kReaders, 0);
  h.console.Type("mq");
  MainMenu(h.io, program);
  EXPECT_EQ(h.console.Transcript(),
            MainMenuScreen(5, false) + "Can't open JUXO.KEY" + MainMenuScreen(5, true));
  EXPECT_EQ(h.console.Pauses(), std::vector<int>{2000});
  EXPECT_EQ(h.dir.Get("JUXO.KEY"), kKey);
}

}  // namespace
}  // namespace juxo::test
