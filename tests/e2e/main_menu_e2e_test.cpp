// The real juxocfg on a pseudo-terminal (and on pipes), started in an empty
// directory: the main menu, JUXO.KEY and the ways out, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/main_menu_screen.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

// The main menu as a terminal shows it.
std::string Menu(int plays, bool on) {
  return Crlf(MainMenuScreen(plays, on));
}

// Q from the menu on screen, and the program's end.
void Quit(PtySession& session) {
  session.Send("q");
  ExitStatus end = session.WaitExit();
  EXPECT_TRUE(end.Exited(0)) << "code " << end.code << " signal " << end.signal;
}

TEST(MainMenuEndToEnd, FirstMenuAsWrittenAndQuitLeavesDirectoryEmpty) {
  TempDir dir;
  PtySession session(dir.Path());
  ASSERT_TRUE(session.WaitFor(Menu(5, false))) << Escaped(session.Output());
  session.Drain(100);
  // The menu is the last thing on screen, and nothing but the terminal's own
  // set-up comes before it. After it, once the terminal description is read,
  // comes its normal cursor and keypad mode (xterm's rmkx).
  const std::string after = Menu(5, false) + "\033[?1l\033>";
  const std::string& out = session.Output();
  ASSERT_GE(out.size(), after.size());
  std::string before = out.substr(0, out.size() - after.size());
  EXPECT_EQ(out.substr(before.size()), after) << Escaped(out);
  EXPECT_EQ(before.find_first_of("abcdefghijklmnopqrstuvwxyzJ\r\n"), std::string::npos)
      << Escaped(before);
  Quit(session);
  EXPECT_TRUE(Names(dir).empty());
}

