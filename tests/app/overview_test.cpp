// --list and --check over small game directories in memory.
#include "app/overview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "config/node_config.h"
#include "support/command_output.h"
#include "support/memory_files.h"
#include "support/node_files.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo::test {
namespace {

// Stands for a file to take out of the planted directory. It differs from an empty string, which
// plants a file of no bytes, as in the row "an empty node file".
constexpr std::nullopt_t kRemoved = std::nullopt;

// Node 1's file cut after `count` lines.
std::string FirstLines(std::size_t count) {
  std::vector<std::string> lines = GoodNodeLines(1);
  // The resize only cuts while `count` is at most the number of good lines; a larger count would
  // add empty lines at the end. The rows below pass 12, 1 and 4.
  lines.resize(count);
  return CrLfFile(lines);
}

// `files` is the same object as `dir`, seen through the interface that the commands take, while
// `dir` offers the calls that plant and remove files. The reference is bound to this object's own
// member, so a test builds its Directory in place and does not copy it.
struct Directory {
  MemoryFiles dir;
  Files& files = dir;
};

// There are three answers to keep apart: the node for a name written as the program numbers it, in
// any case of letters; 0 for a name of the same shape whose middle is no such number (leading
// zero, sign, blank, letters, nothing, or above 32767); and no value for a name of another shape.
TEST(NodeOfName, NodeFilesAndOtherNodeFiles) {
  struct Case {
    const char* name;
    std::optional<int> node;
  } cases[] = {
      {"JUXO1.CFG", 1},
      {"juxo12.cfg", 12},
      {"Juxo32767.Cfg", 32767},
      {"JUXO32768.CFG", 0},
      {"JUXO007.CFG", 0},
      {"JUXO0.CFG", 0},
      {"JUXO-1.CFG", 0},
      {"JUXOabc.CFG", 0},
      {"JUXO.CFG", 0},
      {"JUXO 1.CFG", 0},
      {"JUXO99999999999.CFG", 0},
      {"JUXO.KEY", std::nullopt},
      {"JUXO1.CFG.bak", std::nullopt},
      {"XJUXO1.CFG", std::nullopt},
      {"JUXO1.CF", std::nullopt},
      {".JUXO1.CFG.a1b2c3", std::nullopt},
  };
  // The comparison is between optionals, so 0 and no value do not pass for each other.
  for (const Case& c : cases) EXPECT_EQ(NodeOfName(c.name), c.node) << c.name;
}

// The whole output is compared, so the labels, their padding, the blank lines between the blocks
// and the absence of any mark in the headings all count. The first two lines of JUXO.KEY do not
// appear in it.
TEST(ListCommand, ShowsTheGlobalSettingsAndEveryNodeAsTheMenusDo) {
  Directory d;
  d.dir.Put("JUXO.KEY", "Lantern Caf\x82 BBS\r\nTW-1\r\n7\r\n1\r\n");
  // The map replaces lines of a good node file by their number, counted from 1. Byte 0x82 is an e
  // with an acute accent in the DOS code page 437, and must come out as U+00E9 in UTF-8. The speed
  // line shows its value even though a semicolon stands before the keyword.
  d.dir.Put("JUXO1.CFG", Node(1, {{2, "SystemName The Lantern Caf\x82"},
                                  {6, "InactivityTimeout 0"},
                                  {7, ";LockedBPS Not Locked"}}));
  d.dir.Put("JUXO2.CFG", Node(2, {{8, ";PortAddress 2F8"}, {9, ";PortIRQ 3"}, {10, ";NoFossil"}}));
  const CommandResult result = ListOutput(d.files, Charset::kUtf8);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Global settings  JUXO.KEY\n"
            "  Plays per day     : 7\n"
            "  Multinode support : ON\n"
            "\n"
            "Node 1  JUXO1.CFG\n"
            "  BBS Name          : The Lantern Caf\u00e9\n"
            "  Path to Drop File : C:\\BBS\\DOOR.SYS\n"
            "  Path to Tarnwicke : C:\\DOORS\\TARN\n"
            "  Locked Port Speed : Not Locked\n"
            "  Fossil/Internal   : INTERNAL: 3F8,4\n"
            "  Status Line Style : Standard\n"
            "  InactivityTimeout : 0\n"
            "\n"
            "Node 2  JUXO2.CFG\n"
            "  BBS Name          : Board 2\n"
            "  Path to Drop File : C:\\BBS\\DOOR.SYS\n"
            "  Path to Tarnwicke : C:\\DOORS\\TARN\n"
            "  Locked Port Speed : 38400\n"
            "  Fossil/Internal   : FOSSIL\n"
            "  Status Line Style : Standard\n"
            "  InactivityTimeout : 300\n");
}

