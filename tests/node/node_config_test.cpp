/*
 * Checks how a node's settings travel between its JUXO file and the NodeState, using a directory
 * held in memory. A typical test puts raw bytes in the directory, points the state at a name with
 * Select, then loads, edits RawLines and saves. RawLines holds what a save writes, while
 * DisplayValues holds what a load works out for the screens. The status in state.loaded ties the
 * steps together: a save after kMissing creates the file, and a save after kFailed is refused.
 * Calls go through the screens' wrappers, so messages and pauses are checked along with the bytes.
 */
#include "config/node_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/setting_screens.h"
#include "node_fixture.h"

namespace juxo::test {
namespace {

// The name carries the plain decimal number with its sign and no padding. -32768 is the edge case,
// as its magnitude, 32768, does not fit in 16 bits.
TEST(MakeNodeFileName, FormsDecimalNamesWithoutLeadingZeros) {
  EXPECT_EQ(MakeNodeFileName(1), "JUXO1.CFG");
  EXPECT_EQ(MakeNodeFileName(12), "JUXO12.CFG");
  EXPECT_EQ(MakeNodeFileName(0), "JUXO0.CFG");
  EXPECT_EQ(MakeNodeFileName(-1), "JUXO-1.CFG");
  EXPECT_EQ(MakeNodeFileName(-32768), "JUXO-32768.CFG");
}

// The slot decides which setting a line is; the keyword in it is not checked. A setting's display
// value is what follows the first blank, so ";PortAddress 2F8" in slot 7 shows "2F8" despite the
// semicolon. Slots 0, 9 and 10 are shown whole instead.
TEST(LoadNodeConfig, ReadsLinesByPositionWithTheirDisplayValues) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", CrLfFile({
                             "; Tarnwicke's Node Info for Node 9",
                             "SystemName",                  // bare keyword
                             " BBSDir C:\\X\\DOOR.SYS",     // leading blank
                             "DoorDir C:\\TARN   ",         // trailing blanks
                             "InactivityTimeout 60",        // out of order: read by position
                             "Personality PCBoard",         //
                             ";LockedBPS Not Locked",       // commented: its value still shows
                             ";PortAddress 2F8",            //
                             "PortIRQ  3",                  // only the first blank goes
                             ";NoFossil",                   // line 9 stays whole
                             "Reserved10 kept  as read  ",  //
                         }));
  w.Select(1, "JUXO1.CFG");
  LoadNodeForScreen(w.io, w.state);

  const auto& raw = w.state.config.RawLines;
  const auto& shown = w.state.config.DisplayValues;
  EXPECT_EQ(w.state.loaded, LoadStatus::kLoaded);
  EXPECT_EQ(raw[0], "; Tarnwicke's Node Info for Node 9");
  EXPECT_EQ(shown[0], raw[0]);
  EXPECT_EQ(raw[1], "SystemName");
  // Without a blank there is no value, so a bare keyword shows as empty and not as its own name.
  EXPECT_EQ(shown[1], "");
  EXPECT_EQ(raw[2], " BBSDir C:\\X\\DOOR.SYS");
  // The first blank here is the leading one, so the cut falls before the keyword and the keyword
  // stays in the value.
  EXPECT_EQ(shown[2], "BBSDir C:\\X\\DOOR.SYS");
  EXPECT_EQ(raw[3], "DoorDir C:\\TARN");
  EXPECT_EQ(shown[3], "C:\\TARN");
  EXPECT_EQ(shown[4], "60");
  EXPECT_EQ(shown[5], "PCBoard");
  // The cut is made once, at the first blank, so a value may hold blanks of its own.
  EXPECT_EQ(shown[6], "Not Locked");
  EXPECT_EQ(shown[7], "2F8");
  EXPECT_EQ(shown[8], " 3");
  EXPECT_EQ(shown[9], ";NoFossil");
  // Trimming touches the end of a line only: the two blanks inside it must survive, or a save
  // would alter text the user wrote.
  EXPECT_EQ(raw[10], "Reserved10 kept  as read");
  EXPECT_EQ(shown[10], raw[10]);
  // The lines the file lacks are empty.
  for (std::size_t i = 11; i < kNodeLines; ++i) {
    EXPECT_EQ(raw[i], "") << i;
    EXPECT_EQ(shown[i], "") << i;
  }
  EXPECT_EQ(w.console.Transcript(), "");
  EXPECT_TRUE(w.console.Pauses().empty());
}

