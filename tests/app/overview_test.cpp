// --list and --check over small game directories on the real POSIX files.
#include "app/overview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "node/node_config.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/node_files.h"
#include "support/other_node.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

constexpr std::nullopt_t kRemoved = std::nullopt;
constexpr char kGoodKey[] = "Board\r\nSERIAL\r\n5\r\n1\r\n";  // multinode ON

// The lines of a good node file, header first, with lines changed by number
// (from 1, as the findings count them); a text of "\x7f" drops the line.
std::vector<std::string> NodeLines(int node,
                                   const std::map<std::size_t, std::string>& changes = {}) {
  std::vector<std::string> lines{NodeHeader(node)};
  for (const std::string& line : NodeSettings("Board " + std::to_string(node))) {
    lines.push_back(line);
  }
  for (const auto& [number, text] : changes) lines[number - 1] = text;
  return lines;
}

std::string Node(int node, const std::map<std::size_t, std::string>& changes = {}) {
  return CrLfFile(NodeLines(node, changes));
}

// Node 1's file cut after `count` lines.
std::string FirstLines(std::size_t count) {
  std::vector<std::string> lines = NodeLines(1);
  lines.resize(count);
  return CrLfFile(lines);
}

struct Directory {
  TempDir dir;
  PosixSystemCalls calls{dir.Path()};
  PosixFiles files{calls};
};

// What the check found, one "problem: ..." or "note: ..." each.
std::vector<std::string> Found(Files& files) {
  std::optional<GameDirectory> directory = ReadGameDirectory(files);
  if (!directory) return {"(unlisted)"};
  std::vector<std::string> found;
  for (const Finding& finding : CheckFindings(*directory, Charset::kEightBit)) {
    found.push_back((finding.kind == FindingKind::kProblem ? "problem: " : "note: ") +
                    finding.text);
  }
  return found;
}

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
  for (const Case& c : cases) EXPECT_EQ(NodeOfName(c.name), c.node) << c.name;
}

