// A whole board from a script, on a game directory in memory: node 1 from
// defaults, several nodes in one word, %N, files left alone when nothing
// changes, dry runs, and the board as one text out and in.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/scripted_commands.h"
#include "app_fixture.h"
#include "config/node_config.h"
#include "support/fake_clock.h"
#include "support/memory_files.h"
#include "support/node_files.h"
#include "util/text.h"

namespace juxo::test {
namespace {

const std::vector<std::string> kSite = {"SystemName=The Board", "BBSDir=C:\\BBS\\NODE%N\\DOOR.SYS",
                                        "DoorDir=C:\\DOORS\\TARNWICK"};

struct Board {
  CommandResult Set(std::vector<std::string> operands, const std::string& input = "") {
    return SetCommand(dir, clock, options, operands, input);
  }
  CommandResult Get(std::vector<std::string> operands) {
    return GetCommand(dir, clock, options, operands);
  }
  CommandResult Create(std::vector<std::string> operands) {
    return CreateCommand(dir, clock, options, operands);
  }
  CommandResult Export() { return ExportCommand(dir, clock, options); }
  CommandResult Import(const std::string& text) { return ImportCommand(dir, clock, options, text); }
  int Saves() const { return dir.Writes(); }
  // Node 1 from defaults and the site's values, then nodes 2 to `last`.
  void Make(int last) {
    std::vector<std::string> first{"1"};
    first.insert(first.end(), kSite.begin(), kSite.end());
    ASSERT_EQ(Create(first).status, 0);
    if (last > 1) {
      ASSERT_EQ(Create({"2-" + std::to_string(last)}).status, 0);
    }
  }
  MemoryFiles dir;
  FakeClock clock;
  ScriptOptions options;
};

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(BoardScript, NodeOneFromDefaultsNeedsTheSitesOwnValues) {
  Board board;
  const CommandResult bare = board.Create({"1", "PortIRQ=3"});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.err,
            "juxocfg: node 1 is made from defaults, which have no board of their own: give "
            "SystemName, BBSDir, DoorDir\n");
  EXPECT_TRUE(board.dir.Names().empty());

  board.Make(1);
  const std::vector<std::string> lines = Lines(board.dir.Get("JUXO1.CFG"));
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "; Tarnwicke's Node Info for Node 1");
  EXPECT_EQ(lines[1], "SystemName The Board");
  EXPECT_EQ(lines[2], "BBSDir C:\\BBS\\NODE1\\DOOR.SYS");  // %N made 1
  EXPECT_EQ(lines[6], ";LockedBPS Not Locked");
  EXPECT_EQ(lines[9], ";NoFossil");
  EXPECT_EQ(board.Saves(), 1);
  // Another node is a copy of node 1, its pairs applied in the same save.
  EXPECT_EQ(board.Create({"2", "SystemName=Node %N", "LockedBPS=9600"}).status, 0);
  EXPECT_EQ(board.Saves(), 2);
  const std::vector<std::string> second = Lines(board.dir.Get("JUXO2.CFG"));
  EXPECT_EQ(second[0], "; Tarnwicke's Node Info for Node 2");
  EXPECT_EQ(second[1], "SystemName Node 2");
  EXPECT_EQ(second[6], "LockedBPS 9600");
  EXPECT_EQ(second[2], lines[2]);  // node 1's line, not made again for node 2
}