// Line feeds alone separate lines, carriage returns vanish wherever they stand, and Ctrl-Z ends
// the input even in mid-line. "SystemName A", Ctrl-Z, "BC" therefore loads as "SystemName A", and
// the BBSDir line after it is lost. The literals are split after \x1a because a hex escape takes
// in every hex digit that follows, and the B would become part of it.
TEST(LoadNodeConfig, LineEndsAndTheEndOfFile) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // the slots expected, from 0; the rest empty
  } cases[] = {
      {"bare LF", "; h\nSystemName A\nBBSDir B\n", {"; h", "SystemName A", "BBSDir B"}},
      {"no final line end", "; h\r\nSystemName A", {"; h", "SystemName A"}},
      {"carriage returns dropped", "; h\r\r\nSystem\rName A\r\n", {"; h", "SystemName A"}},
      {"Ctrl-Z ends the file",
       "; h\r\nSystemName A\r\n\x1a"
       "BBSDir B\r\n",
       {"; h", "SystemName A"}},
      {"Ctrl-Z inside a value",
       "; h\r\nSystemName A\x1a"
       "BC\r\nBBSDir B\r\n",
       {"; h", "SystemName A"}},
      {"empty file", "", {}},
      {"empty lines keep their slots",
       "; h\r\n\r\n\r\nDoorDir D\r\n",
       {"; h", "", "", "DoorDir D"}},
  };
  for (const auto& c : cases) {
    NodeWorld w;
    w.dir.Put("JUXO1.CFG", c.bytes);
    w.Select(1, "JUXO1.CFG");
    LoadNodeForScreen(w.io, w.state);
    // An empty file is still a loaded one with seventeen empty lines; kMissing is kept for a file
    // that is not there.
    EXPECT_EQ(w.state.loaded, LoadStatus::kLoaded) << c.what;
    for (std::size_t i = 0; i < kNodeLines; ++i) {
      // Slots past the end of the case's list must be empty too, so a line that lands in the wrong
      // slot is caught.
      std::string expected = i < c.lines.size() ? c.lines[i] : "";
      EXPECT_EQ(w.state.config.RawLines[i], expected) << c.what << ", line " << i;
    }
  }
}

// A long line must neither be cut nor spill over into the next slot, which would shift each
// setting after it. The lengths are 11 + 40 = 51 and 7 + 63 = 70 characters.
TEST(LoadNodeConfig, LongLinesKeepTheirOwnSlotAndSurviveASave) {
  NodeWorld w;
  std::string line51 = "SystemName " + std::string(40, 'x');  // 51 characters
  std::string line70 = "BBSDir " + std::string(63, 'y');      // 70 characters
  ASSERT_EQ(line51.size(), 51u);
  ASSERT_EQ(line70.size(), 70u);
  std::vector<std::string> lines{NodeHeader(1), line51, line70};
  auto settings = NodeSettings("Board");
  // NodeSettings begins at slot 1, so skipping two entries leaves out SystemName and BBSDir, which
  // the long lines replace.
  lines.insert(lines.end(), settings.begin() + 2, settings.end());
  std::string bytes = CrLfFile(lines);
  w.dir.Put("JUXO1.CFG", bytes);
  w.Select(1, "JUXO1.CFG");

  LoadNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.state.config.RawLines[kSystemName], line51);
  EXPECT_EQ(w.state.config.RawLines[kBBSDir], line70);
  EXPECT_EQ(w.state.config.DisplayValues[kBBSDir], std::string(63, 'y'));
  EXPECT_EQ(w.state.config.RawLines[kDoorDir], "DoorDir C:\\DOORS\\TARN");
  EXPECT_EQ(w.state.config.RawLines[16], "Reserved16 last");

  SaveWholeForScreen(w.io, w.state);
  // The bytes can match exactly because the header already names node 1 and no line ends in
  // blanks; a save would change either.
  EXPECT_EQ(w.dir.Get("JUXO1.CFG"), bytes);
}

// Both loads share one state. The second file has two lines, so slots 2 to 16 would still show
// node 1's settings if the load did not clear them first.
TEST(LoadNodeConfig, LinesTheFileLacksNeverKeepTheNodeShownBefore) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  w.dir.Put("JUXO2.CFG", CrLfFile({NodeHeader(2), "SystemName Second"}));
  w.Select(1, "JUXO1.CFG");
  LoadNodeForScreen(w.io, w.state);
  w.Select(2, "JUXO2.CFG");
  LoadNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.state.config.DisplayValues[kSystemName], "Second");
  for (std::size_t i = 2; i < kNodeLines; ++i) {
    EXPECT_EQ(w.state.config.RawLines[i], "") << i;
    EXPECT_EQ(w.state.config.DisplayValues[i], "") << i;
  }
}

