// The main menu, the plays-per-day screen and JUXO.KEY, through a scripted
// console on a game directory in memory.
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "app_fixture.h"
#include "console/io.h"
#include "support/fake_clock.h"
#include "support/main_menu_screen.h"
#include "support/memory_files.h"
#include "support/scripted_console.h"

namespace juxo::test {
namespace {

struct Session {
  MemoryFiles dir;
  ScriptedConsole console;
  FakeClock clock;
  Io io{console, dir, clock};
  Program program;

  // Runs the program on `keys`, which end with Q.
  void Run(std::string_view keys) {
    console.Type(keys);
    RunProgram(io, program);
    EXPECT_EQ(console.KeysLeft(), 0u);
  }
  std::optional<std::string> Key() const {
    if (!dir.Has("JUXO.KEY")) return std::nullopt;
    return dir.Get("JUXO.KEY");
  }
};

const std::string kNoSelection = "\n\n\n\nEnter from the selections listed above\n\n\n\n\n";

TEST(MainMenu, FirstMenuWithoutSettingsFileShowsDefaultsAndWritesNothing) {
  Session s;
  s.Run("q");
  EXPECT_EQ(s.console.Transcript(), MainMenuScreen(5, false));
  EXPECT_TRUE(s.console.Pauses().empty());
  EXPECT_EQ(s.Key(), std::nullopt);
}

// Starting without JUXO.KEY: what each change leaves in the file, and the
// menu drawn after it.
TEST(MainMenu, ChangesStartingWithoutSettingsFile) {
  struct Case {
    const char* keys;
    std::optional<std::string> file;
    int plays;
    bool on;
  } cases[] = {
      {"mq", "\r\n\r\n5\r\n1\r\n", 5, true},
      {"MQ", "\r\n\r\n5\r\n1\r\n", 5, true},
      {"mMq", "\r\n\r\n5\r\n0\r\n", 5, false},
      {"n12\rq", "\r\n\r\n12\r\n\r\n", 12, false},  // N first: the fourth line stays empty
      {"N12\rmQ", "\r\n\r\n12\r\n1\r\n", 12, true},
      {"n -5\rq", "\r\n\r\n -5\r\n\r\n", -5, false},  // a blank first: stored as typed
      {"n   \rq", "\r\n\r\n\r\n\r\n", 0, false},      // blanks only: an empty line
      {"n99999\rq", "\r\n\r\n99999\r\n\r\n", -31073, false},
      {"n1234567\rq", "\r\n\r\n12345\r\n\r\n", 12345, false},  // a field of five
      {"n+7\rq", "\r\n\r\n+7\r\n\r\n", 7, false},
      {"n4x-\rq", "\r\n\r\n4x-\r\n\r\n", 4, false},
      {"n\rq", std::nullopt, 5, false},  // Enter alone writes nothing
      {"n-5\rq", std::nullopt, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Session s;
    s.Run(c.keys);
    EXPECT_EQ(s.Key(), c.file);
    EXPECT_TRUE(EndsWith(s.console.Transcript(), MainMenuScreen(c.plays, c.on)));
  }
}

TEST(MainMenu, NegativeEntryIsRefusedWithMessage) {
  Session s;
  s.dir.Put("JUXO.KEY", "a\r\nb\r\n3\r\n1\r\n");
  s.Run("n-5\rq");
  EXPECT_TRUE(EndsWith(s.console.Transcript(),
                       "\n\nNo NEGATIVE numbers, PLEASE.\n\n" + MainMenuScreen(3, true)));
  EXPECT_EQ(s.console.Pauses(), std::vector<int>{2000});
  EXPECT_EQ(s.Key(), "a\r\nb\r\n3\r\n1\r\n");
}

TEST(MainMenu, PlaysPerDayScreenShowsFileTextAsData) {
  Session s;
  s.dir.Put("JUXO.KEY", "first  \r\nsecond\r\n 42x\r\n1\r\n");  // a rewrite would trim line 1
  s.Run("n\rq");
  const std::string screen =
      "\n\n\n"
      "This is where you enter the number of times a user can the\n"
      "game each day.\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
      "Just hit [ENTER] to leave things the way they are.\n\n"
      "Current Value :  42x\n"
      "Enter Plays per Day: ";
  EXPECT_EQ(s.console.Transcript().substr(0, MainMenuScreen(42, true).size() + screen.size()),
            MainMenuScreen(42, true) + screen);
  EXPECT_EQ(s.console.DataTranscript().substr(0, 4), " 42x");
  EXPECT_EQ(s.Key(), "first  \r\nsecond\r\n 42x\r\n1\r\n");
}

// JUXO.KEY as found: what the first menu shows, and the file after M.
TEST(GlobalSettings, LinesAreReadByPositionAndWrittenBackWhole) {
  const std::string long_line(100, 'L');
  const std::string line_78(78, '7');
  struct Case {
    std::string file;
    int plays;
    bool on;
    std::string after_m;
  } cases[] = {
      {"a\r\nb\r\n3\r\n1\r\n", 3, true, "a\r\nb\r\n3\r\n0\r\n"},
      {"a\r\nb\r\n3\r\n   1\r\n", 3, true, "a\r\nb\r\n3\r\n0\r\n"},
      {"a\r\nb\r\n3\r\n1abc\r\n", 3, true, "a\r\nb\r\n3\r\n0\r\n"},
      {"a\r\nb\r\n3\r\n65537\r\n", 3, true, "a\r\nb\r\n3\r\n0\r\n"},  // low 16 bits: 1
      {"a\r\nb\r\n3\r\n2\r\n", 3, false, "a\r\nb\r\n3\r\n1\r\n"},
      {"a\r\nb\r\n3\r\n0\r\n", 3, false, "a\r\nb\r\n3\r\n1\r\n"},
      {"a\r\nb\r\n3\r\non\r\n", 3, false, "a\r\nb\r\n3\r\n1\r\n"},
      {"a\r\nb\r\n3\r\n\r\n", 3, false, "a\r\nb\r\n3\r\n1\r\n"},
      {"x\r\n", 0, false, "x\r\n\r\n\r\n1\r\n"},  // missing lines stay empty
      {"", 0, false, "\r\n\r\n\r\n1\r\n"},
      {long_line + "\r\n" + line_78 + "\r\n7\r\n1\r\n", 7, true,
       long_line + "\r\n" + line_78 + "\r\n7\r\n0\r\n"},
      {"abc  \r\nxyz\t \r\n 9 \r\n1  \r\n", 9, true, "abc\r\nxyz\t\r\n 9\r\n0\r\n"},
      {"a\nb\n2\n0\nextra\n", 2, false, "a\r\nb\r\n2\r\n1\r\n"},  // bare LF; a fifth line goes
      {"Caf\x82 \xB0\xDB\r\nb\r\n4\r\n0\r\n", 4, false, "Caf\x82 \xB0\xDB\r\nb\r\n4\r\n1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Session s;
    s.dir.Put("JUXO.KEY", c.file);
    s.Run("mq");
    EXPECT_EQ(s.console.Transcript(),
              MainMenuScreen(c.plays, c.on) + MainMenuScreen(c.plays, !c.on));
    EXPECT_EQ(s.Key(), c.after_m);
  }
}

TEST(MainMenu, KeysThatAreNoSelectionDrawMessageAndPause) {
  Session s;
  // An extended key is two selections: Right (0, 77) refuses the 0 and then
  // acts as M; PgDn (0, 81) refuses the 0 and then acts as Q.
  s.console.Type("x\r").Extended(77).Extended(81);
  RunProgram(s.io, s.program);
  EXPECT_EQ(s.console.Transcript(),
            MainMenuScreen(5, false) + kNoSelection + MainMenuScreen(5, false) + kNoSelection +
                MainMenuScreen(5, false) + kNoSelection + MainMenuScreen(5, false) +
                MainMenuScreen(5, true) + kNoSelection + MainMenuScreen(5, true));
  EXPECT_EQ(s.console.Pauses(), (std::vector<int>{4000, 4000, 4000, 4000}));
  EXPECT_EQ(s.Key(), "\r\n\r\n5\r\n1\r\n");
}

// JUXO.KEY was missing at start-up, and the game's own file has appeared
// since: its first two lines are not this program's to replace with empty
// ones, so every save of the run is refused.
// A JUXO.KEY made after start-up, by the game or another copy, is never
// replaced: each save puts the lines the menu assigns onto it, and the menu
// then shows the file as saved.
TEST(GlobalSettings, AFileThatAppearsAfterStartUpTakesOnlyTheLinesAssigned) {
  for (const char* spelling : {"JUXO.KEY", "juxo.key"}) {
    SCOPED_TRACE(spelling);
    Session s;
    s.dir.After(MemoryFiles::Call::kTryRead, "JUXO.KEY",
                [&] { s.dir.Put(spelling, "Game\r\nKEY-1\r\n9\r\n0\r\n"); });
    s.Run("mn7\rq");
    EXPECT_TRUE(s.console.Pauses().empty());
    EXPECT_TRUE(EndsWith(s.console.Transcript(), MainMenuScreen(7, true)));
    EXPECT_EQ(s.dir.Get(spelling), "Game\r\nKEY-1\r\n7\r\n1\r\n");
    EXPECT_EQ(Names(s.dir).size(), 1u);
  }
}

TEST(MainMenu, SetupNodesReturnsToMainMenu) {
  Session s;
  s.dir.Put("JUXO.KEY", "a\r\nb\r\n8\r\n1\r\n");
  s.Run("sqq");
  const std::string& out = s.console.Transcript();
  EXPECT_EQ(out.substr(0, MainMenuScreen(8, true).size()), MainMenuScreen(8, true));
  EXPECT_NE(out.find("Node Setup Menu"), std::string::npos);
  EXPECT_TRUE(EndsWith(out, MainMenuScreen(8, true)));
  EXPECT_EQ(s.Key(), "a\r\nb\r\n8\r\n1\r\n");
}

}  // namespace
}  // namespace juxo::test