TEST(ListCommand, ShowsTheGlobalSettingsAndEveryNodeAsTheMenusDo) {
  Directory d;
  d.dir.Put("JUXO.KEY", "Lantern Caf\x82 BBS\r\nTW-1\r\n7\r\n1\r\n");
  d.dir.Put("JUXO1.CFG", Node(1, {{2, "SystemName The Lantern Caf\x82"},
                                  {6, "InactivityTimeout 0"},
                                  {7, ";LockedBPS Not Locked"}}));
  d.dir.Put("JUXO2.CFG", Node(2, {{8, ";PortAddress 2F8"}, {9, ";PortIRQ 3"}, {10, ";NoFossil"}}));
  const CommandResult result = ListCommand(d.files, Charset::kUtf8);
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
  d.dir.Put("juxo1.cfg", Node(1, {{2, "SystemName Not Used"}}));
  ASSERT_EQ(mkdir(d.dir.File("JUXO3.CFG").c_str(), 0755), 0);
  d.dir.Put("JUXO007.CFG", Node(7));
  d.dir.Put("JUXO\x1b[2J.CFG", "");
  d.dir.Put("NOTES.TXT", "not ours");
  const CommandResult result = ListCommand(d.files, Charset::kEightBit);
  EXPECT_EQ(result.status, 0);
  const std::string& out = result.out;
  EXPECT_EQ(out.substr(0, out.find("\n\n") + 2),
            "Global settings  JUXO.KEY  (missing: the defaults)\n"
            "  Plays per day     : 5\n"
            "  Multinode support : OFF\n\n");
  EXPECT_NE(
      out.find("Node 1  JUXO1.CFG  (also juxo1.cfg, not used)\n  BBS Name          : Board 1\n"),
      std::string::npos);
  EXPECT_EQ(out.find("Not Used"), std::string::npos);
  EXPECT_NE(out.find("\nNode 3  JUXO3.CFG  (after a gap; unreadable)\n\n"), std::string::npos);
  EXPECT_NE(out.find("\nOther node files (no node's file: the game does not read them)\n"
                     "  JUXO?[2J.CFG\n"  // Esc sorts before the digits
                     "  JUXO007.CFG\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("NOTES"), std::string::npos);
  EXPECT_NE(out.find("After a gap: [ from node 1 wraps to node 1 and never reaches these nodes"),
            std::string::npos);
}

// Hostile values reach the output only in the safe display.
TEST(ListCommand, NoControlByteFromAFilePasses) {
  std::string hostile =
      "SystemName \x1b]0;owned\x07\x9b"
      "2J\x08\x7f\x0c"
      "end";
  for (Charset charset : {Charset::kUtf8, Charset::kEightBit}) {
    Directory d;
    d.dir.Put("JUXO.KEY", kGoodKey);
    d.dir.Put("JUXO1.CFG",
              Node(1, {{2, hostile}, {3, std::string("BBSDir C:\\\x1b[5m\\DOOR.SYS")}}));
    const std::string out = ListCommand(d.files, charset).out;
    for (char c : out) {
      auto code = static_cast<unsigned char>(c);
      EXPECT_TRUE(code == '\n' || (code >= 32 && code != 127)) << "byte " << int{code};
      if (charset == Charset::kEightBit) {
        EXPECT_FALSE(code >= 128 && code < 160) << "byte " << int{code};
      }
    }
    const char* shown = charset == Charset::kUtf8
                            ? "\u2190]0;owned\u2022\u00a22J\u25d8\u2302\u2640end"
                            : "?]0;owned??2J???end";
    EXPECT_NE(out.find(std::string("  BBS Name          : ") + shown + "\n"), std::string::npos)
        << out;
  }
}

TEST(ListCommand, AFileHeldByAnotherProcessIsShownAsHeldAtOnce) {
  Directory d;
  d.dir.Put("JUXO.KEY", kGoodKey);
  d.dir.Put("JUXO1.CFG", Node(1));
  d.dir.Put("JUXO2.CFG", Node(2));
  OtherNode other(d.dir.File("JUXO2.CFG"), &kWholeFileWriteLock, -1);
  ASSERT_TRUE(other.Holding());
  const auto start = std::chrono::steady_clock::now();
  const CommandResult list = ListCommand(d.files, Charset::kEightBit);
  const CommandResult check = CheckCommand(d.files, Charset::kEightBit);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("\nNode 2  JUXO2.CFG  (held by another process)\n"), std::string::npos);
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out,
            "note: JUXO2.CFG: another process (the game, perhaps) holds the file at this moment, "
            "so it was not checked; the program would wait up to 20 seconds for it. Check again "
            "once it is let go.\n"
            "No problems; 1 note.\n");
}

TEST(CheckCommand, AGoodDirectoryHasNoFindings) {
  Directory d;
  d.dir.Put("JUXO.KEY", kGoodKey);
  d.dir.Put("JUXO1.CFG", Node(1));
  d.dir.Put("JUXO2.CFG", Node(2, {{3, "BBSDir d:\\node2\\dorinfo1.def"},
                                  {5, "Personality wildcat"},
                                  {6, "InactivityTimeout  45"},
                                  {7, "LockedBPS 0"},
                                  {8, "PortAddress 2e8"},
                                  {9, "PortIRQ 07"}}));
  const CommandResult result = CheckCommand(d.files, Charset::kEightBit);
  EXPECT_EQ(result.out, "No problems found.\n");
  EXPECT_EQ(result.status, 0);
}