TEST(ListCommand, MarksWhatTheMenusWouldNotShowPlainly) {
  Directory d;
  // No JUXO.KEY; node 2 missing, so 3 comes after a gap; two spellings of
  // node 1; a directory in place of node 3's file; other node files.
  d.dir.Put("JUXO1.CFG", Node(1));
  // The second spelling carries a name of its own, so that a listing that read the wrong file
  // would show "Not Used" further down.
  d.dir.Put("juxo1.cfg", Node(1, {{2, "SystemName Not Used"}}));
  d.dir.PutUnreadable("JUXO3.CFG");
  d.dir.Put("JUXO007.CFG", Node(7));
  // The hex escape ends at the bracket, which is no hex digit, so the name holds the single byte
  // 0x1B followed by "[2J". The listing must show that byte as a question mark, because file names
  // are as little under the program's control as file contents.
  d.dir.Put("JUXO\x1b[2J.CFG", "");
  d.dir.Put("NOTES.TXT", "not ours");
  const CommandResult result = ListOutput(d.files, Charset::kEightBit);
  // Listing reports what it finds and judges nothing: a missing JUXO.KEY, an unreadable node file
  // and a gap all leave the status at 0.
  EXPECT_EQ(result.status, 0);
  const std::string& out = result.out;
  // Takes the first block with the blank line that ends it. Were there no blank line, npos + 2
  // would wrap round to 1, and the one character left would fail the comparison instead of
  // throwing.
  EXPECT_EQ(out.substr(0, out.find("\n\n") + 2),
            "Global settings  JUXO.KEY  (missing: the defaults)\n"
            "  Plays per day     : 5\n"
            "  Multinode support : OFF\n\n");
  EXPECT_NE(
      out.find("Node 1  JUXO1.CFG  (also juxo1.cfg, not used)\n  BBS Name          : Board 1\n"),
      std::string::npos);
  EXPECT_EQ(out.find("Not Used"), std::string::npos);
  // An unreadable file still gets its heading, with both marks inside one pair of parentheses, but
  // no value lines: the blank line follows at once.
  EXPECT_NE(out.find("\nNode 3  JUXO3.CFG  (after a gap; unreadable)\n\n"), std::string::npos);
  EXPECT_NE(out.find("\nOther node files (no node's file: the game does not read them)\n"
                     "  JUXO?[2J.CFG\n"  // Esc sorts before the digits
                     "  JUXO007.CFG\n"),
            std::string::npos)
      << out;
  // A name without the shape of a node file is left out altogether, not put among the other node
  // files.
  EXPECT_EQ(out.find("NOTES"), std::string::npos);
  EXPECT_NE(out.find("After a gap: [ from node 1 wraps to node 1 and never reaches these nodes"),
            std::string::npos);
}

