// The communications screens, against a node file in a game directory in
// memory.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "node/setting_screens.h"
#include "node_fixture.h"

namespace juxo::test {
namespace {

using Lines = NodeLines;
using Changes = LineChanges;

// The base node. Choosing the fossil driver from it must give 3F8 and IRQ 4 commented out, values
// that differ from the ones kFossil holds.
const Lines kInternal = HandMadeNode();
// The same node with the port lines and NoFossil commented out. It holds 2F8 and IRQ 3, so a test
// that starts here can tell a kept value from a newly written one.
const Lines kFossil =
    With(kInternal,
         {{kPortAddress, ";PortAddress 2F8"}, {kPortIRQ, ";PortIRQ 3"}, {kNoFossil, ";NoFossil"}});

// The pauses expected from a run with that many refused keys. Zero gives an empty list, so a case
// without refusals also checks that nothing paused.
std::vector<int> Repeat(std::size_t times, int pause) {
  return std::vector<int>(times, pause);
}

// Defined ahead of the screens because they append it while they are being initialized, and
// globals of one source file are initialized from top to bottom.
const std::string kPrompt = "  Enter Selection or (Q) to Quit to Node Setup Menu";

// The letters skip K and M, which makes those two keys useful as refused ones in the table below.
// L and N are choices of their own: L stores the number 0, N comments the line out.
const std::string kSpeedScreen =
    "\n\n\n"
    "Here you can select the speed of a locked com port. If your\n"
    "com port is not locked, choose (N). If it is locked, choose\n"
    "the speed that matches the locked speed of this node's\n"
    "com port. If you are using a fossil driver, make sure that it\n"
    "matches the speed you select here.\n\n"
    "\n  (A) :        300"
    "\n  (B) :        600"
    "\n  (C) :       1200"
    "\n  (D) :       2400"
    "\n  (E) :       4800"
    "\n  (F) :       9600"
    "\n  (G) :      19200"
    "\n  (H) :      38400"
    "\n  (I) :      57600"
    "\n  (J) :     115200"
    "\n  (L) : Local Mode"
    "\n  (N) : Not Locked\n"
    "\n  (Q) - Quit Back to Main\n\n" +
    kPrompt;

// A refused key brings the message, a pause and the whole screen again; an accepted key or Q ends
// the call. In "KMOPkmop1 \rA" the eleven keys before A are refused, then A stores 300.
TEST(ChooseLockedBPS, EveryKeyOfTheTable) {
  struct Case {
    // Keys with a NUL need the explicit length, as a string built from a plain literal would stop
    // at the NUL. An extended key arrives as two keys: for Up the NUL is refused and the H that
    // follows is taken as 38400.
    std::string keys;
    const char* line;  // null: the file is not rewritten
    std::size_t refusals;
  } cases[] = {
      {"A", "LockedBPS 300", 0},
      {"b", "LockedBPS 600", 0},
      {"C", "LockedBPS 1200", 0},
      {"d", "LockedBPS 2400", 0},
      {"E", "LockedBPS 4800", 0},
      {"f", "LockedBPS 9600", 0},
      {"G", "LockedBPS 19200", 0},
      {"h", "LockedBPS 38400", 0},
      {"I", "LockedBPS 57600", 0},
      {"j", "LockedBPS 115200", 0},
      {"L", "LockedBPS 0", 0},
      {"l", "LockedBPS 0", 0},
      {"N", ";LockedBPS Not Locked", 0},
      {"n", ";LockedBPS Not Locked", 0},
      {"Q", nullptr, 0},
      {"q", nullptr, 0},
      {"KMOPkmop1 \rA", "LockedBPS 300", 11},
      {std::string("\0H", 2), "LockedBPS 38400", 1},  // Up
      {std::string("\0Q", 2), nullptr, 1},            // PgDn
      {std::string("\0\x3b", 2) + "q", nullptr, 2},   // F1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LoadedNode bench(c.keys);
    ChooseLockedBPS(bench.io, bench.state);
    // The deciding key is the last one of each case, so a key left over means that the screen
    // returned too early.
    EXPECT_EQ(bench.console.KeysLeft(), 0u);
    // A null line expects the starting bytes untouched, while a given line expects a save in which
    // LockedBPS alone differs.
    EXPECT_EQ(bench.File(), c.line ? Saved(kInternal, {{kLockedBPS, c.line}}) : Bytes(kInternal));
    std::string expected;
    for (std::size_t i = 0; i < c.refusals; ++i)
      expected += kSpeedScreen + "\n\nEnter from the selections listed above\n\n";
    // The whole transcript is compared, so an echoed key or an extra redraw fails the case too.
    EXPECT_EQ(bench.console.Transcript(), expected + kSpeedScreen);
    EXPECT_EQ(bench.console.Pauses(), Repeat(c.refusals, 3000));
  }
}

// It offers 1, 2 and Q but no N, so the N that the port screen accepts is refused here.
const std::string kDriverScreen =
    "\n\n\n"
    "This is where you set this node up to use either a fossil\n"
    "driver or Tarnwicke's internal com routines. If you have a\n"
    "fossil driver loaded on this node, you will probably want\n"
    "to select \"Fossil Driver\". If you don't have a fossil driver\n"
    "loaded on this node, select, \"Internal Com Routines\".\n"
    "\n\n\n\n\n\n"
    "  (1) - Fossil Driver\n"
    "  (2) - Internal Com Routines\n\n"
    "  (Q) - Quit Back to Main\n\n\n\n" +
    kPrompt;

const std::string kPortScreen =
    "\n\n\n"
    "Now you should select the com port that the modem is on\n"
    "for this node of Tarnwicke. If you are using \"Standard\"\n"
    "com port settings, just select the com port that matches\n"
    "the one your using. If you have your modem/port set to a\n"
    "nonstandard address or irq, select (N)onstandard and enter\n"
    "the port address and irq values.\n"
    "\n\n\n\n"
    "  (1) - Standard Com1, Port: 3F8, IRQ 4\n"
    "  (2) - Standard Com2, Port: 2F8, IRQ 3\n"
    "  (3) - Standard Com3, Port: 3E8, IRQ 4\n"
    "  (4) - Standard Com4, Port: 2E8, IRQ 3\n\n"
    "  (N) - Non-standard Com Port\n\n"
    "  (Q) - Quit Back to Main\n\n\n" +
    kPrompt;

// Shared by the driver and port screens. The speed screen puts more line ends around the same
// sentence and therefore spells out its own text.
const std::string kRefused = "\nEnter from the selections listed above\n";

// Key 1 comments out both port lines and NoFossil. Key 2 makes NoFossil active and goes on to the
// port screen; with "2Q" that one change is still saved and the port lines stay commented out, so
// quitting the second screen does not undo the first choice.
TEST(ChooseComDriver, EveryKeyOfTheTable) {
  struct Case {
    const char* name;
    std::string keys;
    // A reference is enough, as it binds to kInternal or kFossil, which outlive the table.
    const Lines& start;
    // An empty Changes is not the same as none: it expects a save that replaces no line, as when
    // fossil is chosen twice.
    std::optional<Changes> changes;  // none: the file is not rewritten
    std::string transcript;
    std::vector<int> pauses;
  } cases[] = {
      {"fossil keeps the port commented out",
       "1",
       kInternal,
       Changes{
           {kPortAddress, ";PortAddress 3F8"}, {kPortIRQ, ";PortIRQ 4"}, {kNoFossil, ";NoFossil"}},
       kDriverScreen,
       {}},
      {"fossil twice gives the same lines", "1", kFossil, Changes{}, kDriverScreen, {}},
      {"internal, then Q on the port screen",
       "2Q",
       kFossil,
       Changes{{kNoFossil, "NoFossil"}},
       kDriverScreen + kPortScreen,
       {}},
      {"internal, then a standard port",
       "23",
       kFossil,
       Changes{{kPortAddress, "PortAddress 3E8"}, {kPortIRQ, "PortIRQ 4"}, {kNoFossil, "NoFossil"}},
       kDriverScreen + kPortScreen,
       {}},
      {"Q", "Q", kInternal, std::nullopt, kDriverScreen, {}},
      {"q", "q", kFossil, std::nullopt, kDriverScreen, {}},
      {"keys not offered",
       "3N q",
       kInternal,
       std::nullopt,
       (kDriverScreen + kRefused) + (kDriverScreen + kRefused) + (kDriverScreen + kRefused) +
           kDriverScreen,
       {2000, 2000, 2000}},
      // An extended key is two keys: Alt-N's scan code is the code of 1.
      {"Alt-N",
       std::string("\0\x31", 2),
       kInternal,
       Changes{
           {kPortAddress, ";PortAddress 3F8"}, {kPortIRQ, ";PortIRQ 4"}, {kNoFossil, ";NoFossil"}},
       kDriverScreen + kRefused + kDriverScreen,
       {2000}},
      {"PgDn",
       std::string("\0Q", 2),
       kInternal,
       std::nullopt,
       kDriverScreen + kRefused + kDriverScreen,
       {2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedNode bench(c.keys, c.start);
    ChooseComDriver(bench.io, bench.state);
    EXPECT_EQ(bench.console.KeysLeft(), 0u);
    EXPECT_EQ(bench.File(), c.changes ? Saved(c.start, *c.changes) : Bytes(c.start));
    EXPECT_EQ(bench.console.Transcript(), c.transcript);
    EXPECT_EQ(bench.console.Pauses(), c.pauses);
  }
}

// Commenting a line out must keep its value exactly. With "PortAddress  2F8" one blank separates
// keyword and value, so the value is " 2F8" and the new line has both blanks again. A bare keyword
// gets its semicolon but no trailing blank.
TEST(ChooseComDriver, FossilKeepsWhatTheFileHolds) {
  // ";PortAddress " has 13 characters and ";PortIRQ " has 9, so 38 and 42 more bring both lines to
  // exactly 51, the longest that the fossil choice accepts.
  const std::string address38(38, 'a');
  const std::string irq42(42, '9');
  struct Case {
    const char* name;
    Changes start;
    Changes saved;
  } cases[] = {
      {"bare keywords",
       {{kPortAddress, "PortAddress"}, {kPortIRQ, "PortIRQ"}},
       {{kPortAddress, ";PortAddress"}, {kPortIRQ, ";PortIRQ"}, {kNoFossil, ";NoFossil"}}},
      {"only the first blank goes",
       {{kPortAddress, "PortAddress  2F8"}, {kPortIRQ, "PortIRQ 1 0"}},
       {{kPortAddress, ";PortAddress  2F8"}, {kPortIRQ, ";PortIRQ 1 0"}, {kNoFossil, ";NoFossil"}}},
      // Lines of 51 characters, the longest that a load gives back whole.
      {"longest values",
       {{kPortAddress, ";PortAddress " + address38}, {kPortIRQ, "PortIRQ " + irq42}},
       {{kPortAddress, ";PortAddress " + address38},
        {kPortIRQ, ";PortIRQ " + irq42},
        {kNoFossil, ";NoFossil"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lines start = With(kInternal, c.start);
    LoadedNode bench("1", start);
    ChooseComDriver(bench.io, bench.state);
    // The expectation builds on the altered start, so the lines that are not listed must come
    // through unchanged.
    EXPECT_EQ(bench.File(), Saved(start, c.saved));
    EXPECT_TRUE(bench.console.Pauses().empty());
  }
}

// The change is all or nothing: one line that would be too long also keeps the other port line and
// NoFossil as they were.
TEST(ChooseComDriver, FossilRefusedWhenACommentedLineWouldBeTooLong) {
  const std::string refusal =
      "\n\nThe port address or IRQ number in this node's file is too long.\n"
      "No change was made. Choose (2) and a com port, then (1) again.\n\n";
  // Both lines have 51 characters as they stand, 12 and 39 or 8 and 43. The added semicolon is
  // what takes them to 52.
  const Changes starts[] = {
      {{kPortAddress, "PortAddress " + std::string(39, 'a')}},  // ";PortAddress " and 39: 52
      {{kPortIRQ, "PortIRQ " + std::string(43, '9')}},          // ";PortIRQ " and 43: 52
  };
  for (const Changes& changes : starts) {
    const Lines start = With(kInternal, changes);
    LoadedNode bench("1", start);
    ChooseComDriver(bench.io, bench.state);
    EXPECT_EQ(bench.File(), Bytes(start));
    // The driver screen does not follow the refusal, so the call ends here instead of asking
    // again.
    EXPECT_EQ(bench.console.Transcript(), kDriverScreen + refusal);
    EXPECT_EQ(bench.console.Pauses(), std::vector<int>{6000});
  }
}

// Starting from kFossil shows that choosing a port also removes the semicolons: key 2 stores the
// values already there, 2F8 and 3, as active lines. NoFossil is not listed in any case and must
// stay commented out.
TEST(ChooseComPort, EveryKeyOfTheTable) {
  struct Case {
    std::string keys;
    std::optional<Changes> changes;  // none: the file is not rewritten
    // In "5A0 \r4" the five keys before 4 are refused, the blank and Enter among them.
    std::size_t refusals;
  } cases[] = {
      {"1", Changes{{kPortAddress, "PortAddress 3F8"}, {kPortIRQ, "PortIRQ 4"}}, 0},
      {"2", Changes{{kPortAddress, "PortAddress 2F8"}, {kPortIRQ, "PortIRQ 3"}}, 0},
      {"3", Changes{{kPortAddress, "PortAddress 3E8"}, {kPortIRQ, "PortIRQ 4"}}, 0},
      {"4", Changes{{kPortAddress, "PortAddress 2E8"}, {kPortIRQ, "PortIRQ 3"}}, 0},
      {"N2F8\r3\r", Changes{{kPortAddress, "PortAddress 2F8"}, {kPortIRQ, "PortIRQ 3"}}, 0},
      {"n\r\r", Changes{}, 0},  // nothing typed: rewritten all the same
      {"Q", std::nullopt, 0},
      {"q", std::nullopt, 0},
      {"5A0 \r4", Changes{{kPortAddress, "PortAddress 2E8"}, {kPortIRQ, "PortIRQ 3"}}, 5},
      {std::string("\0Q", 2), std::nullopt, 1},  // PgDn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LoadedNode bench(c.keys, kFossil);
    ChooseComPort(bench.io, bench.state);
    EXPECT_EQ(bench.console.KeysLeft(), 0u);
    EXPECT_EQ(bench.File(), c.changes ? Saved(kFossil, *c.changes) : Bytes(kFossil));
    std::string expected;
    for (std::size_t i = 0; i < c.refusals; ++i) expected += kPortScreen + kRefused;
    // rfind with position 0 tests for a prefix. More cannot be compared here, because N goes on to
    // print its questions after the port screen.
    EXPECT_EQ(bench.console.Transcript().rfind(expected + kPortScreen, 0), 0u);
    EXPECT_EQ(bench.console.Pauses(), Repeat(c.refusals, 2000));
  }
}

const std::string kAddressQuestion =
    "\n\n\nJust hit [ENTER] to leave things the way they are.\n\n"
    "(Format: 3F8)\n"
    "Enter Port Address: ";
const std::string kIrqQuestion = "\n\n\nEnter IRQ Number [0-15]: ";
const std::string kOutOfRange =
    "\nYour Number is out of range\n"
    "No change was made to the IRQ number.\n";

// The address is not checked at all, and the IRQ is refused when it reads as a number outside 0 to
// 15. Text such as "x" or "07" is stored as it stands, and blanks alone leave the bare keyword.
// Enter on an empty field keeps that line, still commented out: "2F8\r\r" activates PortAddress
// but not PortIRQ.
TEST(EditNonStandardPort, StoresTheTextAsTyped) {
  struct Case {
    const char* keys;
    Changes changes;  // empty: the file is not rewritten
    // A refused IRQ does not undo the address: "300\r16\r" saves 300 and leaves PortIRQ alone.
    bool refused;
  } cases[] = {
      {"2e8\r5\r", {{kPortAddress, "PortAddress 2e8"}, {kPortIRQ, "PortIRQ 5"}}, false},
      // The field takes 3 characters.
      {"3F8X\r4\r", {{kPortAddress, "PortAddress 3F8"}, {kPortIRQ, "PortIRQ 4"}}, false},
      {"\r07\r", {{kPortIRQ, "PortIRQ 07"}}, false},
      {"\r0\r", {{kPortIRQ, "PortIRQ 0"}}, false},
      {"\r15\r", {{kPortIRQ, "PortIRQ 15"}}, false},
      {"\rx\r", {{kPortIRQ, "PortIRQ x"}}, false},
      {"\r 9\r", {{kPortIRQ, "PortIRQ  9"}}, false},
      {"\r+9\r", {{kPortIRQ, "PortIRQ +9"}}, false},
      {"\r1X5\r", {{kPortIRQ, "PortIRQ 1X"}}, false},  // 2 characters
      {"  \r  \r", {{kPortAddress, "PortAddress"}, {kPortIRQ, "PortIRQ"}}, false},
      {"2F8\r\r", {{kPortAddress, "PortAddress 2F8"}}, false},
      {"\r\r", {}, false},
      {"\r16\r", {}, true},
      {"\r99\r", {}, true},
      {"\r-1\r", {}, true},
      {"300\r16\r", {{kPortAddress, "PortAddress 300"}}, true},  // the new address stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LoadedNode bench(c.keys, kFossil);
    EditNonStandardPort(bench.io, bench.state);
    EXPECT_EQ(bench.console.KeysLeft(), 0u);
    // With both fields left empty this editor does not write the file, unlike the N choice of
    // ChooseComPort, which saves in any case.
    EXPECT_EQ(bench.File(), c.changes.empty() ? Bytes(kFossil) : Saved(kFossil, c.changes));
    const std::string& out = bench.console.Transcript();
    // The field is drawn as one underscore for each character it takes, then the same number of
    // backspaces returns the cursor to its start.
    EXPECT_EQ(out.rfind(kAddressQuestion + "___\b\b\b", 0), 0u);
    // Searched for anywhere, since what was typed for the address may come before it.
    EXPECT_NE(out.find(kIrqQuestion + "__\b\b"), std::string::npos);
    if (c.refused) {
      // The sizes are unsigned. With a shorter transcript the subtraction below would wrap around
      // and substr would throw.
      ASSERT_GE(out.size(), kOutOfRange.size());
      EXPECT_EQ(out.substr(out.size() - kOutOfRange.size()), kOutOfRange);
    }
    EXPECT_EQ(bench.console.Pauses(), c.refused ? std::vector<int>{6000} : std::vector<int>{});
  }
}

}  // namespace
}  // namespace juxo::test
