// The board name, drop file and game directory screens, against a node
// file in a game directory in memory.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "node/setting_screens.h"
#include "node_fixture.h"

namespace juxo::test {
namespace {

// Each test queues every key in advance, calls one screen function on a LoadedNode, and then looks
// at the node file and at what the console received. The file is expected either as the untouched
// bytes of these lines or as SavedWith gives it, with a single line replaced. Tests that check for
// zero keys left prove that the screen read exactly what was typed and ended there. The screen
// texts below are joined with Field to form the expected output.
const NodeLines kStartLines = HandMadeNode();

// The file as a save of node 1 writes it, with `line` replaced.
std::string SavedWith(std::size_t line, const std::string& text) {
  return Saved(kStartLines, {{line, text}});
}

// An empty input field as it is written: the underscores, then as many backspaces to bring the
// cursor to its first column. Field(3) is "___\b\b\b". The width must not be negative, as the cast
// would turn it into a huge length.
std::string Field(int width) {
  return std::string(static_cast<std::size_t>(width), '_') +
         std::string(static_cast<std::size_t>(width), '\b');
}

// Compared character by character, so a change to the wording or to the number of blank lines on
// the screen has to be made here too.
const std::string kSystemNameScreen =
    "\n\n\n\n\n\n\n\nThis is where you enter the name of your Bulletin Board.\n" +
    std::string(13, '\n') +
    "Just hit [ENTER] to leave things the way they are.\n\n"
    "\nEnter System Name: ";

// The entry follows the keyword and one blank, with its leading blanks kept and its trailing ones
// cut: "  My Board  " is stored with three blanks after SystemName. Blanks alone leave the bare
// keyword without its separator. Enter alone saves nothing.
TEST(EditSystemName, StoresTheEntryAsTheWholeLine) {
  struct Case {
    const char* name;
    std::string keys;
    std::optional<std::string> line;  // none: the file is not rewritten
  } cases[] = {
      {"a name", "My Board\r", "SystemName My Board"},
      {"leading blanks kept", "  My Board  \r", "SystemName   My Board"},
      {"blanks only", "   \r", "SystemName"},
      {"empty", "\r", std::nullopt},
      {"high codes", "Caf\x82 \xB3\r", "SystemName Caf\x82 \xB3"},
      // The field takes 40 characters, so the line stays within 51.
      {"too long", std::string(45, 'n') + "\r", "SystemName " + std::string(40, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedNode bench(c.keys);
    EditSystemName(bench.io, bench.state);
    // In the "too long" case this also shows that the field swallowed the five characters it had
    // no room for, leaving none for whatever reads next.
    EXPECT_EQ(bench.console.KeysLeft(), 0u);
    EXPECT_EQ(bench.File(), c.line ? SavedWith(kSystemName, *c.line) : Bytes(kStartLines));
    EXPECT_TRUE(bench.console.Pauses().empty());
  }
}

TEST(EditSystemName, PrintsItsScreenAndAFieldOfForty) {
  LoadedNode bench("\r");
  EditSystemName(bench.io, bench.state);
  EXPECT_EQ(bench.console.Transcript(), kSystemNameScreen + Field(40));
  // Backspaces move the cursor without erasing, so the underscores are still on the line.
  EXPECT_EQ(bench.console.CursorLine(), "Enter System Name: " + std::string(40, '_'));
}

// The example directory in this text is the one the tests pass to EditDoorDir, so the two have to
// change together.
const std::string kDoorDirScreen =
    "\n\n\n"
    "Here you must enter the complete path to your Tarnwicke\n"
    "directory. DO NOT put in the name of the program (JUXO.EXE).\n"
    "DO NOT put in a trailing backslash (\\). Tarnwicke needs this\n"
    "path for proper operation of the door game.\n" +
    std::string(14, '\n') +
    "Just hit [ENTER] to leave things the way they are.\n\n"
    "Example: C:\\GAMES\\TARN\n"
    "\nTarnwicke Path: ";

// The screen asks for no program name and no closing backslash, but the entry is not checked for
// either: the second case is stored with both.
TEST(EditDoorDir, StoresTheEntryAsTyped) {
  struct Case {
    const char* name;
    std::string keys;
    std::optional<std::string> line;
  } cases[] = {
      {"a directory", "D:\\DOORS\\TARN\r", "DoorDir D:\\DOORS\\TARN"},
      {"not examined", "D:\\TARN\\JUXO.EXE\\\r", "DoorDir D:\\TARN\\JUXO.EXE\\"},
      {"leading blanks kept", " D:\\TARN \r", "DoorDir  D:\\TARN"},
      {"blanks only", "  \r", "DoorDir"},
      {"empty", "\r", std::nullopt},
      // The field takes 43 characters, so the line stays within 51.
      {"too long", std::string(50, 'd') + "\r", "DoorDir " + std::string(43, 'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedNode bench(c.keys);
    EditDoorDir(bench.io, bench.state, "C:\\GAMES\\TARN");
    EXPECT_EQ(bench.console.KeysLeft(), 0u);
    EXPECT_EQ(bench.File(), c.line ? SavedWith(kDoorDir, *c.line) : Bytes(kStartLines));
  }
}

TEST(EditDoorDir, ShowsTheProgramDirectoryAsTheExample) {
  LoadedNode bench("\r");
  EditDoorDir(bench.io, bench.state, "C:\\GAMES\\TARN");
  EXPECT_EQ(bench.console.Transcript(), kDoorDirScreen + Field(43));
  // The example is a host path, spelled as the file system spells it.
  EXPECT_EQ(bench.console.HostTranscript(), "C:\\GAMES\\TARN");
  // The example must appear in the host transcript and not among the data, so the way it is
  // written matters as well as the text.
  EXPECT_EQ(bench.console.DataTranscript().find("C:\\GAMES"), std::string::npos);
}

const std::string kDropFileTypeScreen =
    "\n\n\n"
    "Select the dropfile type that Tarnwicke should use\n"
    "If your BBS software isn't listed, pick a dropfile that is\n"
    "compatible with your software. NOTE! Systems such as TriBBS\n"
    "that re-read the DOOR.SYS file should not use that dropfile.\n" +
    std::string(7, '\n') +
    "  (A) - CALLINFO.BBS......WildCat 2.xx\n"
    "  (B) - CHAIN.TXT.........WWIV\n"
    "  (C) - DOOR.SYS..........GAP, PC-Board, RA, Telegard, Wildcat 3.00+\n"
    "                          ( Autodetects 32/52 Line Versions )\n"
    "  (D) - DORINFO1.DEF......QuickBBS, RA, RBBS-PC\n"
    "  (E) - EXITINFO.BBS      ( Autodetects Std. and Ext. Versions )\n"
    "  (F) - SFDOORS.DAT.......Spitfire, TriBBS\n\n\n\n\n\n"
    "  Select DropFile Type : ";

// Stops at the prompt because the width of the field behind it depends on the file name chosen.
// Tests add the fitting Field themselves.
const std::string kDropFilePathScreen =
    "\n\n\n"
    "Here you must enter the complete path to your drop file.\n"
    "DO NOT put in the name of the drop file!\n" +
    std::string(17, '\n') +
    "Just hit [ENTER] to leave things the way they are.\n\n"
    "Example: C:\\BBS\n"
    "Drop File Path: ";

const char kQuestion[] = "Does this look correct? (Y/n) : ";

// The search goes on one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa". An empty part would give the length of the text plus one.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ChooseDropFileType, EveryTypeStoresItsFileNameBehindTheDirectory) {
  struct Type {
    char key;
    std::string file_name;
  } types[] = {{'A', "CALLINFO.BBS"}, {'B', "CHAIN.TXT"},    {'C', "DOOR.SYS"},
               {'D', "DORINFO1.DEF"}, {'E', "EXITINFO.BBS"}, {'F', "SFDOORS.DAT"}};
  for (const Type& type : types) {
    // Both cases of the letter must choose the same type; the sum turns 'C' into 'c'.
    for (char key : {type.key, static_cast<char>(type.key - 'A' + 'a')}) {
      SCOPED_TRACE(std::string(1, key));
      // The first Enter ends the directory, and the second answers the question with yes.
      LoadedNode bench(std::string(1, key) + "C:\\BBS\r\r");
      ChooseDropFileType(bench.io, bench.state);
      EXPECT_EQ(bench.console.KeysLeft(), 0u);
      EXPECT_EQ(bench.File(), SavedWith(kBBSDir, "BBSDir C:\\BBS\\" + type.file_name));
      // Searching backwards from position 0 can match only at the very start, so this asks whether
      // the output begins with the two screens.
      EXPECT_EQ(bench.console.Transcript().rfind(kDropFileTypeScreen + kDropFilePathScreen, 0), 0u);
    }
    // A full field still makes a line of 51: the directory, the backslash
    // added behind it and the file name take 44 characters.
    SCOPED_TRACE(std::string("full field ") + type.key);
    // Of the 51 characters, "BBSDir " takes 7 and the added backslash 1, which leaves 43 for
    // directory and file name. DOOR.SYS with its 8 leaves 35, and CALLINFO.BBS with its 12 leaves
    // 31.
    const std::size_t room = 43 - type.file_name.size();
    // Sixty characters are more than any of these fields holds, so the surplus is refused and the
    // field is full when Enter comes.
    LoadedNode bench(std::string(1, type.key) + std::string(60, 'x') + "\rY");
    ChooseDropFileType(bench.io, bench.state);
    const std::string line = "BBSDir " + std::string(room, 'x') + "\\" + type.file_name;
    EXPECT_EQ(line.size(), 51u);
    EXPECT_EQ(bench.File(), SavedWith(kBBSDir, line));
    EXPECT_NE(bench.console.Transcript().find("Drop File Path: " + Field(static_cast<int>(room))),
              std::string::npos);
  }
}

// Blanks count as an entry, unlike a plain Enter: they are cut to nothing, and the backslash and
// file name still follow. After a plain Enter no question is asked, which is why "C\r" needs no
// answer. In the last case G, 1, Esc and the blank are passed over on the type screen, c chooses
// DOOR.SYS, and only then does \X go into the field.
TEST(ChooseDropFileType, DirectoriesKeysAndAnswers) {
  struct Case {
    const char* name;
    std::string keys;
    std::optional<std::string> line;  // none: the file is not rewritten
  } cases[] = {
      {"closing backslash not doubled", "CC:\\BBS\\\r\r", "BBSDir C:\\BBS\\DOOR.SYS"},
      {"root directory", "CC:\\\r\r", "BBSDir C:\\DOOR.SYS"},
      {"leading blanks kept", "C  C:\\BBS  \r\r", "BBSDir   C:\\BBS\\DOOR.SYS"},
      {"blanks only", "C   \r\r", "BBSDir \\DOOR.SYS"},
      {"empty directory", "C\r", std::nullopt},
      {"line feed confirms", "CC:\\BBS\r\n", "BBSDir C:\\BBS\\DOOR.SYS"},
      {"Y confirms", "CC:\\BBS\rY", "BBSDir C:\\BBS\\DOOR.SYS"},
      {"y confirms", "CC:\\BBS\ry", "BBSDir C:\\BBS\\DOOR.SYS"},
      {"other answers ask again", "CC:\\BBS\rx?Y", "BBSDir C:\\BBS\\DOOR.SYS"},
      {"N starts over", "CC:\\BBS\rNBD:\\WWIV\rY", "BBSDir D:\\WWIV\\CHAIN.TXT"},
      {"n, then empty", "CC:\\BBS\rnB\r", std::nullopt},
      {"n, then Q", "CC:\\BBS\rnQ", std::nullopt},
      {"Q", "Q", std::nullopt},
      {"q", "q", std::nullopt},
      {"keys not offered", "G1\x1b c\\X\r\r", "BBSDir \\X\\DOOR.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedNode bench(c.keys);
    ChooseDropFileType(bench.io, bench.state);
    EXPECT_EQ(bench.console.KeysLeft(), 0u);
    EXPECT_EQ(bench.File(), c.line ? SavedWith(kBBSDir, *c.line) : Bytes(kStartLines));
    EXPECT_TRUE(bench.console.Pauses().empty());
  }
}

TEST(ChooseDropFileType, KeysNotOfferedRedrawTheScreenWithoutAMessage) {
  LoadedNode bench("G");
  // The zero is queued as a key of its own, because inside a string literal it would end the text
  // there.
  bench.console.Key(0).Type("C\r");
  ChooseDropFileType(bench.io, bench.state);
  // One type screen is the first drawing, one answers G and one answers the zero. C then leads to
  // the path screen, whose field is 43 - 8 = 35 wide for DOOR.SYS.
  EXPECT_EQ(bench.console.Transcript(), kDropFileTypeScreen + kDropFileTypeScreen +
                                            kDropFileTypeScreen + kDropFilePathScreen + Field(35));
  EXPECT_TRUE(bench.console.Pauses().empty());
}

TEST(ChooseDropFileType, FunctionKeysSevenToTenChooseAToD) {
  const char* names[] = {"CALLINFO.BBS", "CHAIN.TXT", "DOOR.SYS", "DORINFO1.DEF"};
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f + 7);
    LoadedNode bench("");
    // The scan code of F7, 0x41, is also the letter A, so the four codes read as A to D: f = 2
    // gives 0x43, which is C and stands for DOOR.SYS.
    bench.console.Extended(0x41 + f).Type("C:\\BBS\r\r");
    ChooseDropFileType(bench.io, bench.state);
    EXPECT_EQ(bench.File(), SavedWith(kBBSDir, std::string("BBSDir C:\\BBS\\") + names[f]));
    // The zero draws the screen again; the scan code chooses.
    EXPECT_EQ(Count(bench.console.Transcript(), "  Select DropFile Type : "), 2u);
  }
}

TEST(ChooseDropFileType, AnotherAnswerRepeatsOnlyThePathAndTheQuestion) {
  LoadedNode bench("CC:\\BBS\rzY");
  ChooseDropFileType(bench.io, bench.state);
  const std::string& out = bench.console.Transcript();
  const std::string ask = std::string("\n\nDropfile Path: C:\\BBS\\DOOR.SYS\n\n") + kQuestion;
  const std::size_t first = out.find(ask);
  ASSERT_NE(first, std::string::npos);
  // Everything from the first question on must be exactly two copies, so this also shows that
  // nothing is printed after the Y.
  EXPECT_EQ(out.substr(first), ask + ask);
  // The instructions of the path screen were not drawn a second time.
  EXPECT_EQ(Count(out, "Here you must enter"), 1u);
}

TEST(ChooseDropFileType, NoGoesBackToTheTypeScreen) {
  LoadedNode bench("CC:\\BBS\rn");
  // The q is needed to leave the type screen, which n brings back. It prints nothing, so that
  // screen is the last thing in the output.
  bench.console.Type("q");
  ChooseDropFileType(bench.io, bench.state);
  const std::string& out = bench.console.Transcript();
  EXPECT_EQ(out.substr(out.size() - kDropFileTypeScreen.size()), kDropFileTypeScreen);
  EXPECT_EQ(Count(out, "  Select DropFile Type : "), 2u);
}

TEST(EditDropFilePath, StoresTheGivenFileName) {
  LoadedNode bench("E:\\RA\r\r");
  // Called without the type screen, so the file name comes from the caller and the keys begin with
  // the directory. The result is false once the path has been confirmed and stored.
  EXPECT_FALSE(EditDropFilePath(bench.io, bench.state, "EXITINFO.BBS"));
  EXPECT_EQ(bench.File(), SavedWith(kBBSDir, "BBSDir E:\\RA\\EXITINFO.BBS"));
  // EXITINFO.BBS has 12 characters, which leaves a field of 43 - 12 = 31.
  EXPECT_EQ(bench.console.Transcript().rfind(kDropFilePathScreen + Field(31), 0), 0u);
}

}  // namespace
}  // namespace juxo::test