// A load never creates a file: a missing one shows empty values without a
// message, and the save that follows creates it.
TEST(LoadNodeConfig, AMissingFileShowsEmptyValuesAndIsCreatedByTheSave) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  w.Select(3, "JUXO3.CFG");
  // Stale text is planted here so that the empty lines below prove the load cleared it.
  w.state.config.RawLines[kSystemName] = "SystemName Node before";
  LoadNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.state.loaded, LoadStatus::kMissing);
  EXPECT_FALSE(w.dir.Has("JUXO3.CFG"));
  for (std::size_t i = 0; i < kNodeLines; ++i) EXPECT_EQ(w.state.config.RawLines[i], "");
  EXPECT_EQ(w.console.Transcript(), "");
  SaveWholeForScreen(w.io, w.state);
  std::string expected = "; Tarnwicke's Node Info for Node 3\r\n";
  // The header and sixteen empty lines make up the full seventeen; a save writes every slot even
  // when nothing is set.
  for (int i = 0; i < 16; ++i) expected += "\r\n";
  EXPECT_EQ(w.dir.Get("JUXO3.CFG"), expected);
  // The save moves the status on from kMissing, since the file now exists and matches the state.
  EXPECT_EQ(w.state.loaded, LoadStatus::kLoaded);
}

// The extra line is the eighteenth. The load has no slot for it, so the next save drops it from
// the file.
TEST(LoadNodeConfig, LinesBeyondTheSeventeenthAreNotKept) {
  NodeWorld w;
  std::string bytes = NodeFile(1, "Board") + "Extra line\r\n";
  w.dir.Put("JUXO1.CFG", bytes);
  w.Select(1, "JUXO1.CFG");
  LoadNodeForScreen(w.io, w.state);
  SaveWholeForScreen(w.io, w.state);
  EXPECT_EQ(w.dir.Get("JUXO1.CFG"), NodeFile(1, "Board"));
}

// The header is built from CurrentNode and not from the loaded slot 0: the file says node 7, yet
// the save writes node 2.
TEST(SaveNodeConfig, WritesAFreshHeaderAndSixteenTrimmedLines) {
  NodeWorld w;
  w.dir.Put("JUXO2.CFG", NodeFile(7, "Board"));  // the header names another node
  w.Select(2, "JUXO2.CFG");
  LoadNodeForScreen(w.io, w.state);
  w.state.config.RawLines[kLockedBPS] = "LockedBPS 9600  \r\n";
  w.state.config.RawLines[kSystemName] = "SystemName ";  // an empty value leaves the bare keyword
  SaveWholeForScreen(w.io, w.state);

  auto expected = NodeSettings("Board");
  // The header is not inserted yet, so these indexes are one below the slots: expected[5] is slot
  // 6, kLockedBPS.
  expected[0] = "SystemName";
  expected[5] = "LockedBPS 9600";
  expected.insert(expected.begin(), NodeHeader(2));
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), CrLfFile(expected));
  // Trimmed in place too.
  EXPECT_EQ(w.state.config.RawLines[kLockedBPS], "LockedBPS 9600");
  EXPECT_EQ(w.state.config.RawLines[kSystemName], "SystemName");
  EXPECT_EQ(w.console.Transcript(), "");
}

// The numbers are zero, a negative one and both ends of the 16-bit range. No file exists at first,
// so each load gives kMissing and the save makes the file from the header and empty lines.
TEST(SaveNodeConfig, HeaderCarriesNegativeAndZeroNodes) {
  for (int node : {0, -1, -32768, 32767}) {
    NodeWorld w;
    std::string name = MakeNodeFileName(static_cast<std::int16_t>(node));
    w.Select(node, name);
    LoadNodeForScreen(w.io, w.state);
    SaveWholeForScreen(w.io, w.state);
    std::string bytes = w.dir.Get(name);
    EXPECT_EQ(bytes.substr(0, bytes.find('\r')), NodeHeader(node));
    EXPECT_EQ(bytes, CrLfFile({NodeHeader(node), "", "", "", "", "", "", "", "", "", "", "", "", "",
                               "", "", ""}));
  }
}

