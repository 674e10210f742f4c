// Keys as real terminals send them, to the real program on a pseudo-terminal:
// flow control keys, terminal strings, the extended key forms and the
// signal keys among them.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/main_menu_screen.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

constexpr const char* kRefused = "Enter from the selections listed above";

std::string Menu(int plays) {
  return Crlf(MainMenuScreen(plays, false));
}

// The plays-per-day field: `keys` are typed into it and Enter ends it. The
// JUXO.KEY that results is given back.
std::string TypedIntoTheField(const std::string& keys, const char* term = "xterm") {
  TempDir dir;
  PtySession session(dir.Path(), {}, {std::string("TERM=") + term, "LANG=C"});
  EXPECT_TRUE(session.WaitFor(Menu(5)));
  session.Send("n");
  EXPECT_TRUE(session.WaitFor("Enter Plays per Day: "));
  const std::size_t mark = session.Size();
  session.Send(keys);
  session.Send("\r");
  EXPECT_TRUE(session.WaitFor("Quit to DOS", 10000, mark)) << Escaped(session.Output());
  session.Send("q");
  EXPECT_TRUE(session.WaitExit().Exited(0));
  return dir.Has("JUXO.KEY") ? dir.Get("JUXO.KEY") : "(none)";
}

std::string PlaysFile(const std::string& plays) {
  return "\r\n\r\n" + plays + "\r\n\r\n";
}

// Ctrl-S once held back all output while keys still acted.
TEST(TerminalKeysEndToEnd, CtrlSAndCtrlQAreKeysAndNeverHoldTheScreen) {
  TempDir dir;
  PtySession session(dir.Path());
  ASSERT_TRUE(session.WaitFor(Menu(5)));
  EXPECT_NE(session.InitialSettings().c_iflag & IXON, 0u)
      << "the terminal starts with flow control";
  session.Send("n");
  ASSERT_TRUE(session.WaitFor("Enter Plays per Day: "));
  std::size_t mark = session.Size();
  // The field refuses both silently; what follows is shown and stored.
  session.Send(
      "\x13"
      "7\x11"
      "\r");
  ASSERT_TRUE(session.WaitFor(Menu(7), 10000, mark)) << Escaped(session.Output().substr(mark));
  EXPECT_EQ(dir.Get("JUXO.KEY"), PlaysFile("7"));
  // A menu answers them as any key it does not offer.
  mark = session.Size();
  session.Send("\x13");
  EXPECT_TRUE(session.WaitFor(kRefused, 10000, mark)) << Escaped(session.Output().substr(mark));
}

TEST(TerminalKeysEndToEnd, PastedTerminalStringsLeaveNothingInTheField) {
  // An OSC string as a paste brings it, a colour answer, and a DCS answer.
  EXPECT_EQ(TypedIntoTheField("\033]0;x\a"
                              "1\033]11;rgb:0000/0000/0000\033\\"
                              "2\033P1$r0m\033\\"),
            PlaysFile("12"));
}

TEST(TerminalKeysEndToEnd, ShiftedLettersInBothExtendedFormsAreCapitals) {
  EXPECT_EQ(TypedIntoTheField("\033[27;2;65~b\033[99;2u\033[120:88;2u"), PlaysFile("AbCX"));
}

// xterm's modifyCursorKeys 3: Ctrl-Left a word back, Ctrl-End erases
// from the cursor on.
TEST(TerminalKeysEndToEnd, MarkedCursorKeysEditTheField) {
  EXPECT_EQ(TypedIntoTheField("ab c\033[>1;5DX\033[>1;5F"), PlaysFile("abX"));
}

// PuTTY (TERM=xterm) sends Ctrl+Left as "ESC O D" in the normal cursor
// mode, which the program sets; Ctrl-End erases from the cursor on.
TEST(TerminalKeysEndToEnd, PuttyCtrlLeftMovesAWord) {
  EXPECT_EQ(TypedIntoTheField("ab c\033ODX\033[1;5F"), PlaysFile("abX"));
}

// st outside keypad-transmit mode: Delete is "ESC [ P", Insert "ESC [ 4 h".
TEST(TerminalKeysEndToEnd, StDeleteAndInsertEditTheField) {
  EXPECT_EQ(TypedIntoTheField("abc\033[D\033[D\033[P\033[4hX", "st-256color"), PlaysFile("aX"));
}

TEST(TerminalKeysEndToEnd, CtrlCInTheModifyOtherKeysFormEndsTheProgramAsSigint) {
  for (const char* where : {"menu", "field"}) {
    SCOPED_TRACE(where);
    TempDir dir;
    PtySession session(dir.Path());
    ASSERT_TRUE(session.WaitFor(Menu(5)));
    if (std::string(where) == "field") {
      session.Send("n");
      ASSERT_TRUE(session.WaitFor("Enter Plays per Day: "));
      session.Send("9");
    }
    EXPECT_FALSE(SameSettings(session.Settings(), session.InitialSettings()));
    session.Send("\033[27;5;99~");
    const ExitStatus end = session.WaitExit();
    EXPECT_TRUE(end.signaled && end.signal == SIGINT)
        << "code " << end.code << " signal " << end.signal;  // status 130 in a shell
    EXPECT_TRUE(SameSettings(session.Settings(), session.InitialSettings()))
        << "the terminal is restored";
    EXPECT_FALSE(dir.Has("JUXO.KEY"));
  }
}

