// Every byte that a line of a node file can hold, in a board name: it
// survives a load and a save, and no control code from the file reaches the
// terminal raw, whatever the locale and the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

bool IsOwnControl(char32_t code) {
  return code == '\b' || code == '\n' || code == '\r';
}

// The code points of UTF-8 output; an ill-formed byte gives U+FFFD.
std::vector<char32_t> DecodeUtf8(const std::string& bytes) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC2 ? 2
                                         : 0;
    char32_t value = n == 1 ? lead : n == 2 ? lead & 0x1Fu : n == 3 ? lead & 0x0Fu : lead & 0x07u;
    bool good = n != 0 && i + n <= bytes.size();
    for (std::size_t k = 1; good && k < n; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      good = (c & 0xC0) == 0x80;
      value = (value << 6) | (c & 0x3Fu);
    }
    out.push_back(good ? value : U'\uFFFD');
    i += good ? n : 1;
  }
  return out;
}

struct Shown {
  std::string output;
  std::string node1;
  std::string node2;
};

// Into the node menu, "]" copies node 1 into node 2, "[" goes back and
// rewrites node 1: both files pass through a load and a save, and the menu
// shows the name three times.
Shown ShowEveryByte(const std::string& term, const std::string& lang) {
  TempDir dir;
  dir.Put("JUXO1.CFG", NodeFile(1, EveryLineByte()));
  PtySession session(dir.Path(), {}, {"TERM=" + term, "LANG=" + lang});
  EXPECT_TRUE(session.WaitFor("Quit to DOS"));
  for (const char* key : {"s", "]", "["}) {
    const std::size_t mark = session.Size();
    session.Send(key);
    EXPECT_TRUE(session.WaitFor("or (Q) to Quit.", 10000, mark)) << key;
  }
  session.Send("qq");
  EXPECT_TRUE(session.WaitExit().Exited(0));
  return {session.Output(), dir.Get("JUXO1.CFG"), dir.Get("JUXO2.CFG")};
}

// How a board name shows on a terminal that takes the bytes as they are:
// the controls as "?", and the 8-bit controls too unless it shows CP437.
std::string ShownRaw(const std::string& board, bool cp437_terminal) {
  std::string shown;
  for (char c : board) {
    const auto code = static_cast<unsigned char>(c);
    const bool control =
        code < 32 || code == 127 || (!cp437_terminal && code < 0xA0 && code >= 0x80);
    shown.push_back(control ? '?' : c);
  }
  return shown;
}

TEST(EveryByteEndToEnd, SurvivesASaveAndNoControlCodeReachesTheTerminal) {
  struct Case {
    std::string term;
    std::string lang;
  };
  const Case cases[] = {{"xterm", "C"}, {"xterm", "C.UTF-8"}, {"syncterm", "C"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("TERM=" + c.term + " LANG=" + c.lang);
    Shown run = ShowEveryByte(c.term, c.lang);
    // The one control sequence of the program's own besides its screens:
    // the terminal's normal cursor and keypad mode, once, after the first
    // menu: xterm's, and syncterm's where its description is installed.
    const std::string keypad_off = "\033[?1l\033>";
    const std::size_t at = run.output.find(keypad_off);
    if (c.term == "xterm") {
      EXPECT_NE(at, std::string::npos);
      EXPECT_LT(run.output.find("Quit to DOS"), at);
    }
    if (at != std::string::npos) {
      run.output.erase(at, keypad_off.size());
      EXPECT_EQ(run.output.find(keypad_off), std::string::npos) << "written once";
    }
    EXPECT_EQ(run.node1, NodeFile(1, EveryLineByte()));
    EXPECT_EQ(run.node2, NodeFile(2, EveryLineByte()));

    std::string raw;
    if (c.lang == "C.UTF-8") {
      for (char32_t code : DecodeUtf8(run.output)) {
        if ((code < 0x20 && !IsOwnControl(code)) || (code >= 0x7F && code < 0xA0) ||
            code == U'\uFFFD')
          raw += "U+" + std::to_string(static_cast<unsigned>(code)) + " ";
      }
      // Codes 1 and 2 show as the DOS screen showed them.
      EXPECT_NE(run.output.find(": \u263A\u263B"), std::string::npos) << Escaped(run.output);
    } else {
      for (char ch : run.output) {
        const auto code = static_cast<unsigned char>(ch);
        const bool eight_bit_control = code >= 0x80 && code < 0xA0 && c.term != "syncterm";
        if ((code < 0x20 && !IsOwnControl(code)) || code == 0x7F || eight_bit_control)
          raw += Escaped(std::string(1, ch));
      }
      const std::string shown = ShownRaw(EveryLineByte(), c.term == "syncterm");
      EXPECT_NE(run.output.find(shown), std::string::npos)
          << "expected " << Escaped(shown) << " in " << Escaped(run.output);
    }
    EXPECT_EQ(raw, "") << "control codes written raw";
  }
}

}  // namespace
}  // namespace juxo::test