// Counting stops at the first number without a file: with 1, 2, 3 and 5 present the result is 3.
// Case is ignored, but JUXO02.CFG does not stand for node 2, because the name must be the unpadded
// one.
TEST(CountNodeFiles, CountsConsecutiveFilesFromNodeOne) {
  struct Case {
    std::vector<std::string> present;
    int count;
  } cases[] = {
      {{}, 0},
      {{"JUXO2.CFG"}, 0},
      {{"JUXO1.CFG"}, 1},
      {{"JUXO1.CFG", "JUXO2.CFG", "JUXO3.CFG", "JUXO5.CFG"}, 3},
      {{"juxo1.cfg", "Juxo2.Cfg"}, 2},
      {{"JUXO1.CFG", "JUXO02.CFG"}, 1},
  };
  for (const auto& c : cases) {
    NodeWorld w;
    for (const auto& name : c.present) w.dir.Put(name, "");
    // Node 4 and its padded name are unrelated to the count; they must come through unchanged,
    // because counting may not move the state.
    w.Select(4, "JUXO007.CFG");
    CountNodeFiles(w.io.files, w.io.clock, w.state);
    EXPECT_EQ(w.state.NodeCount, c.count) << c.present.size();
    EXPECT_EQ(w.state.CurrentNode, 4);
    EXPECT_EQ(w.state.NodeFileName, "JUXO007.CFG");
    // With 1, 2, 3 and 5 present the count has to look for JUXO4.CFG, and looking must not create
    // it.
    EXPECT_FALSE(w.dir.Has("JUXO4.CFG"));
  }
}

// The copy passes through the state: node 1's lines are loaded, then saved under node 5's name
// with a fresh header. The state is left showing the copied settings, so no further load is
// needed.
TEST(CreateNodeFromFirst, CopiesNodeOneUnderTheCurrentNodesHeader) {
  NodeWorld w;
  std::string first = NodeFile(1, "First Board");
  w.dir.Put("JUXO1.CFG", first);
  w.Select(5, "JUXO5.CFG");
  CreateNodeForScreen(w.io, w.state);

  EXPECT_EQ(w.dir.Get("JUXO5.CFG"), NodeFile(5, "First Board"));
  EXPECT_EQ(w.dir.Get("JUXO1.CFG"), first);
  EXPECT_EQ(w.state.NodeFileName, "JUXO5.CFG");
  EXPECT_EQ(w.state.CurrentNode, 5);
  EXPECT_EQ(w.state.config.DisplayValues[kSystemName], "First Board");
  EXPECT_EQ(w.console.Transcript(), "");
  EXPECT_TRUE(w.console.Pauses().empty());
}

// Files are found whatever the case of their names, and a save writes to the file that was found.
TEST(NodeFileNames, ALowerCaseFileIsNodeOnesAndKeepsItsSpelling) {
  NodeWorld w;
  w.dir.Put("juxo1.cfg", NodeFile(1, "Lower"));
  w.Select(1, "JUXO1.CFG");
  LoadNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.state.config.DisplayValues[kSystemName], "Lower");
  w.state.config.RawLines[kSystemName] = "SystemName Changed";
  SaveWholeForScreen(w.io, w.state);
  EXPECT_EQ(w.dir.Get("juxo1.cfg"), NodeFile(1, "Changed"));
  // Has matches the exact spelling, so this shows that no second file appeared beside the
  // lower-case one.
  EXPECT_FALSE(w.dir.Has("JUXO1.CFG"));
}

// A failed load leaves every line empty. Saving from there would replace good settings with
// blanks, so the save is refused until a load succeeds, even when the file can be opened again.
TEST(NodeFileFailures, AFileThatCouldNotBeLoadedIsNeverOverwritten) {
  NodeWorld w;
  std::string second = NodeFile(2, "Second");
  w.dir.Put("JUXO2.CFG", second);
  w.state.CurrentNode = 2;
  w.state.NodeFileName = "JUXO2.CFG";

  w.dir.Refuse("JUXO2.CFG");
  LoadNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.state.loaded, LoadStatus::kFailed);
  EXPECT_EQ(w.console.Transcript(), "Can't open JUXO2.CFG");
  EXPECT_EQ(w.console.Pauses(), std::vector<int>{5000});
  for (std::size_t i = 0; i < kNodeLines; ++i) EXPECT_EQ(w.state.config.RawLines[i], "") << i;

  // The other node lets go; a screen changes one line and saves: refused.
  w.dir.Allow("JUXO2.CFG");
  w.state.config.RawLines[kLockedBPS] = "LockedBPS 9600";
  std::size_t mark = w.console.Transcript().size();
  SaveWholeForScreen(w.io, w.state);
  EXPECT_EQ(w.console.TranscriptSince(mark), "Can't open JUXO2.CFG");
  EXPECT_EQ(w.console.Pauses(), (std::vector<int>{5000, 5000}));
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), second);

  // Once a load succeeds, saves write again.
  LoadNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.state.loaded, LoadStatus::kLoaded);
  w.state.config.RawLines[kSystemName] = "SystemName Renamed";
  SaveWholeForScreen(w.io, w.state);
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), NodeFile(2, "Renamed"));
  // Still two pauses: the successful load and save add none.
  EXPECT_EQ(w.console.Pauses().size(), 2u);
}

