// --set, --get and --create on a game directory in memory: all or nothing,
// a failed save, the exclusive create, and what a script is told.
#include "app/scripted_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/memory_files.h"
#include "support/node_files.h"

namespace juxo::test {
namespace {

constexpr char kKey[] = "Board\r\nSERIAL\r\n5\r\n0\r\n";

struct Game {
  Game() {
    dir.Put("JUXO.KEY", kKey);
    dir.Put("JUXO1.CFG", NodeFile(1, "First Board"));
  }
  CommandResult Set(std::vector<std::string> operands, const std::string& input = "") {
    return SetCommand(dir, clock, ScriptOptions{}, operands, input);
  }
  CommandResult Get(std::vector<std::string> operands) {
    return GetCommand(dir, clock, ScriptOptions{}, operands);
  }
  CommandResult Create(std::vector<std::string> operands) {
    return CreateCommand(dir, clock, ScriptOptions{}, operands);
  }
  MemoryFiles dir;
  FakeClock clock;
};

TEST(SetCommand, EveryPairIsStoredOrNone) {
  Game game;
  const std::string before = game.dir.Get("JUXO1.CFG");
  CommandResult refused =
      game.Set({"1", "SystemName=New Name", "PortIRQ=16", "Personality=Fancy", "LockedBPS=9600"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "juxocfg: JUXO1.CFG PortIRQ=16: Your Number is out of range. No change was made to "
            "the IRQ number.\n"
            "juxocfg: JUXO1.CFG Personality=Fancy: Enter from the selections listed above: "
            "Standard, PCBoard, RemoteAccess or Wildcat\n");
  EXPECT_EQ(game.dir.Get("JUXO1.CFG"), before);

  const CommandResult stored = game.Set({"1", "systemname=New Name", "LOCKEDBPS=9600"});
  EXPECT_EQ(stored.status, 0);
  EXPECT_EQ(stored.out + stored.err, "");
  std::vector<std::string> lines{NodeHeader(1)};
  for (const std::string& line : NodeSettings("New Name", "LockedBPS 9600")) lines.push_back(line);
  EXPECT_EQ(game.dir.Get("JUXO1.CFG"), CrLfFile(lines));
}

TEST(SetCommand, WordsThatAreNoPairKeywordOrNodeAreUsageErrors) {
  Game game;
  struct Case {
    std::vector<std::string> operands;
    std::string err;
  } cases[] = {
      {{"1", "SystemName"},
       "juxocfg: 'SystemName' is no KEYWORD=VALUE pair; see 'juxocfg --help'\n"},
      {{"1", "=x"}, "juxocfg: '=x' is no KEYWORD=VALUE pair; see 'juxocfg --help'\n"},
      {{"1", "BoardName=x"},
       "juxocfg: unknown keyword 'BoardName' for JUXO1.CFG; the keywords: SystemName, BBSDir, "
       "DoorDir, Personality, InactivityTimeout, LockedBPS, PortAddress, PortIRQ, NoFossil\n"},
      {{"global", "SystemName=x"},
       "juxocfg: unknown keyword 'SystemName' for JUXO.KEY; the keywords: PlaysPerDay, "
       "Multinode\n"},
      {{"1", "SystemName=a", "systemname=b"}, "juxocfg: SystemName is given twice\n"},
      {{"0", "SystemName=a"},
       "juxocfg: '0' is no node number (1 to 32767), range (2-8), list (2,5), all or global; "
       "see 'juxocfg --help'\n"},
      {{"x1", "SystemName=a"},
       "juxocfg: 'x1' is no node number (1 to 32767), range (2-8), list (2,5), all or global; "
       "see 'juxocfg --help'\n"},
      {{"32768", "SystemName=a"},
       "juxocfg: '32768' is no node number (1 to 32767), range (2-8), list (2,5), all or global; "
       "see 'juxocfg --help'\n"},
      {{"1", "-", "SystemName=a"},
       "juxocfg: - reads the pairs from standard input and takes no pairs beside it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.operands));
    const CommandResult result = game.Set(c.operands);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(game.dir.Writes(), 0);
  EXPECT_EQ(Names(game.dir), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG"}));
  EXPECT_EQ(game.dir.Get("JUXO1.CFG"), NodeFile(1, "First Board"));
}

TEST(SetCommand, AMissingNodeAndAFailedSaveAreReported) {
  Game game;
  CommandResult missing = game.Set({"2", "SystemName=x"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "juxocfg: JUXO2.CFG: no such node; create it with --create\n");
  EXPECT_EQ(Names(game.dir), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG"}));

  game.dir.NextSaveGives(SaveStatus::kCantWrite);  // a full disk, say
  const CommandResult full = game.Set({"1", "SystemName=x"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "juxocfg: JUXO1.CFG: cannot be saved: No space left on device\n");
  EXPECT_EQ(game.dir.Get("JUXO1.CFG"), NodeFile(1, "First Board"));
}

TEST(SetCommand, TheGlobalSettings) {
  Game game;
  EXPECT_EQ(game.Set({"GLOBAL", "PlaysPerDay=12", "multinode=on"}).status, 0);
  EXPECT_EQ(game.dir.Get("JUXO.KEY"), "Board\r\nSERIAL\r\n12\r\n1\r\n");
  EXPECT_EQ(game.Get({"global"}).out, "PlaysPerDay=12\nMultinode=on\n");
  const CommandResult refused = game.Set({"global", "PlaysPerDay=-3", "Multinode=maybe"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "juxocfg: JUXO.KEY PlaysPerDay=-3: No NEGATIVE numbers, PLEASE.\n"
            "juxocfg: JUXO.KEY Multinode=maybe: on or off\n");
  EXPECT_EQ(game.dir.Get("JUXO.KEY"), "Board\r\nSERIAL\r\n12\r\n1\r\n");
  EXPECT_EQ(game.Set({"global", "PlaysPerDay=123456"}).err,
            "juxocfg: JUXO.KEY PlaysPerDay=123456: at most 5 characters fit\n");
}

// A directory with neither JUXO.KEY nor a node file is most likely not the
// game's: a forgotten -C would leave a JUXO.KEY wherever the shell stood.
TEST(SetCommand, GlobalValuesNeedTheGamesDirectory) {
  MemoryFiles home;
  home.Put("notes.txt", "mine\r\n");
  FakeClock clock;
  const CommandResult refused = SetCommand(home, clock, {}, {"global", "PlaysPerDay=8"}, "");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "juxocfg: neither JUXO.KEY nor a node file here: is this the game's directory? Give "
            "-C DIR, or make node 1 first with --create 1 SystemName=... BBSDir=... "
            "DoorDir=...\n");
  EXPECT_EQ(Names(home), (std::vector<std::string>{"notes.txt"}));
  EXPECT_EQ(home.Writes(), 0);
  ScriptOptions dry;
  dry.dry_run = true;
  EXPECT_EQ(SetCommand(home, clock, dry, {"global", "PlaysPerDay=8"}, "").err, refused.err);
  // Either file makes it the game's directory; node 1 starts a board.
  ASSERT_EQ(CreateCommand(home, clock, {},
                          {"1", "SystemName=A", "BBSDir=C:\\DOOR.SYS", "DoorDir=C:\\GAME"})
                .status,
            0);
  EXPECT_EQ(SetCommand(home, clock, {}, {"global", "PlaysPerDay=8"}, "").status, 0);
  home.Remove("JUXO1.CFG");
  EXPECT_EQ(SetCommand(home, clock, {}, {"global", "PlaysPerDay=9"}, "").status, 0);
  EXPECT_EQ(home.Get("JUXO.KEY"), "\r\n\r\n9\r\n\r\n");
}

TEST(GetCommand, WhatItPrintsSetsAnotherNodeToTheSameLines) {
  Game game;
  ASSERT_EQ(game.Set({"1", "SystemName=  Two  blanks  ", "NoFossil=FOSSIL", "LockedBPS=Not Locked"})
                .status,
            0);
  const CommandResult got = game.Get({"1"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.out,
            "SystemName=  Two  blanks\nBBSDir=C:\\BBS\\DOOR.SYS\nDoorDir=C:\\DOORS\\TARN\n"
            "Personality=Standard\nInactivityTimeout=300\nLockedBPS=Not Locked\n"
            "PortAddress=3F8\nPortIRQ=4\nNoFossil=FOSSIL\n");
  EXPECT_EQ(game.Get({"1", "portirq", "SystemName"}).out, "PortIRQ=4\nSystemName=  Two  blanks\n");

  // Through standard input, and as words.
  std::vector<std::string> words{"2"};
  for (std::size_t at = 0; at < got.out.size();) {
    const std::size_t end = got.out.find('\n', at);
    words.push_back(got.out.substr(at, end - at));
    at = end + 1;
  }
  for (int node : {2, 3}) {
    SCOPED_TRACE(node);
    ASSERT_EQ(game.Create({std::to_string(node)}).status, 0);
    const CommandResult set = node == 2 ? game.Set({"2", "-"}, "# copied\r\n" + got.out + "\n")
                                        : (words[0] = "3", game.Set(words));
    EXPECT_EQ(set.status, 0) << set.err;
    const std::string copy = game.dir.Get("JUXO" + std::to_string(node) + ".CFG");
    const std::string first = game.dir.Get("JUXO1.CFG");
    EXPECT_EQ(copy.substr(copy.find('\n')), first.substr(first.find('\n')));
  }
}

TEST(GetCommand, AValueThatCannotBeSetBackIsMarked) {
  Game game;
  std::vector<std::string> lines{NodeHeader(1)};
  for (const std::string& line : NodeSettings("B")) lines.push_back(line);
  lines[kSystemName] = "SystemName " + std::string(45, 'n');
  lines[kPersonality] = "Personality Fancy";
  game.dir.Put("JUXO1.CFG", CrLfFile(lines));
  const CommandResult got = game.Get({"1", "SystemName", "Personality", "DoorDir"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "#SystemName=" + std::string(45, 'n') +
                         "\n#Personality=Fancy\nDoorDir=C:\\DOORS\\TARN\n");
  EXPECT_EQ(got.err,
            "juxocfg: JUXO1.CFG SystemName: the value cannot be given back to --set as it stands "
            "(at most 40 characters fit), so it is printed behind a #\n"
            "juxocfg: JUXO1.CFG Personality: the value cannot be given back to --set as it "
            "stands (Enter from the selections listed above: Standard, PCBoard, RemoteAccess or "
            "Wildcat), so it is printed behind a #\n");
}

TEST(CreateCommand, ACopyOfNodeOneThatNeverReplacesAFile) {
  Game game;
  EXPECT_EQ(game.Create({"007"}).status, 0);
  EXPECT_EQ(game.dir.Get("JUXO7.CFG"), NodeFile(7, "First Board"));
  // A file of that name in another spelling is a node that exists, named
  // as it is spelled.
  game.dir.Put("juxo3.cfg", "mine\r\n");
  const CommandResult taken = game.Create({"3"});
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(taken.err, "juxocfg: juxo3.cfg: the node exists already\n");
  EXPECT_EQ(game.dir.Get("juxo3.cfg"), "mine\r\n");
  // Without node 1 there is nothing to copy.
  game.dir.Remove("JUXO1.CFG");
  const CommandResult alone = game.Create({"4"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err, "juxocfg: JUXO1.CFG: no such node; every new node is a copy of node 1\n");
  EXPECT_FALSE(game.dir.Has("JUXO4.CFG"));
  // The exclusive step itself: a node file that another copy makes between
  // the look and the create is never written, neither node 1's lines nor
  // the create's pairs.
  game.dir.Put("JUXO1.CFG", NodeFile(1, "First Board"));
  game.dir.After(MemoryFiles::Call::kTryRead, "JUXO1.CFG",
                 [&] { game.dir.Put("JUXO5.CFG", NodeFile(5, "Made Meanwhile")); });
  const CommandResult raced = game.Create({"5", "LockedBPS=9600"});
  EXPECT_EQ(raced.status, 1);
  EXPECT_EQ(raced.err, "juxocfg: JUXO5.CFG: the node exists already\n");
  EXPECT_EQ(game.dir.Get("JUXO5.CFG"), NodeFile(5, "Made Meanwhile"));
}

// Three copies create node 5 at once: the second runs while the first is
// making the file, the third after both. Exactly one makes it, and the file
// holds that one's pairs.
TEST(CreateCommand, OfSeveralCreatesAtOnceExactlyOneMakesTheNode) {
  Game game;
  CommandResult second;
  game.dir.DuringUpdate("JUXO5.CFG", [&] { second = game.Create({"5", "SystemName=Second"}); });
  const CommandResult first = game.Create({"5", "SystemName=First"});
  const CommandResult third = game.Create({"5", "SystemName=Third"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.err, "juxocfg: JUXO5.CFG: the node exists already\n");
  EXPECT_EQ(third.status, 1);
  EXPECT_EQ(game.dir.Get("JUXO5.CFG"), NodeFile(5, "Second"));
}

// --if-missing passes over a node that stood before the command in
// silence; only a node made by another process during this one's create
// earns a line, and the status stays 0.
TEST(CreateCommand, IfMissingSpeaksOnlyOfANodeMadeDuringItsCreate) {
  Game game;
  ScriptOptions if_missing;
  if_missing.if_missing = true;
  game.dir.Put("JUXO2.CFG", NodeFile(2, "Two"));
  game.dir.DuringUpdate("JUXO3.CFG", [&] { game.dir.Put("JUXO3.CFG", NodeFile(3, "Hand")); });
  const CommandResult made = CreateCommand(game.dir, game.clock, if_missing, {"2-4"});
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(made.err,
            "juxocfg: JUXO3.CFG: made by another process meanwhile; --if-missing leaves it as "
            "it stands\n");
  EXPECT_EQ(game.dir.Get("JUXO2.CFG"), NodeFile(2, "Two"));
  EXPECT_EQ(game.dir.Get("JUXO3.CFG"), NodeFile(3, "Hand"));
  EXPECT_EQ(game.dir.Get("JUXO4.CFG"), NodeFile(4, "First Board"));
}

// An import's node that another process makes meanwhile gets the section's
// pairs on its own lines, never node 1's.
TEST(ImportCommand, ANodeMadeMeanwhileIsChangedAsItStands) {
  Game game;
  game.dir.DuringUpdate("JUXO2.CFG", [&] {
    game.dir.Put("JUXO2.CFG", NodeFile(2, "Its Own", SettingLine(kLockedBPS, "2400")));
  });
  const CommandResult imported = ImportCommand(
      game.dir, game.clock, {}, "# juxocfg export: CP437\n[node 2]\nInactivityTimeout=60\n");
  EXPECT_EQ(imported.status, 0) << imported.err;
  std::string expected = NodeFile(2, "Its Own", SettingLine(kLockedBPS, "2400"));
  expected.replace(expected.find("InactivityTimeout 300"), 21, "InactivityTimeout 60");
  EXPECT_EQ(game.dir.Get("JUXO2.CFG"), expected);
}

// On Windows a node's name is missing for a moment while another copy's
// replace has moved the old file aside: there, a name found missing is
// looked for again for up to 100 ms before the node counts as missing.
// Elsewhere a missing name is missing at once.
TEST(SetCommand, ANameThatLapsesDuringAnotherCopysReplaceIsNoMissingNode) {
  for (const bool lapse : {true, false}) {
    SCOPED_TRACE(lapse ? "names can lapse" : "names cannot lapse");
    Game game;
    game.dir.LetNamesLapse(lapse);
    game.dir.HideOnce("JUXO1.CFG", 3);  // the listing, and two looks after it
    const std::int64_t start = game.clock.Milliseconds();
    const CommandResult set = game.Set({"1", "SystemName=Back"});
    if (lapse) {
      EXPECT_EQ(set.status, 0) << set.err;
      EXPECT_EQ(game.dir.Get("JUXO1.CFG"), NodeFile(1, "Back"));
      EXPECT_LE(game.clock.Milliseconds() - start, 100);
    } else {
      EXPECT_EQ(set.status, 1);
      EXPECT_EQ(set.err, "juxocfg: JUXO1.CFG: no such node; create it with --create\n");
      EXPECT_EQ(game.clock.Milliseconds(), start);
    }
  }
  // A node that stays missing is missing after the 100 ms.
  Game game;
  game.dir.LetNamesLapse();
  const std::int64_t start = game.clock.Milliseconds();
  EXPECT_EQ(game.Set({"7", "SystemName=X"}).status, 1);
  EXPECT_EQ(game.clock.Milliseconds() - start, 100);
}

}  // namespace
}  // namespace juxo::test