// Each case plants one thing in a good directory (JUXO.KEY with multinode
// ON, JUXO1.CFG on the first standard port) and names what the check finds.
TEST(CheckCommand, EachFindingWithItsClassAndExitStatus) {
  const std::string long_name = "SystemName " + std::string(41, 'x');  // 52 characters
  struct Case {
    const char* title;
    std::map<std::string, std::optional<std::string>> files;  // added, replaced or removed
    std::vector<std::string> found;  // each a prefix of one finding, in order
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
        "on node 1, choose (3) in the node setup menu and pick the type again."},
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
    for (const auto& [name, bytes] : c.files) {
      if (bytes) {
        d.dir.Put(name, *bytes);
      } else {
        std::remove(d.dir.File(name).c_str());
      }
    }
    const std::vector<std::string> found = Found(d.files);
    ASSERT_EQ(found.size(), c.found.size()) << ::testing::PrintToString(found);
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].substr(0, c.found[i].size()), c.found[i]);
    }
    EXPECT_EQ(CheckCommand(d.files, Charset::kEightBit).status, c.status);
  }
}

TEST(CheckCommand, UnreadableFilesAreProblems) {
  Directory d;
  d.dir.Put("JUXO1.CFG", Node(1));
  ASSERT_EQ(mkdir(d.dir.File("JUXO.KEY").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(d.dir.File("JUXO2.CFG").c_str(), 0755), 0);
  d.dir.Put("JUXO3.CFG", Node(3));
  ASSERT_EQ(chmod(d.dir.File("JUXO3.CFG").c_str(), 0), 0);
  ASSERT_EQ(chmod(d.dir.Path().c_str(), 0755), 0);
  // Permission bits refuse only an ordinary user.
  EXPECT_EQ(InChild([&]() -> std::string {
              if (std::string why = DropPrivileges(); !why.empty()) return why;
              PosixSystemCalls calls(d.dir.Path());
              PosixFiles files(calls);
              const std::vector<std::string> found = Found(files);
              const std::vector<std::string> expected{
                  "problem: JUXO.KEY: the file cannot be read (it is no readable regular file, "
                  "or larger than 1 MiB); the program then shows the defaults and never saves "
                  "over it. Make it a readable file, or remove it.",
                  "problem: JUXO2.CFG: the file cannot be read",
                  "problem: JUXO3.CFG: the file cannot be read",
              };
              if (found.size() != expected.size()) return ::testing::PrintToString(found);
              for (std::size_t i = 0; i < found.size(); ++i) {
                if (!found[i].starts_with(expected[i])) return found[i];
              }
              return CheckCommand(files, Charset::kEightBit).status == 1 ? "" : "status";
            }),
            "");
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
  d.dir.Put("JUXO1.CFG", head + std::string(kMaxFileBytes - head.size() - rest.size(), 'z') + rest);
  ASSERT_EQ(d.dir.Get("JUXO1.CFG").size(), kMaxFileBytes);
  const std::vector<std::string> found = Found(d.files);
  ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
  const std::size_t line_length = kMaxFileBytes - rest.size() - NodeHeader(1).size() - 2;
  EXPECT_TRUE(found[0].starts_with("problem: JUXO1.CFG line 2 SystemName: the line has " +
                                   std::to_string(line_length) + " characters;"))
      << found[0];
  EXPECT_LT(found[0].size(), 400u);
}

// The game's read lock (deny-write) lets the check read the file, but the
// menus would wait for it and refuse its saves: a note, whichever kind of
// read lock stands and on whichever file.
TEST(CheckCommand, AFileHeldAgainstWritersIsANote) {
  constexpr LockKind kWholeFileReadLock{"whole-file read lock", F_SETLK, F_RDLCK, 0, 0};
  const LockKind* const locks[] = {&kLockKinds[0], &kLockKinds[2], &kWholeFileReadLock};
  const std::string note =
      ": another process (the game, perhaps) holds the file against writers at this moment. "
      "It was checked, but while it is held the menus wait up to 20 seconds for it each time "
      "they open it to change it, and then refuse to save it (\"Can't open\"). Change it once "
      "it is let go.";
  for (const LockKind* lock : locks) {
    for (const char* held : {"JUXO.KEY", "JUXO2.CFG"}) {
      SCOPED_TRACE(std::string(lock->title) + " on " + held);
      Directory d;
      d.dir.Put("JUXO.KEY", kGoodKey);
      d.dir.Put("JUXO1.CFG", Node(1));
      d.dir.Put("JUXO2.CFG", Node(2));
      OtherNode other(d.dir.File(held), lock, -1);
      ASSERT_TRUE(other.Holding());
      const CommandResult check = CheckCommand(d.files, Charset::kEightBit);
      EXPECT_EQ(check.status, 0);
      EXPECT_EQ(check.out, "note: " + std::string(held) + note + "\nNo problems; 1 note.\n");
      // Only a check: the list shows the file as it is.
      const CommandResult list = ListCommand(d.files, Charset::kEightBit);
      EXPECT_EQ(list.out.find("held"), std::string::npos) << list.out;
    }
  }
  // A read lock of a mere record (not the whole file, not a share mode)
  // holds writers off all the same: any lock does.
  Directory d;
  d.dir.Put("JUXO.KEY", kGoodKey);
  d.dir.Put("JUXO1.CFG", Node(1, {{3, "BBSDir C:\\BBS\\DOOR.SY"}}));
  constexpr LockKind kRecordReadLock{"read lock on bytes 10 to 19", F_SETLK, F_RDLCK, 10, 10};
  OtherNode other(d.dir.File("JUXO1.CFG"), &kRecordReadLock, -1);
  ASSERT_TRUE(other.Holding());
  const std::vector<std::string> found = Found(d.files);
  ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
  EXPECT_EQ(found[0], "note: JUXO1.CFG" + note);
  // It was checked: its own problems are there too.
  EXPECT_TRUE(found[1].starts_with("problem: JUXO1.CFG line 3 BBSDir: the drop file DOOR.SY"));
}

// Every open the check makes of a file held against writers is for reading,
// and it takes no lock: the holder, the game, is never disturbed.
TEST(CheckCommand, AFileHeldAgainstWritersIsFoundWithoutAWriteOpen) {
  class OpenFlags : public FaultySystemCalls {
   public:
    using FaultySystemCalls::FaultySystemCalls;
    int Open(int at, const std::string& name, int flags, mode_t mode) override {
      opens.push_back({name, flags});
      return FaultySystemCalls::Open(at, name, flags, mode);
    }
    std::vector<std::pair<std::string, int>> opens;
  };
  TempDir dir;
  dir.Put("JUXO.KEY", kGoodKey);
  dir.Put("JUXO1.CFG", Node(1));
  OtherNode other(dir.File("JUXO1.CFG"), &kLockKinds[0], -1);
  ASSERT_TRUE(other.Holding());
  PosixSystemCalls real(dir.Path());
  OpenFlags recorded(real);
  PosixFiles files(recorded);
  const CommandResult check = CheckCommand(files, Charset::kEightBit);
  EXPECT_TRUE(
      check.out.starts_with("note: JUXO1.CFG: another process (the game, perhaps) holds "
                            "the file against writers"))
      << check.out;
  std::size_t opens_of_the_file = 0;
  for (const auto& [name, flags] : recorded.opens) {
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY) << name;
    EXPECT_EQ(flags & (O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE), 0) << name;
    if (name == "JUXO1.CFG") ++opens_of_the_file;
  }
  EXPECT_GT(opens_of_the_file, 0u);
  EXPECT_EQ(recorded.Count(FaultySystemCalls::Op::kSetLock), 0);
  EXPECT_GT(recorded.Count(FaultySystemCalls::Op::kGetLock), 0);
  EXPECT_EQ(recorded.OpenDescriptors(), 0u);
  EXPECT_EQ(other.Released(), false);  // still held: nothing made it let go
}