// The first message comes from loading node 1. The second comes from the save, refused because of
// that failed load, although nothing blocks JUXO5.CFG itself.
TEST(NodeFileFailures, NoCopyIsMadeWhenNodeOneCannotBeLoaded) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  w.dir.Refuse("juxo1.cfg");  // in any case
  w.state.CurrentNode = 5;
  w.state.NodeFileName = "JUXO5.CFG";
  CreateNodeForScreen(w.io, w.state);
  EXPECT_EQ(w.console.Transcript(), "Can't open JUXO1.CFGCan't open JUXO5.CFG");
  EXPECT_EQ(w.console.Pauses(), (std::vector<int>{5000, 5000}));
  EXPECT_FALSE(w.dir.Has("JUXO5.CFG"));
  EXPECT_EQ(w.state.NodeFileName, "JUXO5.CFG");
}

// The load succeeds first, so the failure belongs to the save alone. Whether the file can't be
// opened or can't be written, its old bytes must remain, and the message tells the two apart.
TEST(NodeFileFailures, RefusedAndFailedSavesLeaveTheOldFile) {
  struct Case {
    bool refuse_open;
    const char* message;
  } cases[] = {{true, "Can't open JUXO1.CFG"}, {false, "Can't write JUXO1.CFG"}};
  for (const auto& c : cases) {
    NodeWorld w;
    std::string first = NodeFile(1, "First");
    w.dir.Put("JUXO1.CFG", first);
    w.state.CurrentNode = 1;
    w.state.NodeFileName = "JUXO1.CFG";
    LoadNodeForScreen(w.io, w.state);
    ASSERT_EQ(w.state.loaded, LoadStatus::kLoaded);
    w.state.config.RawLines[kSystemName] = "SystemName Changed";
    if (c.refuse_open) w.dir.Refuse("JUXO1.CFG");
    if (!c.refuse_open) w.dir.NextSaveGives(SaveStatus::kCantWrite);
    SaveWholeForScreen(w.io, w.state);
    EXPECT_EQ(w.console.Transcript(), c.message);
    EXPECT_EQ(w.console.Pauses(), std::vector<int>{5000});
    EXPECT_EQ(w.dir.Get("JUXO1.CFG"), first) << c.message;
  }
}

// Configuration files are a few hundred bytes. One over the cap, however it
// came about, is unreadable and never saved over; it still exists for the
// count, so no gap appears.
TEST(NodeFileFailures, AFileOverTheSizeCapIsUnreadableButStillCounts) {
  // The cap is inclusive: a file of exactly kMaxFileBytes loads, and one byte more fails.
  for (std::size_t size : {kMaxFileBytes, kMaxFileBytes + 1, 3 * kMaxFileBytes}) {
    SCOPED_TRACE(size);
    NodeWorld w;
    std::string header = NodeHeader(1) + "\r\nSystemName ";
    // The 2 makes room for the final line end, so the whole comes to exactly `size` bytes.
    std::string bytes = header + std::string(size - header.size() - 2, 'x') + "\r\n";
    w.dir.Put("JUXO1.CFG", bytes);
    w.dir.Put("JUXO2.CFG", NodeFile(2, "Two"));
    CountNodeFiles(w.io.files, w.io.clock, w.state);
    EXPECT_EQ(w.state.NodeCount, 2);
    w.Select(1, "JUXO1.CFG");
    LoadNodeForScreen(w.io, w.state);
    if (size == kMaxFileBytes) {
      EXPECT_EQ(w.state.loaded, LoadStatus::kLoaded);
      EXPECT_EQ(w.state.config.DisplayValues[kSystemName].size(), size - header.size() - 2);
      continue;
    }
    EXPECT_EQ(w.state.loaded, LoadStatus::kFailed);
    EXPECT_EQ(w.console.Transcript(), "Can't open JUXO1.CFG");
    SaveWholeForScreen(w.io, w.state);
    // The oversized file keeps its full content, as the failed load blocks the save.
    EXPECT_EQ(w.dir.Get("JUXO1.CFG"), bytes);
  }
}

}  // namespace
}  // namespace juxo::test
