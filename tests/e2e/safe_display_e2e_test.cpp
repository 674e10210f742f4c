// Every byte that a line of a node file can hold survives a load and a save,
// and no control code from a file ever reaches the terminal raw.
#include <gtest/gtest.h>

#include <string>

#include "support/node_files.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

// Every byte but NUL, line feed, carriage return and Ctrl-Z, which the text
// format cannot hold inside a line; it ends in a letter so that no trailing
// blank is trimmed.
std::string EveryLineByte() {
  std::string bytes;
  for (int code = 1; code < 256; ++code) {
    if (code != '\n' && code != '\r' && code != 0x1A) bytes.push_back(static_cast<char>(code));
  }
  return bytes + "Z";
}

// A byte that would take control of the terminal: anything below 32 but the
// backspace, line feed and carriage return the program itself writes, and DEL.
bool IsRawControl(unsigned char code) {
  return (code < 32 && code != '\b' && code != '\n' && code != '\r') || code == 127;
}

TEST(SafeDisplay, EveryByteSurvivesAndNoControlCodeReachesTheTerminal) {
  for (const char* lang : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(lang);
    TempDir dir;
    const std::string board = EveryLineByte();
    dir.Put("JUXO1.CFG", NodeFile(1, board));

    PtySession session(dir.Path(), {}, {"TERM=xterm", std::string("LANG=") + lang});
    ASSERT_TRUE(session.WaitFor("Quit to DOS"));
    // Into the node menu, "]" copies node 1 into node 2, "[" goes back and
    // rewrites node 1: both files pass through a load and a save.
    session.Send("s");
    ASSERT_TRUE(session.WaitFor("or (Q) to Quit."));
    std::size_t mark = session.Size();
    session.Send("]");
    ASSERT_TRUE(session.WaitFor("or (Q) to Quit.", 10000, mark));
    mark = session.Size();
    session.Send("[");
    ASSERT_TRUE(session.WaitFor("or (Q) to Quit.", 10000, mark));
    session.Send("qq");
    EXPECT_TRUE(session.WaitExit().Exited(0));

    EXPECT_EQ(dir.Get("JUXO1.CFG"), NodeFile(1, board));
    EXPECT_EQ(dir.Get("JUXO2.CFG"), NodeFile(2, board));

    std::string raw;
    for (char c : session.Output()) {
      if (IsRawControl(static_cast<unsigned char>(c))) raw += Escaped(std::string(1, c));
    }
    EXPECT_EQ(raw, "") << "control codes written raw";
    // Codes 1 and 2 are shown as the DOS screen showed them, or as "?" on a
    // CP437 terminal.
    const std::string shown = std::string(lang) == "C" ? ": ??" : ": \u263A\u263B";
    EXPECT_NE(session.Output().find(shown), std::string::npos) << Escaped(session.Output());
  }
}

}  // namespace
}  // namespace juxo::test
