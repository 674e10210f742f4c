// The terminal's normal cursor and keypad mode is set only on a terminal:
// with the keys on a terminal and the screen sent to a file, the file holds
// the screens and no control sequence.
#include <gtest/gtest.h>

#include <string>

#include "support/emulator.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

TEST(KeypadModeE2E, NothingButTheScreensGoesToOutputThatIsNoTerminal) {
  TempDir dir;
  TempDir out;
  PtySession session(
      dir.Path(),
      {"-c", "exec " + EmulatorForShell() + "\"$0\" > \"$1\"", JUXOCFG_BINARY, out.File("screen")},
      {"TERM=xterm", "LANG=C"}, "/bin/sh");
  session.Send("q");
  EXPECT_TRUE(session.WaitExit().Exited(0));
  const std::string screen = out.Get("screen");
  EXPECT_NE(screen.find("  Enter Selection or (Q) to Quit to DOS"), std::string::npos) << screen;
  EXPECT_EQ(screen.find('\033'), std::string::npos) << Escaped(screen);
  // Nor on the terminal, whose screen the program never had.
  EXPECT_EQ(session.Output().find("\033[?1l"), std::string::npos) << Escaped(session.Output());
}

}  // namespace
}  // namespace juxo::test