// A kill between a save's temporary file and its rename leaves the
// temporary file: the check names each one of this program's, and only
// those, as a note.
TEST(CheckCommand, LeftoversOfInterruptedSavesAreNotes) {
  Directory d;
  d.dir.Put("JUXO.KEY", kGoodKey);
  d.dir.Put("JUXO1.CFG", Node(1));
  const std::set<std::string> ours{
      ".JUXO1.CFG.K3Q9ZT0A",    // node 1's
      ".JUXO.KEY.00000000",     // JUXO.KEY's
      ".juxo1.cfg.ZZZZZZZZ",    // a save of the file under its lower-case spelling
      ".JUXO2.CFG.A1B2C3D4",    // of a node whose file is not there (any more)
      ".JUXO007.CFG.QWERTY12",  // of an other node file, which the menus save too
  };
  const char* const not_ours[] = {
      ".JUXO1.CFG.k3q9zt0a",   // small letters: not the generator's
      ".JUXO1.CFG.K3Q9ZT0",    // seven characters
      ".JUXO1.CFG.K3Q9ZT0AB",  // nine
      ".JUXO1.CFG-K3Q9ZT0A",   // no dot before them
      "JUXO1.CFG.K3Q9ZT0A",    // no leading dot
      ".NOTES.TXT.K3Q9ZT0A",   // another file's
      ".JUXO1.CFGX.K3Q9ZT0A",  // no node file's name
      "..JUXO1.CFG.K3Q9ZT0A",  ".JUXO1.CFG.K3Q9_T0A",
      "~JUXO1.CFG.1234-5.new",  // Windows' form
  };
  for (const std::string& name : ours) d.dir.Put(name, "partial");
  for (const char* name : not_ours) d.dir.Put(name, "partial");
  const CommandResult check = CheckCommand(d.files, Charset::kEightBit);
  EXPECT_EQ(check.status, 0);
  std::string expected;
  for (const std::string& name : ours) {
    expected += "note: " + name +
                ": left by an interrupted save; safe to delete when no copy of juxocfg is "
                "running\n";
  }
  EXPECT_EQ(check.out, expected + "No problems; 5 notes.\n");
  // The list is of settings: it names none of them.
  EXPECT_EQ(ListCommand(d.files, Charset::kEightBit).out.find("K3Q9"), std::string::npos);
}

