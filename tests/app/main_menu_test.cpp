// The main menu, the plays-per-day screen and JUXO.KEY, through a scripted
// console on a real directory.
#include "app/main_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/main_menu_screen.h"
#include "support/node_files.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

struct Session : FaultyGameDir {
  ScriptedConsole console;
  Io io{console, posix, clock};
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

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// After "mn7\rq" on defaults: both saves refused, the menu following the
// changes all the same.
void ExpectBothSavesRefused(const Session& s) {
  const std::string& out = s.console.Transcript();
  EXPECT_EQ(out.substr(0, MainMenuScreen(5, false).size() + 19),
            MainMenuScreen(5, false) + "Can't open JUXO.KEY");
  EXPECT_TRUE(EndsWith(out, "Can't open JUXO.KEY" + MainMenuScreen(7, true)));
  EXPECT_EQ(s.console.Pauses(), (std::vector<int>{2000, 2000}));
}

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

// A JUXO.KEY that is there but cannot be read is never replaced by the
// defaults: every save is refused, while the menu follows the changes.
TEST(GlobalSettings, UnreadableFileIsNeverOverwritten) {
  const std::string oversized = "a\r\nb\r\n9\r\n1\r\n" + std::string(kMaxFileBytes, ' ');
  for (const char* kind : {"a directory", "reads fail", "over the size cap"}) {
    SCOPED_TRACE(kind);
    const std::string how = kind;
    Session s;
    std::string bytes = how == "over the size cap" ? oversized : "a\r\nb\r\n9\r\n1\r\n";
    if (how == "a directory") {
      ASSERT_EQ(mkdir(s.dir.File("JUXO.KEY").c_str(), 0755), 0);
    } else {
      s.dir.Put("JUXO.KEY", bytes);
      if (how == "reads fail") s.calls.Refuse(FaultySystemCalls::Op::kRead, EIO);
    }
    s.Run("mn7\rq");
    ExpectBothSavesRefused(s);
    s.calls.Refuse(FaultySystemCalls::Op::kRead, 0);
    if (how == "a directory") {
      struct stat status {};
      EXPECT_EQ(stat(s.dir.File("JUXO.KEY").c_str(), &status), 0);
      EXPECT_TRUE(S_ISDIR(status.st_mode));
    } else {
      EXPECT_EQ(s.Key(), bytes);
    }
  }
}

TEST(GlobalSettings, FailedSaveIsReportedAndLeavesFile) {
  struct Case {
    bool refuse_writing;
    bool disk_full;
    const char* message;
  } cases[] = {
      {true, false, "Can't open JUXO.KEY"},
      {false, true, "Can't write JUXO.KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Session s;
    s.dir.Put("JUXO.KEY", "a\r\nb\r\n3\r\n0\r\n");
    if (c.refuse_writing) s.calls.RefuseOpens(EACCES, {}, true);
    if (c.disk_full) s.calls.Refuse(FaultySystemCalls::Op::kWrite, ENOSPC);
    s.Run("mq");
    // No line end after the message; the change stands in memory.
    EXPECT_EQ(s.console.Transcript(),
              MainMenuScreen(3, false) + c.message + MainMenuScreen(3, true));
    EXPECT_EQ(s.console.Pauses(), std::vector<int>{2000});
    EXPECT_EQ(s.Key(), "a\r\nb\r\n3\r\n0\r\n");
    EXPECT_EQ(Names(s.dir), std::vector<std::string>{"JUXO.KEY"});  // no temporary file left
  }
}

// JUXO.KEY was missing at start-up, and the game's own file has appeared
// since: its first two lines are not this program's to replace with empty
// ones, so every save of the run is refused.
TEST(GlobalSettings, AFileThatAppearsAfterStartUpIsNeverReplaced) {
  for (const char* spelling : {"JUXO.KEY", "juxo.key"}) {
    SCOPED_TRACE(spelling);
    Session s;
    s.calls.After(FaultySystemCalls::Op::kOpen, "JUXO.KEY",
                  [&] { s.dir.Put(spelling, "Game\r\nKEY-1\r\n9\r\n0\r\n"); });
    s.Run("mn7\rq");
    ExpectBothSavesRefused(s);
    EXPECT_EQ(s.dir.Get(spelling), "Game\r\nKEY-1\r\n9\r\n0\r\n");
    EXPECT_EQ(Names(s.dir).size(), 1u);
  }
}

// Files that may be read but not written (mode 0444 for an ordinary user, a
// read-only mount) show their values; every save is refused and changes
// nothing.
TEST(GlobalSettings, ReadOnlyFilesAreShownAndNeverChanged) {
  const std::string key = "a\r\nb\r\n3\r\n0\r\n";
  const std::string node = NodeFile(1, "Read Only Board");
  // Returns what went wrong, "" when nothing did.
  auto run = [&](const TempDir& dir, SystemCalls& calls) -> std::string {
    PosixFiles files(calls);
    FakeClock clock;
    ScriptedConsole console;
    Io io{console, files, clock};
    Program program;
    console.Type("ms2New name\rqq");
    RunProgram(io, program);
    const std::string& out = console.Transcript();
    std::string wrong;
    if (out.rfind(MainMenuScreen(3, false) + "Can't open JUXO.KEY", 0) != 0) wrong += "menu; ";
    if (out.find("(2) BBS Name          : Read Only Board") == std::string::npos) wrong += "node; ";
    if (out.find("Can't open JUXO1.CFG") == std::string::npos) wrong += "node save; ";
    if (console.Pauses() != std::vector<int>{2000, 5000}) wrong += "pauses; ";
    if (dir.Get("JUXO.KEY") != key || dir.Get("JUXO1.CFG") != node) wrong += "changed; ";
    return wrong;
  };
  {
    SCOPED_TRACE("mode 0444, an ordinary user");
    TempDir dir;
    dir.Put("JUXO.KEY", key);
    dir.Put("JUXO1.CFG", node);
    ASSERT_EQ(chmod(dir.File("JUXO.KEY").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.File("JUXO1.CFG").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    EXPECT_EQ(InChild([&]() -> std::string {
                if (std::string why = DropPrivileges(); !why.empty()) return why;
                PosixSystemCalls calls(dir.Path());
                return run(dir, calls);
              }),
              "");
    EXPECT_EQ(Names(dir).size(), 2u);
  }
  {
    SCOPED_TRACE("read-only mount");
    Session s;
    s.dir.Put("JUXO.KEY", key);
    s.dir.Put("JUXO1.CFG", node);
    s.calls.RefuseOpens(EROFS, {}, true);
    EXPECT_EQ(run(s.dir, s.calls), "");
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
