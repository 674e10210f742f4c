// --set, --get and --create as a script sees them, on a game directory in
// memory: what a refused pair is told (the screen's reason or the check's),
// JUXO.KEY's values held to the check, the bytes --get gives a pipe and a
// terminal, and files that are left alone when nothing is to change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/scripted_commands.h"
#include "config/global_settings.h"
#include "support/fake_clock.h"
#include "support/memory_files.h"
#include "support/node_files.h"

namespace juxo::test {
namespace {

struct Board {
  Board() {
    dir.Put("JUXO.KEY", "Board\r\nSERIAL\r\n5\r\n0\r\n");
    dir.Put("JUXO1.CFG", NodeFile(1, "Caf\x82 \x9b"));
  }
  CommandResult Set(std::vector<std::string> operands, const std::string& input = "",
                    Charset charset = Charset::kEightBit) {
    return SetCommand(dir, clock, {charset}, operands, input);
  }
  CommandResult Get(std::vector<std::string> operands, bool to_terminal = false,
                    Charset charset = Charset::kEightBit) {
    return GetCommand(dir, clock, {charset, to_terminal}, operands);
  }
  MemoryFiles dir;
  FakeClock clock;
};

TEST(ScriptedValues, ARefusalSaysTheScreensReasonOrWhatTheCheckFinds) {
  struct Case {
    std::vector<std::string> operands;
    std::string err;
  } cases[] = {
      {{"1", "DoorDir="}, "juxocfg: JUXO1.CFG DoorDir=: the game's directory is empty\n"},
      {{"1", "DoorDir=C:\\X\\"},
       "juxocfg: JUXO1.CFG DoorDir=C:\\X\\: the game's directory C:\\X\\ ends in a backslash, "
       "which its screen says not to type\n"},
      {{"1", "PortAddress=XYZ", "InactivityTimeout=-1"},
       "juxocfg: JUXO1.CFG InactivityTimeout=-1: No NEGATIVE numbers, PLEASE.\n"},
      {{"1", "PortAddress=XYZ"},
       "juxocfg: JUXO1.CFG PortAddress=XYZ: the port address XYZ is not 1 to 4 hexadecimal "
       "digits\n"},
      {{"global", "PlaysPerDay=abc"},
       "juxocfg: JUXO.KEY PlaysPerDay=abc: the plays-per-day value is not a number\n"},
      {{"global", "PlaysPerDay=40000"},
       "juxocfg: JUXO.KEY PlaysPerDay=40000: the plays-per-day value is over 32767\n"},
      {{"global", "PlaysPerDay="},
       "juxocfg: JUXO.KEY PlaysPerDay=: the plays-per-day value is empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.operands));
    Board board;
    const std::string key = board.dir.Get("JUXO.KEY");
    const std::string node = board.dir.Get("JUXO1.CFG");
    const CommandResult result = board.Set(c.operands);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(board.dir.Get("JUXO.KEY"), key);
    EXPECT_EQ(board.dir.Get("JUXO1.CFG"), node);
  }
  // Multinode OFF beside several nodes weighs one file against others: no refusal.
  Board board;
  board.dir.Put("JUXO2.CFG", NodeFile(2, "Two"));
  EXPECT_EQ(board.Set({"global", "PlaysPerDay=007", "Multinode=off"}).status, 0);
  EXPECT_EQ(board.dir.Get("JUXO.KEY"), "Board\r\nSERIAL\r\n007\r\n0\r\n");
}

TEST(ScriptedValues, GetGivesAPipeTheFilesBytesAndATerminalTheSafeDisplay) {
  Board board;
  const CommandResult piped = board.Get({"1", "SystemName"});
  EXPECT_EQ(piped.out, "SystemName=Caf\x82 \x9b\n");
  EXPECT_EQ(piped.err, "");
  const CommandResult shown = board.Get({"1", "SystemName"}, true);
  EXPECT_EQ(shown.out, "#SystemName=Caf? ?\n");
  EXPECT_EQ(shown.err,
            "juxocfg: JUXO1.CFG SystemName: the value cannot be given back to --set as it stands "
            "(this terminal shows some of its bytes as ?), so it is printed behind a #\n");
  // A terminal that shows CP437 itself loses nothing; UTF-8 gives the glyphs.
  EXPECT_EQ(board.Get({"1", "SystemName"}, true, Charset::kCp437).out, "SystemName=Caf\x82 \x9b\n");
  EXPECT_EQ(board.Get({"1", "SystemName"}, false, Charset::kUtf8).out,
            "SystemName=Caf\xc3\xa9 \xc2\xa2\n");
  // A control byte never goes out raw, not even to a pipe.
  board.dir.Put("JUXO1.CFG", NodeFile(1, "Bell\x07"));
  EXPECT_EQ(board.Get({"1", "SystemName"}).out, "#SystemName=Bell?\n");
}

TEST(ScriptedValues, NoPairsWriteNothingAndAMissingNodeIsStillRefused) {
  Board board;
  const std::string node = board.dir.Get("JUXO1.CFG");
  EXPECT_EQ(board.Set({"1", "-"}, "# only a comment\n\n").status, 0);
  EXPECT_EQ(board.dir.Get("JUXO1.CFG"), node);
  EXPECT_EQ(board.dir.Writes(), 0);
  const CommandResult missing = board.Set({"5", "-"}, "");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "juxocfg: JUXO5.CFG: no such node; create it with --create\n");
}

// The game's directory may not be empty, whichever way a script gives it:
// the command line, standard input, a create from node 1 or from the
// defaults (whose line holds the bare keyword already), or an import.
TEST(ScriptedValues, AnEmptyGameDirectoryIsRefusedOnEveryPath) {
  const std::string site = "SystemName=A\nBBSDir=C:\\DOOR.SYS\n";
  for (const char* empty : {"", "   "}) {
    const std::string pair = std::string("DoorDir=") + empty;
    struct Path {
      const char* name;
      bool empty_directory;  // no JUXO.KEY, no node file
      std::function<CommandResult(MemoryFiles&, FakeClock&)> run;
    } paths[] = {
        {"--set 1", false,
         [&](MemoryFiles& d, FakeClock& c) {
           return SetCommand(d, c, {}, {"1", pair}, "");
         }},
        {"--set 1 -", false,
         [&](MemoryFiles& d, FakeClock& c) {
           return SetCommand(d, c, {}, {"1", "-"}, pair);
         }},
        {"--create 2", false,
         [&](MemoryFiles& d, FakeClock& c) {
           return CreateCommand(d, c, {}, {"2", pair});
         }},
        {"--create 1 from the defaults", true,
         [&](MemoryFiles& d, FakeClock& c) {
           return CreateCommand(d, c, {}, {"1", "SystemName=A", "BBSDir=C:\\DOOR.SYS", pair});
         }},
        {"--import of node 1 into nothing", true,
         [&](MemoryFiles& d, FakeClock& c) {
           return ImportCommand(d, c, {},
                                "# juxocfg export: CP437\n[node 1]\n" + site + pair + "\n");
         }},
        {"--import onto node 1", false,
         [&](MemoryFiles& d, FakeClock& c) {
           return ImportCommand(d, c, {}, "# juxocfg export: CP437\n[node 1]\n" + pair + "\n");
         }},
    };
    for (const Path& path : paths) {
      SCOPED_TRACE(std::string(path.name) + " " + pair);
      MemoryFiles dir;
      FakeClock clock;
      if (!path.empty_directory) dir.Put("JUXO1.CFG", NodeFile(1, "First"));
      const std::vector<std::string> before = Names(dir);
      const CommandResult result = path.run(dir, clock);
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(
          result.err.find("DoorDir=" + std::string(empty) + ": the game's directory is empty\n"),
          std::string::npos)
          << result.err;
      EXPECT_EQ(dir.Writes(), 0);
      EXPECT_EQ(Names(dir), before);
    }
  }
}

// A JUXO.KEY value that ends in a CR, an LF or blanks loses them, as a node
// value and every typed entry do; nothing else of it changes.
TEST(ScriptedValues, GlobalValuesLoseTrailingLineEndsAsNodeValuesDo) {
  for (const char* end : {"\r", "\n", "\r\n", "  "}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    Board board;
    const CommandResult set = board.Set(
        {"global", std::string("PlaysPerDay=7") + end, std::string("Multinode=on") + end});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(board.dir.Get("JUXO.KEY"), "Board\r\nSERIAL\r\n7\r\n1\r\n");
    const CommandResult node = board.Set({"1", std::string("InactivityTimeout=60") + end});
    EXPECT_EQ(node.status, 0) << node.err;
  }
  // Inside a value a control character is still refused.
  Board board;
  EXPECT_EQ(board.Set({"global", "PlaysPerDay=7\r8"}).status, 1);
}

}  // namespace
}  // namespace juxo::test