// A paste of far more than the field holds, many reads' worth, ending in
// keys that edit it: the field keeps the first five characters, shows each
// once and nothing at all for the ones it refuses, and then edits as typed.
TEST(TerminalKeysEndToEnd, PasteLongerThanTheFieldKeepsWhatFitsAndShowsNothingMore) {
  TempDir dir;
  PtySession session(dir.Path());
  ASSERT_TRUE(session.WaitFor(Menu(5)));
  session.Send("n");
  ASSERT_TRUE(session.WaitFor("Enter Plays per Day: _____\b\b\b\b\b"));
  const std::size_t mark = session.Size();
  std::string paste;
  for (int i = 1; i <= 100'000; ++i) paste += static_cast<char>('0' + i % 10);
  // Left twice, then Backspace: "12345" becomes "1245".
  session.Send(paste + "\033[D\033[D\x7f\r");
  ASSERT_TRUE(session.WaitFor(Menu(1245), 10000, mark)) << Escaped(session.Output().substr(mark));
  const std::string& out = session.Output();
  EXPECT_EQ(out.substr(mark, out.find(Menu(1245), mark) - mark), "12345\b\b\b45_\b\b\b")
      << Escaped(out.substr(mark));
  session.Send("q");
  EXPECT_TRUE(session.WaitExit().Exited(0));
  EXPECT_EQ(dir.Get("JUXO.KEY"), PlaysFile("1245"));
}

// The terminal description is read only after the first menu is written.
// Keys typed before that wait in the terminal and are decoded with it all
// the same: cons25's Ins is "Esc [ L", which only its description gives.
// Ins switches the field to overwrite, so X replaces the a.
TEST(TerminalKeysEndToEnd, KeysTypedBeforeTheFirstMenuDecodeWithTheTerminalDescription) {
  TempDir dir;
  PtySession session(dir.Path(), {}, {"TERM=cons25", "LANG=C"});
  session.Send("nab\033[D\033[D\033[LX");
  ASSERT_TRUE(session.WaitFor("Enter Plays per Day: ")) << Escaped(session.Output());
  // The terminal itself echoed the keys: they came while it was still in
  // its line mode, before the program had even set it up.
  const std::string& out = session.Output();
  EXPECT_EQ(out.find("nab^[[D^[[D^[[LX"), 0u) << Escaped(out);
  EXPECT_LT(out.find("nab^[[D^[[D^[[LX"), out.find(Menu(5))) << Escaped(out);
  const std::size_t mark = session.Size();
  session.Send("\r");
  ASSERT_TRUE(session.WaitFor("Quit to DOS", 10000, mark)) << Escaped(session.Output());
  session.Send("q");
  EXPECT_TRUE(session.WaitExit().Exited(0));
  EXPECT_EQ(dir.Get("JUXO.KEY"), PlaysFile("Xb"));
}

// A system without libtinfo: the program, in a mount namespace where the
// library's file is empty, still starts, and the built-in forms of the keys
// edit the field (Left, and Ins as "ESC [ 2 ~" switches to overwrite).
// Nothing of the description is written either: no rmkx after the menu.
TEST(TerminalKeysEndToEnd, WithoutLibtinfoTheBuiltInKeyFormsServe) {
  TempDir dir;
  // Root in a user namespace of its own where that can be had, else root
  // itself; neither sh nor mount needs libtinfo.
  // The library's file is the shell's $0, the program's command (under its
  // emulator in a cross build) the rest.
  const std::string script =
      "if unshare -rm true 2>/dev/null; then flag=-rm; "
      "elif unshare -m true 2>/dev/null; then flag=-m; "
      "else echo NO-NAMESPACE; exec sleep 1; fi; "
      "exec unshare $flag sh -c "
      "'mount --bind /dev/null \"$0\" 2>/dev/null || { echo NO-NAMESPACE; exec sleep 1; }; "
      "exec \"$@\"' \"$0\" \"$@\"";
  std::vector<std::string> words = {"-c", script, JUXO_TINFO_FILE};
  for (std::string& word : CommandFor(JUXOCFG_BINARY)) words.push_back(std::move(word));
  std::vector<std::string> environment = DefaultEnvironment();
  environment.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
  PtySession session(dir.Path(), words, environment, "/bin/sh");
  ASSERT_TRUE(session.WaitFor("Quit to DOS") ||
              session.Output().find("NO-NAMESPACE") != std::string::npos)
      << Escaped(session.Output());
  if (session.Output().find("NO-NAMESPACE") != std::string::npos)
    GTEST_SKIP() << "no mount namespace can be had here";
  ASSERT_TRUE(session.WaitFor(Menu(5))) << Escaped(session.Output());
  session.Send("n");
  ASSERT_TRUE(session.WaitFor("Enter Plays per Day: "));
  const std::size_t mark = session.Size();
  session.Send("ab\033[D\033[D\033[2~X\r");
  ASSERT_TRUE(session.WaitFor("Quit to DOS", 10000, mark)) << Escaped(session.Output());
  session.Send("q");
  EXPECT_TRUE(session.WaitExit().Exited(0));
  EXPECT_EQ(session.Output().find("\033[?1l"), std::string::npos) << Escaped(session.Output());
  EXPECT_EQ(dir.Get("JUXO.KEY"), PlaysFile("Xb"));
}

}  // namespace
}  // namespace juxo::test