TEST(BoardScript, ASecondCreateIsRefusedOrWithIfMissingLeavesTheNodeAlone) {
  Board board;
  board.Make(3);
  const std::string third = board.dir.Get("JUXO3.CFG");
  const int saves = board.Saves();
  const CommandResult again = board.Create({"2-4"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "juxocfg: JUXO2.CFG: the node exists already\n"
            "juxocfg: JUXO3.CFG: the node exists already\n");
  EXPECT_FALSE(board.dir.Has("JUXO4.CFG")) << "nothing is made once one is refused";
  board.options.if_missing = true;
  EXPECT_EQ(board.Create({"1-4", "SystemName=Late"}).status, 0);
  EXPECT_EQ(board.Saves(), saves + 1);  // node 4 alone
  EXPECT_EQ(board.dir.Get("JUXO3.CFG"), third);
  EXPECT_EQ(Lines(board.dir.Get("JUXO4.CFG"))[1], "SystemName Late");
}

TEST(BoardScript, RangesListsAndAllNameSeveralNodes) {
  Board board;
  board.Make(3);
  board.dir.Put("JUXO9.CFG", NodeFile(9, "After a gap"));
  EXPECT_EQ(board.Set({"all", "InactivityTimeout=60"}).status, 0);
  for (const char* name : {"JUXO1.CFG", "JUXO2.CFG", "JUXO3.CFG", "JUXO9.CFG"}) {
    EXPECT_EQ(Lines(board.dir.Get(name))[5], "InactivityTimeout 60") << name;
  }
  const CommandResult got = board.Get({"3,1-2", "InactivityTimeout"});
  EXPECT_EQ(got.out,
            "[node 1]\nInactivityTimeout=60\n[node 2]\nInactivityTimeout=60\n"
            "[node 3]\nInactivityTimeout=60\n");
  // A node without a file is named before any file is written.
  const int saves = board.Saves();
  const CommandResult missing = board.Set({"2-4", "InactivityTimeout=5"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "juxocfg: JUXO4.CFG: no such node; create it with --create\n");
  EXPECT_EQ(board.Saves(), saves);
  for (const char* word : {"4-2", "1,", ",1", "1-", "0-3", "2-32768", "1;2"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(board.Set({word, "InactivityTimeout=5"}).status, 2);
  }
  EXPECT_EQ(board.Create({"all"}).status, 2) << "all names files that exist";
}

TEST(BoardScript, PercentNIsTheNodesNumberOnlyInTheCommandsOwnWords) {
  Board board;
  board.Make(3);
  EXPECT_EQ(board.Set({"2-3", "SystemName=Node %N, 100%% %x"}).status, 0);
  EXPECT_EQ(Lines(board.dir.Get("JUXO2.CFG"))[1], "SystemName Node 2, 100% %x");
  EXPECT_EQ(Lines(board.dir.Get("JUXO3.CFG"))[1], "SystemName Node 3, 100% %x");
  EXPECT_EQ(board.Set({"2", "-"}, "SystemName=Node %N\n").status, 0);
  EXPECT_EQ(Lines(board.dir.Get("JUXO2.CFG"))[1], "SystemName Node %N");
}

TEST(BoardScript, ValuesThatAreThereAlreadyWriteNothing) {
  Board board;
  board.Make(2);
  const int saves = board.Saves();
  EXPECT_EQ(board.Set({"2", "SystemName=The Board", "personality=standard"}).status, 0);
  // Without JUXO.KEY the values are the defaults that --get global shows:
  // giving them makes no file.
  EXPECT_EQ(board.Set({"global", "PlaysPerDay=5", "Multinode=off"}).status, 0);
  EXPECT_EQ(board.Saves(), saves);
  EXPECT_FALSE(board.dir.Has("JUXO.KEY"));
  EXPECT_EQ(board.Set({"global", "PlaysPerDay=5", "Multinode=0"}).status, 0);
  EXPECT_EQ(board.Saves(), saves);
  EXPECT_EQ(board.Set({"global", "PlaysPerDay=6"}).status, 0);  // creates it
  EXPECT_EQ(board.Saves(), saves + 1);
  // Its fourth line is empty, which reads as OFF: off changes nothing there.
  EXPECT_EQ(board.dir.Get("JUXO.KEY"), "\r\n\r\n6\r\n\r\n");
  EXPECT_EQ(board.Set({"global", "Multinode=off"}).status, 0);
  EXPECT_EQ(board.Saves(), saves + 1);
  // A hand-made header is a change: the save writes the node's own.
  board.dir.Put("JUXO2.CFG", "; mine\r\n" + board.dir.Get("JUXO2.CFG").substr(36));
  EXPECT_EQ(board.Set({"2", "SystemName=The Board"}).status, 0);
  EXPECT_EQ(board.Saves(), saves + 2);
}

TEST(BoardScript, ADryRunSaysEachLineThatWouldChangeAndWritesNothing) {
  Board board;
  board.Make(2);
  board.options.dry_run = true;
  const std::string before = board.dir.Get("JUXO2.CFG");
  const int saves = board.Saves();
  const CommandResult set =
      board.Set({"2", "NoFossil=internal", "PortAddress=2F8", "SystemName=The Board"});
  EXPECT_EQ(set.status, 0);
  EXPECT_EQ(set.out,
            "JUXO2.CFG line 8: ;PortAddress 3F8 -> PortAddress 2F8\n"
            "JUXO2.CFG line 10: ;NoFossil -> NoFossil\n");
  const CommandResult create = board.Create({"3", "SystemName=Three"});
  EXPECT_EQ(create.status, 0);
  EXPECT_TRUE(
      create.out.starts_with("JUXO3.CFG: a new file\n"
                             "JUXO3.CFG line 1: -> ; Tarnwicke's Node Info for Node 3\n"
                             "JUXO3.CFG line 2: -> SystemName Three\n"))
      << create.out;
  // The real run's refusals, and a held file, which is not waited for.
  EXPECT_EQ(board.Set({"2", "PortIRQ=16"}).status, 1);
  board.dir.Hold("JUXO2.CFG", MemoryFiles::Against::kReaders);
  const std::int64_t start = board.clock.Milliseconds();
  const CommandResult held = board.Set({"2", "SystemName=X"});
  EXPECT_EQ(held.status, 1);
  EXPECT_EQ(held.err,
            "juxocfg: JUXO2.CFG: held by another process (the real run waits up to 20 seconds)\n");
  EXPECT_EQ(board.clock.Milliseconds(), start);
  EXPECT_EQ(board.Saves(), saves);
  EXPECT_EQ(board.dir.Get("JUXO2.CFG"), before);
  EXPECT_FALSE(board.dir.Has("JUXO3.CFG"));
}

TEST(BoardScript, AnExportImportedIntoAnEmptyDirectoryGivesTheSameFiles) {
  for (const Charset charset : {Charset::kUtf8, Charset::kEightBit}) {
    Board board;
    board.options.charset = charset;
    board.Make(3);
    ASSERT_EQ(board.Set({"global", "PlaysPerDay=8", "Multinode=on"}).status, 0);
    // The same CP437 bytes, 0x82 and 0x9B, in each locale's form.
    const std::string cafe = charset == Charset::kUtf8 ? "Caf\xc3\xa9 \xc2\xa2" : "Caf\x82 \x9b";
    ASSERT_EQ(board.Set({"3", "SystemName=" + cafe, "NoFossil=internal", "PortIRQ=3"}).status, 0);
    EXPECT_EQ(Lines(board.dir.Get("JUXO3.CFG"))[1], "SystemName Caf\x82 \x9b");
    const CommandResult exported = board.Export();
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out.substr(0, 28), charset == Charset::kUtf8
                                              ? "# juxocfg export: UTF-8\n[glo"
                                              : "# juxocfg export: CP437\n[glo");

    Board other;
    other.options.charset = Charset::kEightBit;  // the text says its own character set
    const CommandResult imported = other.Import(exported.out);
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(other.dir.Names(), board.dir.Names());
    for (const std::string& name : board.dir.Names()) {
      EXPECT_EQ(other.dir.Get(name), board.dir.Get(name)) << name;
    }
    const int saves = other.Saves();
    EXPECT_EQ(other.Import(exported.out).status, 0);
    EXPECT_EQ(other.Saves(), saves) << "a second import writes nothing";
  }
}

// Boards as every scripted command makes them: each passes --check, its
// export imported into an empty directory gives the same files (JUXO.KEY's
// multinode line compared by what it means, an empty one being OFF), and
// what --get and --export print, given back, writes nothing.
TEST(BoardScript, EveryBoardTheCommandsMakeComesBackFromItsExport) {
  using Script = std::function<void(Board&)>;
  auto create_first = [](Board& b) { b.Make(1); };
  const std::vector<std::pair<std::string, Script>> boards = {
      {"node 1 alone, no JUXO.KEY", [&](Board& b) { b.Make(1); }},
      {"plays per day first, so the multinode line stays empty",
       [&](Board& b) {
         create_first(b);
         ASSERT_EQ(b.Set({"global", "PlaysPerDay=8"}).status, 0);
       }},
      {"every setting of several nodes",
       [&](Board& b) {
         b.Make(3);
         ASSERT_EQ(b.Set({"global", "Multinode=on", "PlaysPerDay=12"}).status, 0);
         ASSERT_EQ(b.Set({"2-3", "SystemName=Node %N", "LockedBPS=19200", "Personality=Wildcat",
                          "InactivityTimeout=90"})
                       .status,
                   0);
         ASSERT_EQ(b.Set({"3", "NoFossil=internal", "PortAddress=2F8", "PortIRQ=3"}).status, 0);
         ASSERT_EQ(b.Set({"2", "NoFossil=FOSSIL"}).status, 0);
       }},
      {"pairs from standard input, and an import",
       [&](Board& b) {
         create_first(b);
         ASSERT_EQ(b.Set({"1", "-"}, "LockedBPS=0\nNoFossil=internal\n").status, 0);
         ASSERT_EQ(b.Import("# juxocfg export: CP437\n[global]\nMultinode=1\n"
                            "[node 4]\nSystemName=Four\n")
                       .status,
                   0);
       }},
  };
  for (const auto& [name, script] : boards) {
    SCOPED_TRACE(name);
    Board board;
    script(board);
    for (const std::string& found : Found(board.dir)) {
      if (!found.starts_with("problem: ")) continue;
      ADD_FAILURE() << found;
    }
    const CommandResult exported = board.Export();
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out.find("[global]") != std::string::npos, board.dir.Has("JUXO.KEY"));

    Board other;
    const CommandResult imported = other.Import(exported.out);
    ASSERT_EQ(imported.status, 0) << imported.err;
    ASSERT_EQ(other.dir.Names(), board.dir.Names());
    for (const std::string& file : board.dir.Names()) {
      if (file != "JUXO.KEY") {
        EXPECT_EQ(other.dir.Get(file), board.dir.Get(file)) << file;
        continue;
      }
      std::vector<std::string> made = Lines(board.dir.Get(file));
      std::vector<std::string> back = Lines(other.dir.Get(file));
      ASSERT_EQ(made.size(), 4u);
      ASSERT_EQ(back.size(), 4u);
      EXPECT_EQ(DecimalValue(made[3]) == 1, DecimalValue(back[3]) == 1);
      made.pop_back();
      back.pop_back();
      EXPECT_EQ(back, made);
    }

    // Given back as printed, nothing changes and nothing is written.
    const int saves = board.Saves();
    EXPECT_EQ(board.Import(exported.out).status, 0);
    const CommandResult global = board.Get({"global"});
    EXPECT_EQ(global.err, "");
    EXPECT_EQ(board.Set({"global", "-"}, global.out).status, 0);
    for (const std::string& file : board.dir.Names()) {
      if (file == "JUXO.KEY") continue;
      const std::string node = file.substr(4, file.size() - 8);
      // A port line kept commented out on the internal routines is printed
      // behind a "#", which --set - passes over.
      const CommandResult got = board.Get({node});
      EXPECT_EQ(board.Set({node, "-"}, got.out).status, 0) << file;
    }
    EXPECT_EQ(board.Saves(), saves);
  }
}

TEST(BoardScript, AnImportIsCheckedWholeBeforeAnyFileIsWritten) {
  struct Case {
    std::string text;
    int status;
  } cases[] = {
      {"[global]\nPlaysPerDay=3\n", 2},  // no character set
      {"# juxocfg export: KOI8-R\n[global]\n", 2},
      {"# juxocfg export: CP437\nPlaysPerDay=3\n", 2},  // before any section
      {"# juxocfg export: CP437\n[node 0]\n", 2},
      {"# juxocfg export: CP437\n[node 2]\n[node 2]\n", 2},
      {"# juxocfg export: CP437\n[global]\nPlaysPerDay=3\n[node 2]\nPortIRQ=16\n", 1},
      {"# juxocfg export: UTF-8\n[node 2]\nSystemName=Caf\x82\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Board board;
    board.Make(2);
    const int saves = board.Saves();
    EXPECT_EQ(board.Import(c.text).status, c.status);
    EXPECT_EQ(board.Saves(), saves);
  }
}

// A file that would refuse its save is found before any file is written;
// only a change made after that first pass, here a refusal that comes while
// node 2 is being saved, can stop a command midway, and then the files
// saved before it are named.
TEST(BoardScript, AFailureMidwayNamesTheFilesSavedBeforeIt) {
  Board board;
  board.Make(3);
  board.dir.Refuse("JUXO3.CFG", MemoryFiles::Refusal::kWriting);
  const int saves = board.Saves();
  const CommandResult refused = board.Set({"1-3", "InactivityTimeout=9"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "juxocfg: JUXO3.CFG: cannot be saved: Permission denied\n");
  EXPECT_EQ(board.Saves(), saves);

  board.dir.Allow("JUXO3.CFG");
  board.dir.DuringUpdate("JUXO2.CFG", [&] {
    board.dir.Refuse("JUXO3.CFG", MemoryFiles::Refusal::kWriting, FileFault::kReadOnlyFileSystem);
  });
  const CommandResult midway = board.Set({"1-3", "InactivityTimeout=9"});
  EXPECT_EQ(midway.status, 1);
  EXPECT_EQ(midway.err,
            "juxocfg: JUXO3.CFG: cannot be saved: Read-only file system\n"
            "juxocfg: saved before that: JUXO1.CFG, JUXO2.CFG\n");
  EXPECT_EQ(board.Saves(), saves + 2);
}

}  // namespace
}  // namespace juxo::test