// JUXO<node>.CFG with the letters that `lower` has bits for (the first
// letter the highest of seven) in small letters.
std::string SpellingOf(int node, unsigned lower) {
  std::string name = "JUXO" + std::to_string(node) + ".CFG";
  // The seven letters J, U, X, O, C, F, G take the bits 64, 32, 16, 8, 4, 2, 1. For node 1,
  // `lower` = 5 (4 + 1) gives JUXO1.cFg.
  int bit = 7;
  for (char& c : name) {
    // The tests for a letter come first, so that `--bit` runs for letters only. If the digits or
    // the dot used up a bit too, the letters after them would get the wrong one, and the shift
    // count would fall below zero.
    if (c >= 'A' && c <= 'Z' && (lower >> --bit & 1u) != 0) c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// Of every node file, each spelling stands in the heading: the one that the
// spelling rule picks, whose lines are shown, then the others in byte order;
// the nodes in order, after a gap from the first missing one. The names are
// kept in a few bits each, so every case of every letter counts, for nodes
// of one to five digits.
TEST(ListCommand, EverySpellingOfEveryNodeFileStandsAsTheRuleFindsIt) {
  struct Case {
    const char* title;
    std::map<int, std::vector<unsigned>> spellings;  // by node
  } cases[] = {
      {"upper case", {{1, {0}}}},
      {"lower case, as DOS emulators make them", {{1, {127}}, {2, {127}}}},
      {"both", {{1, {0, 127}}}},
      {"neither exact: the least in byte order", {{3, {0b0111111, 0b1000000, 0b0000001}}}},
      {"the letters one at a time", {{12, {1, 2, 4, 8, 16, 32, 64}}}},
      {"every case of a five-digit node", {{32767, {}}}},
      {"gaps and many digits", {{1, {5}}, {2, {0, 3}}, {10, {127}}, {999, {64}}, {32766, {0}}}},
  };
  // Index 5 is the row "every case of a five-digit node", which stands empty in the table and gets
  // all 128 spellings here. A row put in above it shifts the index.
  for (unsigned lower = 0; lower < 128; ++lower) cases[5].spellings[32767].push_back(lower);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Directory d;
    d.dir.Put("JUXO.KEY", "B\r\nS\r\n5\r\n1\r\n");
    for (const auto& [node, spellings] : c.spellings) {
      for (const unsigned lower : spellings) {
        const std::string name = SpellingOf(node, lower);
        // Each file gives its own name as the SystemName, so the BBS Name line of the listing
        // tells which of the spellings was read.
        d.dir.Put(name, Node(node, {{2, "SystemName " + name}}));
      }
    }
    const std::string out = ListOutput(d.files, Charset::kEightBit).out;
    // Counts the nodes that follow one another from node 1. With nodes 1, 2, 10, 999 and 32766 it
    // is 2, so the last three are after a gap; with node 3 alone it is 0, and node 3 is after a
    // gap too.
    int consecutive = 0;
    while (c.spellings.contains(consecutive + 1)) ++consecutive;
    // The search for each heading starts where the one before ended. The map runs through the
    // nodes in ascending order, so a heading out of order is not found.
    std::size_t at = 0;
    for (const auto& [node, spellings] : c.spellings) {
      std::vector<std::string> names;
      for (const unsigned lower : spellings) names.push_back(SpellingOf(node, lower));
      // Byte order puts capitals before small letters: of Juxo3.cfg, jUXO3.CFG and JUXO3.CFg, the
      // last comes first and is the one used, since JUXO3.CFG itself is not there.
      std::sort(names.begin(), names.end());
      // The expected name comes from the shared spelling rule itself. This test therefore shows
      // that the listing follows the rule, not that the rule is right.
      const std::string used = SpellingAmong(names, "JUXO" + std::to_string(node) + ".CFG").value();
      std::vector<std::string> marks;
      // The gap mark has to go in before the other spellings, because the heading names the marks
      // in this order.
      if (node > consecutive) marks.push_back("after a gap");
      for (const std::string& name : names) {
        if (name != used) marks.push_back("also " + name + ", not used");
      }
      std::string heading = "\nNode " + std::to_string(node) + "  " + used;
      // The first mark opens the parenthesis, later ones follow a semicolon, and the last closes
      // it. Without marks nothing is added, so a lone juxo10.cfg after a gap gives "Node 10
      // juxo10.cfg  (after a gap)".
      for (std::size_t i = 0; i < marks.size(); ++i) {
        heading += (i == 0 ? "  (" : "; ") + marks[i] + (i + 1 == marks.size() ? ")" : "");
      }
      heading += "\n  BBS Name          : " + used + "\n";
      const std::size_t found = out.find(heading, at);
      EXPECT_NE(found, std::string::npos) << heading << "in\n" << out;
      // After a miss the position stays put, so the headings that follow are still looked for and
      // reported on their own.
      if (found != std::string::npos) at = found + heading.size();
    }
  }
}

// Hostile values reach the output only in the safe display.
TEST(ListCommand, NoControlByteFromAFilePasses) {
  // The literal is split after \x9b and \x0c because a hex escape takes in every hex digit that
  // follows: the 2 of "2J" and the e of "end" would otherwise become part of the byte.
  std::string hostile =
      "SystemName \x1b]0;owned\x07\x9b"
      "2J\x08\x7f\x0c"
      "end";
  for (Charset charset : {Charset::kUtf8, Charset::kEightBit}) {
    Directory d;
    d.dir.Put("JUXO.KEY", kGoodKey);
    d.dir.Put("JUXO1.CFG",
              Node(1, {{2, hostile}, {3, std::string("BBSDir C:\\\x1b[5m\\DOOR.SYS")}}));
    const std::string out = ListOutput(d.files, charset).out;
    for (char c : out) {
      // Plain char may be signed, and bytes from 128 up would then be negative and fail the
      // comparison with 32.
      auto code = static_cast<unsigned char>(c);
      EXPECT_TRUE(code == '\n' || (code >= 32 && code != 127)) << "byte " << int{code};
      // In an eight-bit set, bytes 128 to 159 can act as terminal controls, 0x9B among them. In
      // UTF-8 the same values are ordinary continuation bytes: U+2190 is E2 86 90. The test would
      // be wrong there.
      if (charset == Charset::kEightBit) {
        EXPECT_FALSE(code >= 128 && code < 160) << "byte " << int{code};
      }
    }
    // In UTF-8 each control byte shows as its code page 437 picture, such as the left arrow for
    // 0x1B, and 0x9B as the cent sign. In eight-bit output each of the six becomes one question
    // mark, so the text keeps its length.
    const char* shown = charset == Charset::kUtf8
                            ? "\u2190]0;owned\u2022\u00a22J\u25d8\u2302\u2640end"
                            : "?]0;owned??2J???end";
    EXPECT_NE(out.find(std::string("  BBS Name          : ") + shown + "\n"), std::string::npos)
        << out;
  }
}

TEST(CheckCommand, AGoodDirectoryHasNoFindings) {
  Directory d;
  d.dir.Put("JUXO.KEY", kGoodKey);
  d.dir.Put("JUXO1.CFG", Node(1));
  // Node 2 is unusual on every line it changes, yet valid: a drop file, a style and a hexadecimal
  // port address in small letters, two blanks before the timeout, a locked speed of 0, and an IRQ
  // with a leading zero.
  d.dir.Put("JUXO2.CFG", Node(2, {{3, "BBSDir d:\\node2\\dorinfo1.def"},
                                  {5, "Personality wildcat"},
                                  {6, "InactivityTimeout  45"},
                                  {7, "LockedBPS 0"},
                                  {8, "PortAddress 2e8"},
                                  {9, "PortIRQ 07"}}));
  const CommandResult result = CheckOutput(d.files, Charset::kEightBit);
  EXPECT_EQ(result.out, "No problems found.\n");
  EXPECT_EQ(result.status, 0);
}

// Each case plants one thing in a good directory (JUXO.KEY with multinode
// ON, JUXO1.CFG on the first standard port) and names what the check finds.
TEST(CheckCommand, EachFindingWithItsClassAndExitStatus) {
  // "SystemName " is 11 characters, and 41 more make 52, the shortest length that is reported. The
  // row before it cuts the same text to 51, which must pass.
  const std::string long_name = "SystemName " + std::string(41, 'x');  // 52 characters
  struct Case {
    const char* title;
    std::map<std::string, std::optional<std::string>> files;  // added, replaced or removed
    // The number of findings must match exactly, so an empty list means that nothing at all may be
    // found.
    std::vector<std::string> found;  // each a prefix of one finding, in order
    // A single problem makes the status 1; notes alone leave it at 0.
    int status;
  } cases[] = {
      {"multinode off with two node files",
       {{"JUXO.KEY", "a\r\nb\r\n5\r\n0\r\n"}, {"JUXO2.CFG", Node(2)}},
       {"problem: JUXO.KEY line 4 multinode: multinode support is OFF, but there are 2 node "
        "files; press M in the main menu"},
       1},
      {"multinode off with one node file", {{"JUXO.KEY", "a\r\nb\r\n5\r\n0\r\n"}}, {}, 0},
      {"missing JUXO.KEY and two node files",
       {{"JUXO.KEY", kRemoved}, {"JUXO2.CFG", Node(2)}},
       {"note: JUXO.KEY: there is no JUXO.KEY, so the program uses 5 plays per day and "
        "multinode support OFF",
        "problem: JUXO.KEY: multinode support is OFF, but there are 2 node files"},
       1},
      {"missing JUXO.KEY", {{"JUXO.KEY", kRemoved}}, {"note: JUXO.KEY: there is no JUXO.KEY"}, 0},
      {"plays per day not a number",
       {{"JUXO.KEY", "a\r\nb\r\n5 times\r\n1\r\n"}},
       {"problem: JUXO.KEY line 3 plays per day: the plays-per-day value 5 times is not a "
        "number; press N in the main menu"},
       1},
      {"plays per day empty",
       {{"JUXO.KEY", "a\r\nb\r\n"}},
       {"problem: JUXO.KEY line 3 plays per day: the plays-per-day value is empty"},
       1},
      {"plays per day after blanks", {{"JUXO.KEY", "a\r\nb\r\n  12\r\n1\r\n"}}, {}, 0},
      {"a line of 51 characters", {{"JUXO1.CFG", Node(1, {{2, long_name.substr(0, 51)}})}}, {}, 0},
      {"a line of 52 characters",
       {{"JUXO1.CFG", Node(1, {{2, long_name}})}},
       {"problem: JUXO1.CFG line 2 SystemName: the line has 52 characters; the DOS utility read "
        "node file lines in pieces of 52 bytes"},
       1},
      {"trailing blanks count for the DOS utility",
       {{"JUXO1.CFG", Node(1, {{4, "DoorDir C:\\TW" + std::string(50, ' ')}})}},
       {"problem: JUXO1.CFG line 4 DoorDir: the line has 63 characters"},
       1},
      {"a long line with no keyword of ours",
       {{"JUXO1.CFG", Node(1, {{12, "Reserved11 " + std::string(60, 'y')}})}},
       {"problem: JUXO1.CFG line 12 Reserved11: the line has 71 characters"},
       1},
      {"drop file not one of the six",
       {{"JUXO1.CFG", Node(1, {{3, "BBSDir C:\\BBS\\DOOR.SY"}})}},
       {"problem: JUXO1.CFG line 3 BBSDir: the drop file DOOR.SY is not one of the six names; "
        "on node 1, choose (3) in the node setup menu and pick the type again, or run juxocfg "
        "--set 1 'BBSDir=DIRECTORY\\DOOR.SYS'."},
       1},
      {"no drop file at all",
       {{"JUXO1.CFG", Node(1, {{3, "BBSDir"}})}},
       {"problem: JUXO1.CFG line 3 BBSDir: the drop file path names no drop file"},
       1},
      {"empty game directory",
       {{"JUXO1.CFG", Node(1, {{4, "DoorDir"}})}},
       {"problem: JUXO1.CFG line 4 DoorDir: the game's directory is empty; on node 1, choose (4)"},
       1},
      {"status line style not one of the four",
       {{"JUXO1.CFG", Node(1, {{5, "Personality Fancy"}})}},
       {"problem: JUXO1.CFG line 5 Personality: the status line style Fancy is not one of "
        "Standard, PCBoard, RemoteAccess and Wildcat; on node 1, choose (7)"},
       1},
      {"timeout not a number",
       {{"JUXO1.CFG", Node(1, {{6, "InactivityTimeout 5-"}})}},
       {"problem: JUXO1.CFG line 6 InactivityTimeout: the inactivity timeout 5- is not a number "
        "of seconds; on node 1, choose (8)"},
       1},
      {"timeout empty",
       {{"JUXO1.CFG", Node(1, {{6, "InactivityTimeout"}})}},
       {"problem: JUXO1.CFG line 6 InactivityTimeout: the inactivity timeout  is not a number"},
       1},
      {"a speed that the screen does not write",
       {{"JUXO1.CFG", Node(1, {{7, "LockedBPS 14400"}})}},
       {"problem: JUXO1.CFG line 7 LockedBPS: the line LockedBPS 14400 is not one that the speed "
        "screen writes"},
       1},
      {"a speed in another case",
       {{"JUXO1.CFG", Node(1, {{7, "lockedbps 9600"}})}},
       {"problem: JUXO1.CFG line 7 LockedBPS: the line lockedbps 9600"},
       1},
      {"a port address of five digits",
       {{"JUXO1.CFG", Node(1, {{8, "PortAddress 003F8"}})}},
       {"problem: JUXO1.CFG line 8 PortAddress: the port address 003F8 is not 1 to 4 hexadecimal "
        "digits, and the node uses the internal com routines; on node 1, choose (6)"},
       1},
      {"an IRQ of 16",
       {{"JUXO1.CFG", Node(1, {{9, "PortIRQ 16"}})}},
       {"problem: JUXO1.CFG line 9 PortIRQ: the IRQ 16 is not a number from 0 to 15"},
       1},
      {"an IRQ of letters",
       {{"JUXO1.CFG", Node(1, {{9, "PortIRQ four"}})}},
       {"problem: JUXO1.CFG line 9 PortIRQ: the IRQ four is not a number from 0 to 15"},
       1},
      {"a bad port does not matter with a FOSSIL driver",
       {{"JUXO1.CFG", Node(1, {{8, ";PortAddress COM1"}, {9, ";PortIRQ 99"}, {10, ";NoFossil"}})}},
       {},
       0},
      {"fewer than 17 lines",
       {{"JUXO1.CFG", FirstLines(12)}},
       {"problem: JUXO1.CFG line 13: the file ends after 12 lines, but a node file has 17"},
       1},
      {"one line only",
       {{"JUXO1.CFG", FirstLines(1)}},
       {"problem: JUXO1.CFG line 2 SystemName: the file ends after 1 line, but a node file has "
        "17"},
       1},
      {"fewer lines, ending before the values",
       {{"JUXO1.CFG", FirstLines(4)}},
       {"problem: JUXO1.CFG line 5 Personality: the file ends after 4 lines"},
       1},
      {"an empty node file",
       {{"JUXO1.CFG", ""}},
       {"problem: JUXO1.CFG line 1 header: the file is empty, but a node file has 17"},
       1},
      {"more than 17 lines",
       {{"JUXO1.CFG", Node(1) + "extra\r\n\r\n"}},
       {"problem: JUXO1.CFG line 18: the file has 19 lines, 2 more than the 17 of a node file"},
       1},
      {"two spellings, the exact one used",
       {{"juxo1.cfg", Node(1)}},
       {"problem: JUXO1.CFG: the name stands here in 2 spellings (JUXO1.CFG, juxo1.cfg); this "
        "program uses JUXO1.CFG"},
       1},
      {"two spellings, neither exact",
       {{"juxo2.cfg", Node(2)}, {"Juxo2.cfg", Node(2)}},
       {"problem: Juxo2.cfg: the name stands here in 2 spellings (Juxo2.cfg, juxo2.cfg); this "
        "program uses Juxo2.cfg"},
       1},
      {"two spellings of JUXO.KEY",
       {{"juxo.key", kGoodKey}},
       {"problem: JUXO.KEY: the name stands here in 2 spellings (JUXO.KEY, juxo.key)"},
       1},
      {"a node file over the size limit",
       {{"JUXO2.CFG", std::string(kMaxFileBytes + 1, 'x')}},
       {"problem: JUXO2.CFG: the file cannot be read (it is no readable regular file, or larger "
        "than 1 MiB); the node setup menu shows empty values for it and never saves over it."},
       1},
      {"a gap in the numbering",
       {{"JUXO3.CFG", Node(3)}},
       {"note: JUXO3.CFG: a gap in the node numbering: there is no file for node 2. [ from node "
        "1 wraps to node 1 and never reaches node 3, and ] reaches it only by creating the "
        "missing nodes' files from node 1; to edit it, choose (1) in the node setup menu and "
        "type 3."},
       0},
      {"a wider gap, node 1 missing too",
       {{"JUXO1.CFG", kRemoved}, {"JUXO4.CFG", Node(4)}},
       {"note: JUXO4.CFG: a gap in the node numbering: there is no file for nodes 1 to 3. [ "
        "from node 1 goes to node 0 and never reaches node 4"},
       0},
      {"a header that names another node",
       {{"JUXO1.CFG", Node(1, {{1, NodeHeader(4)}})}},
       {"note: JUXO1.CFG line 1 header: the header names node 4; the game does not read it, and "
        "the next save of node 1 writes it afresh."},
       0},
      {"a header of the sysop's own", {{"JUXO1.CFG", Node(1, {{1, "; node one"}})}}, {}, 0},
      {"an other node file",
       {{"JUXO007.CFG", Node(7)}},
       {"note: JUXO007.CFG: no node's file (those are JUXO1.CFG, JUXO2.CFG and so on, without "
        "leading zeros), so the game does not read it"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Directory d;
    d.dir.Put("JUXO.KEY", kGoodKey);
    d.dir.Put("JUXO1.CFG", Node(1));
    // The changes go on top of the good directory. The same name replaces the file, while another
    // spelling, such as juxo1.cfg, adds a second file beside the first.
    for (const auto& [name, bytes] : c.files) {
      // Asks whether there is a value, not whether it has any bytes: an empty string still plants
      // a file.
      if (bytes) {
        d.dir.Put(name, *bytes);
      } else {
        d.dir.Remove(name);
      }
    }
    const std::vector<std::string> found = Found(d.files);
    // Ends the whole test when the counts differ, since the loop below indexes both lists by the
    // same number. The rows after a failed one are then not run.
    ASSERT_EQ(found.size(), c.found.size()) << ::testing::PrintToString(found);
    for (std::size_t i = 0; i < found.size(); ++i) {
      // If the finding is shorter than the prefix, substr gives all of it and the comparison
      // fails, so a text cut short does not pass.
      EXPECT_EQ(found[i].substr(0, c.found[i].size()), c.found[i]);
    }
    EXPECT_EQ(CheckOutput(d.files, Charset::kEightBit).status, c.status);
  }
}

// A file of the largest size accepted is read, however long its line, and
// the finding shows only the start of it.
TEST(CheckCommand, AHugeLineAtTheSizeLimitIsNamedBriefly) {
  Directory d;
  d.dir.Put("JUXO.KEY", kGoodKey);
  std::string rest = Node(1);
  rest = rest.substr(rest.find("\r\n") + 2);
  rest = rest.substr(rest.find("\r\n"));  // from the end of line 2
  const std::string head = NodeHeader(1) + "\r\nSystemName ";
  // The filler is whatever `head` and `rest` leave of the limit, so the file has exactly
  // kMaxFileBytes bytes. One byte more would make it unreadable, as the row "a node file over the
  // size limit" shows.
  d.dir.Put("JUXO1.CFG", head + std::string(kMaxFileBytes - head.size() - rest.size(), 'z') + rest);
  ASSERT_EQ(d.dir.Get("JUXO1.CFG").size(), kMaxFileBytes);
  const std::vector<std::string> found = Found(d.files);
  ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
  const std::size_t line_length = kMaxFileBytes - rest.size() - NodeHeader(1).size() - 2;
  EXPECT_TRUE(found[0].starts_with("problem: JUXO1.CFG line 2 SystemName: the line has " +
                                   std::to_string(line_length) + " characters;"))
      << found[0];
  // The line is about as long as the file, so a finding that quoted it whole would go far beyond
  // this bound.
  EXPECT_LT(found[0].size(), 400u);
}

TEST(CheckCommand, ADirectoryThatCannotBeListedGivesStatusTwo) {
  MemoryFiles files;
  files.RefuseListing();
  // Both commands fail alike: status 2, apart from the 1 that stands for problems found, the
  // message among the errors, and nothing in the normal output.
  for (CommandResult result :
       {ListOutput(files, Charset::kUtf8), CheckOutput(files, Charset::kUtf8)}) {
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "juxocfg: the current directory cannot be read\n");
  }
}

// The scripted fix names the directories that -C gave, each as a POSIX shell
// reads it back, and nothing from a file.
TEST(CheckCommand, TheScriptedFixCarriesTheDirectoriesOfDashC) {
  EXPECT_EQ(ProgramWithDirectories({}), "juxocfg");
  EXPECT_EQ(ProgramWithDirectories({"/srv/bbs", "game"}), "juxocfg -C /srv/bbs -C game");
  // Inside single quotes a POSIX shell takes everything literally, so an apostrophe has to stand
  // outside them: the quote is closed, \' is written, and the quote is opened again.
  EXPECT_EQ(ProgramWithDirectories({"my game", "it's"}), "juxocfg -C 'my game' -C 'it'\\''s'");
  // Left bare, the shell would run the command in the parentheses; in single quotes it is only a
  // name.
  EXPECT_EQ(ProgramWithDirectories({"$(rm -rf x)"}), "juxocfg -C '$(rm -rf x)'");
  MemoryFiles dir;
  dir.Put("JUXO.KEY", "a\r\nb\r\n5\r\n0\r\n");
  dir.Put("JUXO1.CFG", Node(1));
  dir.Put("JUXO2.CFG", Node(2));
  std::string out;
  // Called directly instead of through CheckOutput, to pass the program text that the proposed
  // command starts with. The output arrives in pieces, which the callback joins.
  CheckCommand(
      dir, Charset::kEightBit,
      [&](std::string_view piece) {
        out += piece;
        return true;
      },
      ProgramWithDirectories({"/srv/my board"}));
  // The directory has a blank in its name, so the command in the finding shows it quoted. Since
  // the output is compared whole, the closing count is checked too.
  EXPECT_EQ(out,
            "problem: JUXO.KEY line 4 multinode: multinode support is OFF, but there are 2 node "
            "files; press M in the main menu to switch it on, or run juxocfg -C '/srv/my board' "
            "--set global Multinode=on.\n1 problem, 0 notes.\n");
}

// A file system that keeps no locks is named once, whatever the number of
// files on it: no copy's save is then kept from another's.
TEST(CheckCommand, AFileSystemWithoutLocksIsNotedOnce) {
  MemoryFiles dir;
  dir.Put("JUXO.KEY", kGoodKey);
  dir.Put("JUXO1.CFG", Node(1));
  dir.Put("JUXO2.CFG", Node(2));
  // Three files lie on this file system, but the expected output has a single note, given under
  // the name JUXO.KEY.
  dir.KeepNoLocks();
  const CommandResult result = CheckOutput(dir, Charset::kEightBit);
  // The missing locks are a note and no problem, so the status stays 0 and the last line reads "No
  // problems; 1 note." instead of "No problems found."
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "note: JUXO.KEY: the file system here keeps no locks, so two copies of juxocfg that "
            "save one file at the same moment can lose a change; run one copy at a time.\n"
            "No problems; 1 note.\n");
}

}  // namespace
}  // namespace juxo::test