TEST(CheckCommand, ADirectoryThatCannotBeListedGivesStatusTwo) {
  TempDir dir;
  PosixSystemCalls real(dir.Path());
  FaultySystemCalls faulty(real);
  faulty.Refuse(FaultySystemCalls::Op::kListDirectory, EACCES);
  PosixFiles files(faulty);
  for (CommandResult result :
       {ListCommand(files, Charset::kUtf8), CheckCommand(files, Charset::kUtf8)}) {
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "juxocfg: the current directory cannot be read\n");
  }
}

// Neither command writes, creates, renames or locks anything: only the
// calls that look are made.
TEST(CheckCommand, OnlyLooksAtTheFiles) {
  TempDir dir;
  dir.Put("JUXO.KEY", "a\r\nb\r\nx\r\n0\r\n");
  dir.Put("JUXO1.CFG", Node(1, {{3, "BBSDir C:\\X"}}));
  dir.Put("juxo1.cfg", "");
  dir.Put("JUXO3.CFG", "short\r\n");
  PosixSystemCalls real(dir.Path());
  FaultySystemCalls faulty(real);
  PosixFiles files(faulty);
  EXPECT_EQ(ListCommand(files, Charset::kUtf8).status, 0);
  EXPECT_EQ(CheckCommand(files, Charset::kUtf8).status, 1);
  using Op = FaultySystemCalls::Op;
  const std::set<Op> looking{Op::kOpen,    Op::kReopen,         Op::kRead,  Op::kClose,
                             Op::kFstat,   Op::kFileSystemType, Op::kLstat, Op::kListDirectory,
                             Op::kGetLock, Op::kReadlink};
  for (const FaultySystemCalls::Call& call : faulty.Calls()) {
    EXPECT_EQ(looking.count(call.op), 1u) << FaultySystemCalls::OpName(call.op) << " " << call.name;
  }
  EXPECT_GT(faulty.Count(Op::kRead), 0);
  EXPECT_EQ(faulty.OpenDescriptors(), 0u);
}

}  // namespace
}  // namespace juxo::test
