// What --check finds in hand-edited values: numbers that read otherwise,
// host paths where the game reads DOS paths, UTF-8 bytes where the game
// shows code page 437, and a directory that holds no game at all.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/overview.h"
#include "support/game_directory.h"
#include "support/node_files.h"

namespace juxo::test {
namespace {

// Builds game directories as plain values, with no files behind them, and compares what the check
// says about each with the expected sentences. Read makes a file that opened with the given lines,
// Board puts one JUXO.KEY and one node file together from such values, and Found turns the result
// of CheckFindings into prefixed strings. The table test spoils at most one value of a good board
// per case; the second test takes away the key, or the key and the node. The table compares whole
// lists, so an extra finding fails a case as surely as a missing one.
ReadFile Read(const std::string& name, std::vector<std::string> lines) {
  ReadFile file;
  file.name = name;
  file.outcome = Outcome::kOpened;
  file.lines = std::move(lines);
  return file;
}

// A board of one node whose lines are the standard ones but for `changes`.
GameDirectory Board(const std::string& plays, const std::map<NodeLine, std::string>& changes) {
  GameDirectory directory;
  // `plays` goes in as raw text on the third line, so "007" reaches the check with its zeros, as a
  // hand edit would leave it.
  directory.key = Read("JUXO.KEY", {"Board", "SERIAL", plays, "1"});
  std::vector<std::string> lines{NodeHeader(1)};
  for (const std::string& line : NodeSettings("Board")) lines.push_back(line);
  for (const auto& [line, text] : changes) lines[line] = text;
  directory.nodes.push_back({1, Read("JUXO1.CFG", lines)});
  // Set by hand, since nothing here works it out from the list; it has to agree with the single
  // node 1 pushed above.
  directory.consecutive = 1;
  return directory;
}

std::vector<std::string> Found(const GameDirectory& directory) {
  std::vector<std::string> found;
  for (const Finding& finding : CheckFindings(directory, Charset::kUtf8)) {
    // The prefix puts the kind into the compared text, so a problem that became a note would fail
    // its case even with the same wording.
    found.push_back((finding.kind == FindingKind::kProblem ? "problem: " : "note: ") +
                    finding.text);
  }
  return found;
}

TEST(CheckFindings, HandEditedValuesThatTheGameReadsOtherwise) {
  struct Case {
    const char* title;
    std::string plays;
    std::map<NodeLine, std::string> changes;
    std::vector<std::string> found;
  } cases[] = {
      {"clean", "5", {}, {}},
      {"plays per day over 16 bits",
       "40000",
       {},
       {"problem: JUXO.KEY line 3 plays per day: the plays-per-day value 40000 is over 32767, "
        "so the game and the menu read it as -25536; press N in the main menu and type a "
        "number up to 32767, or run juxocfg --set global PlaysPerDay=NUMBER."}},
      {"plays per day at the top", "32767", {}, {}},
      {"plays per day with leading zeros",
       "007",
       {},
       {"note: JUXO.KEY line 3 plays per day: the plays-per-day value 007 reads as 7, which the "
        "menu shows."}},
      {"a host path for the drop file",
       "5",
       {{kBBSDir, "BBSDir /srv/bbs/node1/DOOR.SYS"}},
       {"problem: JUXO1.CFG line 3 BBSDir: the drop file path /srv/bbs/node1/DOOR.SYS has a "
        "forward slash, but the game runs under DOS and reads DOS paths such as "
        "C:\\BBS\\DOOR.SYS; on node 1, choose (3) in the node setup menu and type the path as "
        "the game sees it, or run juxocfg --set 1 'BBSDir=DIRECTORY\\DOOR.SYS'."}},
      {"a host path for the game",
       "5",
       {{kDoorDir, "DoorDir /srv/tarnwicke"}},
       {"problem: JUXO1.CFG line 4 DoorDir: the game's directory /srv/tarnwicke has a forward "
        "slash, but the game runs under DOS and reads DOS paths such as C:\\DOORS\\TARNWICK; on "
        "node 1, choose (4) in the node setup menu and type the path as the game sees it, or run "
        "juxocfg --set 1 'DoorDir=DIRECTORY'."}},
      {"no drive letter",
       "5",
       {{kDoorDir, "DoorDir \\DOORS\\TW"}},
       {"note: JUXO1.CFG line 4 DoorDir: the game's directory \\DOORS\\TW has no drive letter, "
        "so the game takes it on whatever drive is current."}},
      {"a trailing backslash",
       "5",
       {{kDoorDir, "DoorDir C:\\DOORS\\"}},
       {"problem: JUXO1.CFG line 4 DoorDir: the game's directory C:\\DOORS\\ ends in a "
        "backslash, which its screen says not to type; on node 1, choose (4) in the node setup "
        "menu and type it without one, or run juxocfg --set 1 'DoorDir=DIRECTORY'."}},
      {"a drive's root", "5", {{kDoorDir, "DoorDir C:\\"}}, {}},
      {"UTF-8 bytes",
       "5",
       {{kSystemName, "SystemName Caf\xC3\xA9"}},
       {"problem: JUXO1.CFG line 2 SystemName: the value holds the bytes of UTF-8 text (├⌐, the "
        "UTF-8 form of é), which the game shows as code page 437, one character a byte; on "
        "node 1, choose (2) in the node setup menu and type it again in a UTF-8 locale, or run "
        "juxocfg --set 1 'SystemName=NAME' in one."}},
      {"code page 437 accents and boxes",
       "5",
       {{kSystemName, "SystemName Caf\x82 \xC9\xCD\xBB"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(Found(Board(c.plays, c.changes)), c.found);
  }
}

TEST(CheckFindings, ADirectoryWithoutTheGameIsAProblem) {
  GameDirectory empty;
  // The outcome keeps its default, which the expected finding shows is taken as no JUXO.KEY being
  // there.
  empty.key.name = "JUXO.KEY";
  EXPECT_EQ(Found(empty),
            (std::vector<std::string>{
                "problem: JUXO.KEY: there is neither JUXO.KEY nor any node file here, so this is "
                "probably not the game's directory; run juxocfg in it, or name it with -C."}));
  // A node file alone is a game without its JUXO.KEY: only the note.
  GameDirectory nodes_only = Board("5", {});
  // A fresh ReadFile drops both the lines and the opened outcome that Board gave the key. Clearing
  // the lines alone would leave a key file that opened and was empty, which is another case.
  nodes_only.key = ReadFile{};
  nodes_only.key.name = "JUXO.KEY";
  const std::vector<std::string> found = Found(nodes_only);
  // This has to be an ASSERT: with an empty list, found[0] below would read past its end.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].starts_with("note: JUXO.KEY: there is no JUXO.KEY")) << found[0];
}

}  // namespace
}  // namespace juxo::test
