// The status line style and inactivity timeout screens, against a node
// file in a game directory in memory.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "node/setting_screens.h"
#include "node_fixture.h"

namespace juxo::test {
namespace {

// PCBoard to start with, so that choosing it again shows it is saved all the same.
const NodeLines kStartLines = With(HandMadeNode(), {{kPersonality, "Personality PCBoard"}});

// Gives the bytes expected after a save in which only this line of kStartLines has new text. Cases
// that must leave the file alone compare with Bytes(kStartLines) instead.
std::string SavedWith(std::size_t line, const std::string& text) {
  return Saved(kStartLines, {{line, text}});
}

// The text ends at the prompt with no newline, which is why kRefused begins with one.
const std::string kStyleScreen =
    "\n\n\n"
    "Here you can choose from several different styles for a status line.\n"
    "Tarnwicke will take your selection and mimick the look and feel,\n"
    "including function keys, for the status line at the bottom of the\n"
    "screen.\n\n\n\n\n\n\n"
    "  (A) - Standard Style Status Line\n"
    "  (B) - PCBoard Style Status Line\n"
    "  (C) - RemoteAccess Style Status Line\n"
    "  (D) - Wildcat Style Status Line\n\n"
    "  (Q) - Quit Back to Main\n\n\n\n\n\n\n"
    "  Enter Selection or (Q) to Quit to Node Setup Menu";
const std::string kRefused = "\nEnter from the selections listed above\n";

TEST(ChooseStatusLineStyle, EveryKeyOfTheTable) {
  struct Case {
    // A std::string, because some cases hold a zero byte. They are built with an explicit length
    // of 2, since a plain literal would end at the zero.
    std::string keys;
    std::optional<std::string> line;  // none: the file is not rewritten
    // Keys turned down before the one that ends the screen: in "E1 \rD" the E, the 1, the space
    // and the return are refused, then D is taken.
    int refusals;
  } cases[] = {
      {"A", "Personality Standard", 0},
      {"b", "Personality PCBoard", 0},  // already set: saved all the same
      {"C", "Personality RemoteAccess", 0},
      {"d", "Personality Wildcat", 0},
      {"a", "Personality Standard", 0},
      {"B", "Personality PCBoard", 0},
      {"c", "Personality RemoteAccess", 0},
      {"D", "Personality Wildcat", 0},
      {"Q", std::nullopt, 0},
      {"q", std::nullopt, 0},
      {"E1 \rD", "Personality Wildcat", 4},
      {"xq", std::nullopt, 1},
      // Extended keys: the zero is refused, the scan code is a key of its own.
      {std::string("\0A", 2), "Personality Standard", 1},      // F7
      {std::string("\0B", 2), "Personality PCBoard", 1},       // F8
      {std::string("\0C", 2), "Personality RemoteAccess", 1},  // F9
      {std::string("\0D", 2), "Personality Wildcat", 1},       // F10
      {std::string("\0Q", 2), std::nullopt, 1},                // PgDn
      {std::string("\0H", 2) + "q", std::nullopt, 2},          // Up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // A fresh node for each case, so a style saved by one case is not the starting point of the
    // next.
    LoadedNode bench(c.keys, kStartLines);
    ChooseStatusLineStyle(bench.io, bench.state);
    EXPECT_EQ(bench.console.KeysLeft(), 0u);
    EXPECT_EQ(bench.File(), c.line ? SavedWith(kPersonality, *c.line) : Bytes(kStartLines));
    std::string expected;
    // Each refusal prints its message and then the whole screen again: "xq" gives screen, message,
    // screen.
    for (int i = 0; i < c.refusals; ++i) expected += kStyleScreen + kRefused;
    EXPECT_EQ(bench.console.Transcript(), expected + kStyleScreen);
    // Parentheses choose the count-and-value constructor: four refusals expect four pauses of
    // 3000, and none expects an empty list.
    EXPECT_EQ(bench.console.Pauses(), std::vector<int>(static_cast<std::size_t>(c.refusals), 3000));
  }
}

const std::string kTimeoutScreen =
    "\n\n\n"
    "This is where you enter the inactivity time in seconds.\n"
    "If this amount of time passes with the user not hitting any\n"
    "keys, they will be logged off Tarnwicke and sent back to the\n"
    "BBS. If you want to disable this feature, enter a zero.\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
    "Just hit [ENTER] to leave things the way they are.\n\n"
    "Enter 0 for no timeout.\n\n"
    "Inactivity Timeout in seconds: ";

// The entry is kept as text, not turned into a number, so "abc" and "5-" are stored. Trailing
// blanks are dropped and leading ones stay. Three blanks still count as an entry and leave the
// bare keyword, while return alone changes nothing.
TEST(EditInactivityTimeout, StoresTheEntryAsTyped) {
  struct Case {
    const char* keys;
    std::optional<std::string> line;  // none: the file is not rewritten
  } cases[] = {
      {"0\r", "InactivityTimeout 0"},
      {"999\r", "InactivityTimeout 999"},
      {"1234\r", "InactivityTimeout 123"},  // a fourth digit cannot be typed
      {"5-\r", "InactivityTimeout 5-"},
      {"abc\r", "InactivityTimeout abc"},
      {" 30\r", "InactivityTimeout  30"},
      {"60 \r", "InactivityTimeout 60"},
      {"   \r", "InactivityTimeout"},
      {"\r", std::nullopt},
      {"-5\r", std::nullopt},
      {"-\r", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LoadedNode bench(c.keys, kStartLines);
    EditInactivityTimeout(bench.io, bench.state);
    EXPECT_EQ(bench.console.KeysLeft(), 0u);
    EXPECT_EQ(bench.File(), c.line ? SavedWith(kInactivityTimeout, *c.line) : Bytes(kStartLines));
    // Only a minus in first place is refused: "-" alone pauses once for 5000, but "5-" is saved
    // without a pause.
    const bool negative = c.keys[0] == '-';
    EXPECT_EQ(bench.console.Pauses(), negative ? std::vector<int>{5000} : std::vector<int>{});
  }
}

TEST(EditInactivityTimeout, PrintsItsScreenAndRefusesNegativeNumbers) {
  LoadedNode bench("-7\r", kStartLines);
  EditInactivityTimeout(bench.io, bench.state);
  const std::string& out = bench.console.Transcript();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // underscores show a field three characters wide, and the backspaces return the cursor to its
  // first place.
  EXPECT_EQ(out.rfind(kTimeoutScreen + "___\b\b\b", 0), 0u);
  const std::string message = "\n\nNo NEGATIVE numbers, PLEASE.\n\n";
  // Must stop the test here: with a shorter transcript the unsigned subtraction below would wrap
  // around and substr would throw.
  ASSERT_GE(out.size(), message.size());
  EXPECT_EQ(out.substr(out.size() - message.size()), message);
}

}  // namespace
}  // namespace juxo::test