// The first menu is plain ASCII, so the terminal's character set is not
// looked up for it: its bytes are the same in every locale and for a
// terminal that shows CP437. The last case proves that nothing waits for
// the locale before it: its LC_CTYPE is a FIFO without a writer, so that
// reading it blocks until the test opens the other end, after the menu.
TEST(MainMenuEndToEnd, TheFirstMenuIsTheSameInEveryCharsetAndWaitsForNoLocale) {
  TempDir locales;
  ASSERT_EQ(mkdir(locales.File("C.UTF-8").c_str(), 0700), 0);
  const std::string fifo = locales.File("C.UTF-8/LC_CTYPE");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // glibc's newlocale does not free its copy of LOCPATH when it finds no
  // locale there; that is not the program's leak. Its frame is named
  // __argz_add_sep or argz_add_sep, as the point release's symbols have
  // it, and a suppression matches any function whose name holds it.
  locales.Put("leaks", "leak:argz_add_sep\n");
  const std::vector<std::vector<std::string>> cases = {
      {"TERM=xterm", "LANG=C"},
      {"TERM=xterm", "LANG=C.UTF-8"},
      {"TERM=ansi-bbs", "LANG=C"},
      {"TERM=xterm", "LANG=C.UTF-8", "LOCPATH=" + locales.Path(),
       "LSAN_OPTIONS=suppressions=" + locales.File("leaks")},
  };
  std::string first;
  for (const std::vector<std::string>& words : cases) {
    SCOPED_TRACE(words.size() > 2 ? words[2] : words[0] + " " + words[1]);
    // The sanitizers' settings of the test run reach the program too.
    std::vector<std::string> environment = words;
    for (const std::string& setting : DefaultEnvironment()) {
      if (setting.rfind("TERM=", 0) != 0 && setting.rfind("LANG=", 0) != 0 &&
          (words.size() < 3 || setting.rfind("LSAN_OPTIONS=", 0) != 0))
        environment.push_back(setting);
    }
    TempDir dir;
    PtySession session(dir.Path(), {}, environment);
    ASSERT_TRUE(session.WaitFor(Menu(5, false))) << Escaped(session.Output());
    const std::string& out = session.Output();
    const std::string frame = out.substr(0, out.find(Menu(5, false)) + Menu(5, false).size());
    if (first.empty()) first = frame;
    EXPECT_EQ(frame, first) << Escaped(frame);
    session.Send("q");
    if (words.size() > 2) {
      // The first key read wants the character set: the lookup now opens the
      // FIFO, and finds an empty file once its writer comes and goes.
      int writer = -1;
      for (int tries = 0; writer < 0 && tries < 1000; ++tries) {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_GE(writer, 0) << "the locale was never read: " << std::strerror(errno);
      close(writer);
    }
    const ExitStatus end = session.WaitExit();
    EXPECT_TRUE(end.Exited(0)) << "code " << end.code << " signal " << end.signal;
  }
}

TEST(MainMenuEndToEnd, MultinodeKeyCreatesSettingsFile) {
  TempDir dir;
  PtySession session(dir.Path());
  ASSERT_TRUE(session.WaitFor(Menu(5, false)));
  std::size_t mark = session.Size();
  session.Send("m");
  ASSERT_TRUE(session.WaitFor(Menu(5, true), 10000, mark)) << Escaped(session.Output());
  Quit(session);
  EXPECT_EQ(dir.Get("JUXO.KEY"), "\r\n\r\n5\r\n1\r\n");
}

TEST(MainMenuEndToEnd, PlaysPerDayIsStoredAndShown) {
  TempDir dir;
  PtySession session(dir.Path());
  ASSERT_TRUE(session.WaitFor(Menu(5, false)));
  session.Send("n");
  ASSERT_TRUE(session.WaitFor("Current Value : 5\r\nEnter Plays per Day: "));
  std::size_t mark = session.Size();
  session.Send("12\r");
  ASSERT_TRUE(session.WaitFor(Menu(12, false), 10000, mark)) << Escaped(session.Output());
  Quit(session);
  EXPECT_EQ(dir.Get("JUXO.KEY"), "\r\n\r\n12\r\n\r\n");
}

TEST(MainMenuEndToEnd, NegativeEntryIsRefused) {
  TempDir dir;
  PtySession session(dir.Path());
  ASSERT_TRUE(session.WaitFor(Menu(5, false)));
  session.Send("n");
  ASSERT_TRUE(session.WaitFor("Enter Plays per Day: "));
  std::size_t mark = session.Size();
  session.Send("-5\r");
  ASSERT_TRUE(
      session.WaitFor(Crlf("\n\nNo NEGATIVE numbers, PLEASE.\n\n") + Menu(5, false), 10000, mark))
      << Escaped(session.Output());
  Quit(session);
  EXPECT_TRUE(Names(dir).empty());
}

TEST(MainMenuEndToEnd, LongFirstLineSurvivesSave) {
  TempDir dir;
  const std::string first(100, 'x');
  dir.Put("JUXO.KEY", first + "\r\nsecond line\r\n7\r\n0\r\n");
  PtySession session(dir.Path());
  ASSERT_TRUE(session.WaitFor(Menu(7, false)));
  std::size_t mark = session.Size();
  session.Send("M");
  ASSERT_TRUE(session.WaitFor(Menu(7, true), 10000, mark));
  Quit(session);
  EXPECT_EQ(dir.Get("JUXO.KEY"), first + "\r\nsecond line\r\n7\r\n1\r\n");
}

TEST(MainMenuEndToEnd, PipedKeysDriveTheProgram) {
  {
    TempDir dir;
    PipedRun run = RunPiped(dir.Path(), "n12\rq");
    EXPECT_TRUE(run.status.Exited(0)) << run.err;
    EXPECT_EQ(dir.Get("JUXO.KEY"), "\r\n\r\n12\r\n\r\n");
  }
  {
    // The keys run out before Q: status 1, and every change made is on disk.
    TempDir dir;
    PipedRun run = RunPiped(dir.Path(), "m");
    EXPECT_TRUE(run.status.Exited(1))
        << "code " << run.status.code << " signal " << run.status.signal << ": " << run.err;
    EXPECT_EQ(dir.Get("JUXO.KEY"), "\r\n\r\n5\r\n1\r\n");
    // Nothing is written after the input ends.
    EXPECT_EQ(run.out, MainMenuScreen(5, false) + MainMenuScreen(5, true));
  }
}

TEST(MainMenuEndToEnd, HelpAndVersionTouchNoFile) {
  struct Case {
    std::vector<std::string> args;
    std::string starts_with;
  } cases[] = {
      {{"--help"}, "Usage: juxocfg"},
      // The version of project() in CMakeLists.txt.
      {{"--version"}, "juxocfg (JuxoCfg) " JUXO_VERSION "\n"},
      {{"-V"}, "juxocfg (JuxoCfg) " JUXO_VERSION "\n"},
      {{"-h"}, "Usage: juxocfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir dir;
    PipedRun run = RunPiped(dir.Path(), "m", c.args);
    EXPECT_TRUE(run.status.Exited(0));
    EXPECT_EQ(run.out.rfind(c.starts_with, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Names(dir).empty());
  }
}

// The example on the game-directory screen is the directory of the binary.
TEST(MainMenuEndToEnd, ProgramDirIsTheBinarysDirectory) {
  TempDir dir;
  PtySession session(dir.Path());
  ASSERT_TRUE(session.WaitFor(Menu(5, false)));
  session.Send("s");
  ASSERT_TRUE(session.WaitFor("Node Setup Menu"));
  session.Send("4");
  const std::string directory = std::filesystem::canonical(JUXOCFG_BINARY).parent_path().string();
  ASSERT_TRUE(session.WaitFor("Example: " + directory + "\r\n")) << Escaped(session.Output());
  std::size_t mark = session.Size();
  session.Send("\rq");
  ASSERT_TRUE(session.WaitFor(Menu(5, false), 10000, mark)) << Escaped(session.Output());
  Quit(session);
}

// The example is a host path, shown as the file system spells it: a UTF-8
// name as it is, and only the bytes that would act on the terminal as "?".
TEST(MainMenuEndToEnd, ProgramDirIsShownAsTheFileSystemSpellsIt) {
  struct Case {
    std::string name;
    std::string term;
    std::string lang;
    std::string shown;
  };
  const Case cases[] = {
      {"caf\u00e9", "xterm", "C.UTF-8", "caf\u00e9"},
      {"caf\u00e9", "xterm", "C", "caf\u00e9"},  // the same bytes, none of them a control
      {"caf\xe9\x9b"
       "2J",
       "xterm", "C.UTF-8", "caf??2J"},
      {"caf\xe9\x9b"
       "2J",
       "xterm", "C", "caf\xe9?2J"},
      {"caf\xe9\x9b"
       "2J",
       "syncterm", "C",
       "caf\xe9\x9b"
       "2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Escaped(c.name) + " TERM=" + c.term + " LANG=" + c.lang);
    TempDir dir;
    const std::filesystem::path home = std::filesystem::canonical(dir.Path()) / c.name;
    std::filesystem::create_directory(home);
    const std::filesystem::path binary = home / "juxocfg";
    std::filesystem::copy_file(JUXOCFG_BINARY, binary);
    PtySession session(dir.Path(), {}, {"TERM=" + c.term, "LANG=" + c.lang}, binary.string());
    ASSERT_TRUE(session.WaitFor(Menu(5, false))) << Escaped(session.Output());
    session.Send("s");
    ASSERT_TRUE(session.WaitFor("Node Setup Menu"));
    session.Send("4");
    const std::string example = "Example: " + home.parent_path().string() + "/" + c.shown + "\r\n";
    EXPECT_TRUE(session.WaitFor(example)) << Escaped(session.Output());
    std::size_t mark = session.Size();
    session.Send("\rq");
    ASSERT_TRUE(session.WaitFor(Menu(5, false), 10000, mark)) << Escaped(session.Output());
    Quit(session);
  }
}

}  // namespace
}  // namespace juxo::test
