/*
 * Drives the node setup menu from typed keys to the files it leaves behind. The keys are queued
 * before the call, so each sequence must include what leaves every screen it opens, and then the
 * menu. The tests read the result from three places: the console transcript, the node number and
 * file name in the state, and the directory. Moves with [ and ] load the node they reach and save
 * it at once, while typing a number writes a file only when that node has none.
 */
#include "node/node_menu.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "node/setting_screens.h"
#include "node_fixture.h"

namespace juxo::test {
namespace {

// Serves both for finding the number in a transcript and for checking it, so its spacing must
// match the drawn menu exactly.
constexpr const char* kNodeNumberLine = "(1) Node Number       : ";
constexpr const char* kInvalidKey = "\nEnter from the selections listed above\n";

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The node number and board name of the last menu drawn.
struct Shown {
  std::string node, board;
};
Shown LastMenu(const std::string& transcript) {
  auto value = [&](const std::string& label) {
    auto at = transcript.rfind(label);
    if (at == std::string::npos) return std::string("<none>");
    at += label.size();
    return transcript.substr(at, transcript.find('\n', at) - at);
  };
  return {value(kNodeNumberLine), value("(2) BBS Name          : ")};
}

// `keys` must end with the key that leaves the menu. Having none left over shows that the menu did
// not return early with keys still queued.
void RunMenu(NodeWorld& w, const std::string& keys) {
  w.console.Type(keys);
  NodeSetupMenu(w.io, w.state, "/games/tarn");
  EXPECT_EQ(w.console.KeysLeft(), 0u) << keys;
}

TEST(DrawNodeSetupMenu, PrintsEverySettingOfTheNode) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "The Lair"));
  w.Select(1, "JUXO1.CFG");
  LoadNodeForScreen(w.io, w.state);
  // The number is changed after the load, so a drawn 12 must come from the state: the file's
  // header says 1.
  w.state.CurrentNode = 12;
  DrawNodeSetupMenu(w.io, w.state);
  EXPECT_EQ(w.console.Transcript(),
            "\n  Tarnwicke v1.00"
            "\n  Node Setup Menu\n\n\n\n"
            "\n  (1) Node Number       : 12"
            "\n  (2) BBS Name          : The Lair"
            "\n  (3) Path to Drop File : C:\\BBS\\DOOR.SYS"
            "\n  (4) Path to Tarnwicke : C:\\DOORS\\TARN"
            "\n  (5) Locked Port Speed : 38400"
            "\n  (6) Fossil/Internal   : INTERNAL: 3F8,4"
            "\n  (7) Status Line Style : Standard"
            "\n  (8) InactivityTimeout : 300\n"
            "\n  (Q) Quit To Main"
            "\n  ([) Go backward a node"
            "\n  (]) Go forward  a node\n\n\n\n\n\n\n"
            "  Enter selection to change or (Q) to Quit.");
  // What came from the file went out as data, nothing else did.
  EXPECT_EQ(w.console.DataTranscript(),
            "The LairC:\\BBS\\DOOR.SYSC:\\DOORS\\TARN384003F84Standard300");
}

TEST(DrawNodeSetupMenu, ComDriverText) {
  struct Case {
    std::vector<std::string> lines_7_to_9;
    std::string shown;
  } cases[] = {
      {{"PortAddress 2E8", "PortIRQ 3", "NoFossil"}, "INTERNAL: 2E8,3"},
      {{";PortAddress 3F8", ";PortIRQ 4", ";NoFossil"}, "FOSSIL"},
      {{"PortAddress 3F8", "PortIRQ 4", "; NoFossil"}, "FOSSIL"},
      {{"PortAddress", "PortIRQ", ""}, "INTERNAL: ,"},
      // A hand-edited file: shown whole.
      {{"PortAddress 0x03F8-0x03FF", "PortIRQ 4 (COM1)", "NoFossil"},
       "INTERNAL: 0x03F8-0x03FF,4 (COM1)"},
  };
  for (const auto& c : cases) {
    NodeWorld w;
    auto settings = NodeSettings("Board");
    for (std::size_t i = 0; i < 3; ++i) settings[6 + i] = c.lines_7_to_9[i];
    settings.insert(settings.begin(), NodeHeader(1));
    w.dir.Put("JUXO1.CFG", CrLfFile(settings));
    w.Select(1, "JUXO1.CFG");
    LoadNodeForScreen(w.io, w.state);
    DrawNodeSetupMenu(w.io, w.state);
    // The line end on each side makes the match cover the whole line, so text left over after
    // FOSSIL would fail.
    EXPECT_NE(w.console.Transcript().find("\n  (6) Fossil/Internal   : " + c.shown + "\n"),
              std::string::npos)
        << c.shown;
  }
}

// The menu selects node 1 on entry even though the state arrives at node 5. A key it does not
// offer costs one message, one pause and one redraw.
TEST(NodeSetupMenu, StartsAtNodeOneAndLeavesOnQ) {
  struct Case {
    const char* what;
    // Keys are numbers here because the zero that comes before a scan code would end a C string.
    std::vector<int> keys;
    int invalid;  // messages expected before the menu is left
  } cases[] = {
      {"Q", {'Q'}, 0},
      {"lower-case q", {'q'}, 0},
      // PgDn: the zero is refused, its scan code is the code of Q.
      {"PgDn", {0, 0x51}, 1},
      {"keys not offered", {'x', '9', '0', ' ', 'S', '{', 13, 27, 'Q'}, 8},
  };
  for (const auto& c : cases) {
    NodeWorld w;
    w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
    w.dir.Put("JUXO5.CFG", NodeFile(5, "Fifth"));
    w.Select(5, "JUXO5.CFG");
    for (int key : c.keys) w.console.Key(key);
    NodeSetupMenu(w.io, w.state, "/games/tarn");

    const std::string& out = w.console.Transcript();
    EXPECT_EQ(w.console.KeysLeft(), 0u) << c.what;
    EXPECT_EQ(w.state.CurrentNode, 1) << c.what;
    EXPECT_EQ(w.state.NodeFileName, "JUXO1.CFG") << c.what;
    EXPECT_EQ(LastMenu(out).board, "First") << c.what;
    EXPECT_EQ(Count(out, kInvalidKey), static_cast<std::size_t>(c.invalid)) << c.what;
    // One drawing on entry and one after each refusal: eight refused keys give nine prompts.
    EXPECT_EQ(Count(out, "Enter selection to change"), static_cast<std::size_t>(c.invalid) + 1)
        << c.what;
    // The parentheses matter: they build that many copies of 3000, where braces would build a list
    // of two numbers.
    EXPECT_EQ(w.console.Pauses(), std::vector<int>(static_cast<std::size_t>(c.invalid), 3000))
        << c.what;
    // Each refusal is followed by the menu: message, then a fresh drawing.
    if (c.invalid > 0) {
      EXPECT_NE(out.find(std::string("Quit.") + kInvalidKey + "\n  Tarnwicke v1.00"),
                std::string::npos)
          << c.what;
    }
  }
}

// Going back from node 1 lands on the count of consecutive files. Files 1 to 4 exist and 5 does
// not, so the target is 4 and JUXO6.CFG is never reached.
TEST(NodeSetupMenu, BackwardFromNodeOneWrapsToTheLastConsecutiveFile) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  w.dir.Put("JUXO2.CFG", NodeFile(2, "Second"));
  w.dir.Put("JUXO3.CFG", NodeFile(3, "Third"));
  // The wrong header, trailing blanks and missing lines each leave a trace if the file is
  // rewritten.
  w.dir.Put("JUXO4.CFG", CrLfFile({NodeHeader(9), "SystemName Fourth   "}));
  w.dir.Put("JUXO6.CFG", NodeFile(6, "Sixth"));  // beyond the gap
  RunMenu(w, "[Q");
  EXPECT_EQ(LastMenu(w.console.Transcript()).node, "4");
  EXPECT_EQ(LastMenu(w.console.Transcript()).board, "Fourth");
  // The move rewrote the file it arrived at: fresh header, trimmed lines, all 17.
  EXPECT_EQ(w.dir.Get("JUXO4.CFG"), CrLfFile({NodeHeader(4), "SystemName Fourth", "", "", "", "",
                                              "", "", "", "", "", "", "", "", "", "", ""}));

  // Stepping back again walks down, no wrap.
  NodeWorld v;
  v.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  v.dir.Put("JUXO2.CFG", NodeFile(2, "Second"));
  RunMenu(v, "[[[Q");  // 1 -> 2 -> 1 -> 2
  EXPECT_EQ(LastMenu(v.console.Transcript()).node, "2");
  EXPECT_EQ(v.state.NodeFileName, "JUXO2.CFG");
}

// The count is 1, so the wrap leads back to node 1. It is still a full move with a load and a
// save, which is why the header changes from 7 to 1.
TEST(NodeSetupMenu, BackwardWithOnlyNodeOneStaysAndRewritesIt) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(7, "First"));
  RunMenu(w, "[Q");
  EXPECT_EQ(LastMenu(w.console.Transcript()).node, "1");
  EXPECT_EQ(w.dir.Get("JUXO1.CFG"), NodeFile(1, "First"));
  EXPECT_EQ(FilesIn(w.dir), std::set<std::string>{"JUXO1.CFG"});
}

// The first ] finds node 2 and saves it again, trimming its name. The second finds no file for
// node 3 and copies node 1, not the node just left. Unlike a typed number, this gives no message
// and no pause.
TEST(NodeSetupMenu, ForwardCreatesTheNextNodeFromNodeOneSilently) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  w.dir.Put("JUXO2.CFG", NodeFile(2, "Second   "));
  RunMenu(w, "]]Q");
  const std::string& out = w.console.Transcript();
  EXPECT_EQ(LastMenu(out).node, "3");
  EXPECT_EQ(LastMenu(out).board, "First");
  EXPECT_EQ(w.dir.Get("JUXO3.CFG"), NodeFile(3, "First"));
  EXPECT_EQ(w.dir.Get("JUXO2.CFG"), NodeFile(2, "Second"));  // passed over: rewritten
  EXPECT_EQ(w.dir.Get("JUXO1.CFG"), NodeFile(1, "First"));
  EXPECT_EQ(out.find("Creating"), std::string::npos);
  EXPECT_TRUE(w.console.Pauses().empty());
}

// Only a save creates a file, and only from settings that were loaded: when
// node 1 cannot be read, moving on leaves no empty files behind.
TEST(NodeSetupMenu, AFailedCopyLeavesNoFileBehind) {
  NodeWorld w;
  // The file exists but fails to load, so each ] tries a copy, fails, and has its save refused.
  w.dir.PutUnreadable("JUXO1.CFG");  // there, but not readable as a file
  RunMenu(w, "]]Q");
  const std::string& out = w.console.Transcript();
  EXPECT_NE(out.find("Can't open JUXO2.CFG"), std::string::npos);
  EXPECT_NE(out.find("Can't open JUXO3.CFG"), std::string::npos);
  // The move itself still happens: the state goes on to node 3 with empty settings although no
  // file was made.
  EXPECT_EQ(LastMenu(out).node, "3");
  EXPECT_EQ(LastMenu(out).board, "");
  EXPECT_EQ(FilesIn(w.dir), std::set<std::string>{"JUXO1.CFG"});
}

// Moving back onto a node without a file still gives it one at once: the
// load finds nothing, without a message, and the save creates it.
TEST(NodeSetupMenu, BackwardOntoAMissingNodeCreatesItsFile) {
  // The directory is empty, so the count is 0 and going back from node 1 leads to node 0.
  NodeWorld w;
  RunMenu(w, "[Q");
  EXPECT_EQ(LastMenu(w.console.Transcript()).node, "0");
  EXPECT_TRUE(w.console.Pauses().empty());
  std::vector<std::string> lines{NodeHeader(0)};
  // Pads the header with empty strings to the seventeen lines that a save writes.
  lines.resize(17);
  EXPECT_EQ(w.dir.Get("JUXO0.CFG"), CrLfFile(lines));
  EXPECT_EQ(FilesIn(w.dir), std::set<std::string>{"JUXO0.CFG"});
}

// Away from node 1, going backward just subtracts one, so 0 leads to -1. Numbers are 16 bits wide
// and wrap at both ends: 32767 forward gives -32768, and -32768 backward gives 32767.
TEST(NodeMoves, BackwardBelowNodeOneAndSixteenBitWrap) {
  struct Case {
    const char* what;
    int from;
    bool forward;
    int to;
    const char* name;
  } cases[] = {
      {"no node file: node 0", 1, false, 0, "JUXO0.CFG"},
      {"the wrap is taken only on leaving node 1", 0, false, -1, "JUXO-1.CFG"},
      {"forward past the top", 32767, true, -32768, "JUXO-32768.CFG"},
      {"backward past the bottom", -32768, false, 32767, "JUXO32767.CFG"},
  };
  for (const auto& c : cases) {
    NodeWorld w;
    w.Select(c.from, MakeNodeFileName(static_cast<std::int16_t>(c.from)));
    if (c.forward) {
      // Forward fills a missing node by copying node 1, so that file must exist. Backward needs no
      // source, since it saves the empty lines of a missing file.
      w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
      GoForwardNode(w.io, w.state);
    } else {
      GoBackwardNode(w.io, w.state);
    }
    EXPECT_EQ(w.state.CurrentNode, c.to) << c.what;
    EXPECT_EQ(w.state.NodeFileName, c.name) << c.what;
    ASSERT_TRUE(w.dir.Has(c.name)) << c.what;
    std::string bytes = w.dir.Get(c.name);
    EXPECT_EQ(bytes.substr(0, bytes.find('\r')), NodeHeader(c.to)) << c.what;
  }
}

// Enter alone takes the shortest way through, so the transcript holds only the screen. The field
// is three underscores followed by three backspaces, which put the cursor back on its first place.
TEST(EnterNodeNumber, ScreenText) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  w.Select(1, "JUXO1.CFG");
  w.console.Type("\r");
  EnterNodeNumber(w.io, w.state);
  EXPECT_EQ(w.console.Transcript(),
            "\n\n\n"
            "Here you can enter a node number to setup another node to\n"
            "work with Tarnwicke. If that node's configuration file already\n"
            "exists, it's settings will be displayed on the screen. If that\n"
            "node's configuration file does not exist, it will be created\n"
            "using node one's settings. Then you will be able to customize\n"
            "the newly created config file to match that node\n"
            "\n\n\n\n\n"
            "\n\n\n\n\n\n\n\n\n"
            "Just hit [ENTER] to stay on the current node.\n\n"
            "Enter Node Number: ___\b\b\b");
}

// The typed text, less trailing blanks, goes into the file name as it stands, and the number is
// read from it separately: "007" gives node 7 in JUXO007.CFG, and "9x " gives node 9 in
// JUXO9x.CFG. Text without a leading number gives node 0. A minus is refused only as the first
// character, so " -5" passes as node -5. Entries with a slash or backslash are refused, and a
// refusal leaves both number and name as they were.
TEST(EnterNodeNumber, Entries) {
  const std::string creating = "by coping JUXO1.CFG\n\n";
  const std::string negative = "\n\nNo NEGATIVE numbers, PLEASE.\n\n";
  const std::string refused = "\n\nThat can't be part of a file name.\n\n";
  struct Case {
    const char* typed;
    int node;          // CurrentNode afterwards
    const char* name;  // NodeFileName afterwards
    std::string message;
    int pause;            // 0: none
    const char* created;  // the new file, or null
  } cases[] = {
      {"\r", 3, "JUXO3.CFG", "", 0, nullptr},
      {"007\r", 7, "JUXO007.CFG", "\n\nCreating JUXO007.CFG " + creating, 8000, "JUXO007.CFG"},
      {"12\r", 12, "JUXO12.CFG", "\n\nCreating JUXO12.CFG " + creating, 8000, "JUXO12.CFG"},
      {"   \r", 0, "JUXO.CFG", "\n\nCreating JUXO.CFG " + creating, 8000, "JUXO.CFG"},
      {"abc\r", 0, "JUXOabc.CFG", "\n\nCreating JUXOabc.CFG " + creating, 8000, "JUXOabc.CFG"},
      {" -5\r", -5, "JUXO -5.CFG", "\n\nCreating JUXO -5.CFG " + creating, 8000, "JUXO -5.CFG"},
      {"9x \r", 9, "JUXO9x.CFG", "\n\nCreating JUXO9x.CFG " + creating, 8000, "JUXO9x.CFG"},
      {"-5\r", 3, "JUXO3.CFG", negative, 5000, nullptr},
      {"-\r", 3, "JUXO3.CFG", negative, 5000, nullptr},
      {"a/b\r", 3, "JUXO3.CFG", refused, 5000, nullptr},
      {"/\r", 3, "JUXO3.CFG", refused, 5000, nullptr},
      {"..\\\r", 3, "JUXO3.CFG", refused, 5000, nullptr},
      {"2\r", 2, "JUXO2.CFG", "", 0, nullptr},  // exists: shown, not rewritten
  };
  for (const auto& c : cases) {
    NodeWorld w;
    w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
    // The header for node 9 and the trailing blanks would not survive a save, so this file shows
    // whether merely displaying node 2 rewrites it.
    w.dir.Put("JUXO2.CFG", NodeFile(9, "Second   "));
    w.dir.Put("JUXO3.CFG", NodeFile(3, "Third"));
    auto before = FilesIn(w.dir);
    w.Select(3, "JUXO3.CFG");
    w.console.Type(c.typed);
    EnterNodeNumber(w.io, w.state);

    const std::string& out = w.console.Transcript();
    // The help text above the field has blank lines of its own, so the search for a message must
    // start at the field.
    auto after_field = out.substr(out.rfind("Enter Node Number: "));
    EXPECT_EQ(w.state.CurrentNode, c.node) << c.typed;
    EXPECT_EQ(w.state.NodeFileName, c.name) << c.typed;
    if (c.message.empty()) {
      EXPECT_EQ(after_field.find("\n\n"), std::string::npos) << c.typed;
    } else {
      // The echo of the typed keys comes between the field and the message, so only the tail is
      // compared.
      EXPECT_EQ(after_field.substr(after_field.size() - c.message.size()), c.message) << c.typed;
    }
    EXPECT_EQ(w.console.Pauses(), c.pause ? std::vector<int>{c.pause} : std::vector<int>{})
        << c.typed;
    if (c.created) {
      before.insert(c.created);
      // The header holds the number and not the typed text: JUXO007.CFG says node 7.
      EXPECT_EQ(w.dir.Get(c.created), NodeFile(c.node, "First")) << c.typed;
      EXPECT_EQ(w.state.config.DisplayValues[kSystemName], "First") << c.typed;
    }
    // `before` now includes the created file, if there is one, so this comparison catches a
    // missing file as well as a stray one.
    EXPECT_EQ(FilesIn(w.dir), before) << c.typed;
    EXPECT_EQ(w.dir.Get("JUXO2.CFG"), NodeFile(9, "Second   ")) << c.typed;
    EXPECT_EQ(w.dir.Get("JUXO3.CFG"), NodeFile(3, "Third")) << c.typed;
  }
}

// The first 1 opens the entry screen, 007 and Enter fill it in, ] moves on and Q leaves. The step
// works from the number, so the next name is the unpadded JUXO8.CFG and the typed zeros are not
// carried over.
TEST(NodeSetupMenu, TypedNodeThenForward) {
  NodeWorld w;
  w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  RunMenu(w, "1007\r]Q");
  const std::string& out = w.console.Transcript();
  EXPECT_NE(out.find("Creating JUXO007.CFG by coping JUXO1.CFG"), std::string::npos);
  EXPECT_NE(out.find(std::string(kNodeNumberLine) + "7\n"), std::string::npos);
  EXPECT_EQ(LastMenu(out).node, "8");
  EXPECT_EQ(w.dir.Get("JUXO007.CFG"), NodeFile(7, "First"));
  EXPECT_EQ(w.dir.Get("JUXO8.CFG"), NodeFile(8, "First"));
  // Node 7's settings live under the name that was typed; the plain spelling must not be created
  // beside it.
  EXPECT_FALSE(w.dir.Has("JUXO7.CFG"));
}

// Each string opens a screen and leaves it without a change, and the Q added below then leaves the
// menu. In "5Q" the first Q closes only the screen.
TEST(NodeSetupMenu, SettingKeysOpenTheirScreensAndComeBack) {
  struct Case {
    const char* keys;  // the key and what leaves its screen unchanged
    const char* screen;
  } cases[] = {
      {"2\r", "This is where you enter the name of your Bulletin Board."},
      {"3A\r", "Select the dropfile type that Tarnwicke should use"},
      {"4\r", "Here you must enter the complete path to your Tarnwicke"},
      {"5Q", "Here you can select the speed of a locked com port."},
      {"6Q", "This is where you set this node up to use either a fossil"},
      {"7Q", "Here you can choose from several different styles for a status line."},
      {"8\r", "This is where you enter the inactivity time in seconds."},
  };
  for (const auto& c : cases) {
    NodeWorld w;
    w.dir.Put("JUXO1.CFG", NodeFile(1, "First"));
    RunMenu(w, std::string(c.keys) + "Q");
    const std::string& out = w.console.Transcript();
    auto screen = out.find(c.screen);
    EXPECT_NE(screen, std::string::npos) << c.keys;
    // The search starts at the screen's text, so the prompt drawn before the key was pressed
    // cannot satisfy it.
    EXPECT_NE(out.find("Enter selection to change", screen), std::string::npos) << c.keys;
    EXPECT_EQ(out.find(kInvalidKey), std::string::npos) << c.keys;
    // The file already has the form a save gives it, so equal bytes mean that no setting changed,
    // whether or not it was written again.
    EXPECT_EQ(w.dir.Get("JUXO1.CFG"), NodeFile(1, "First")) << c.keys;
  }
}

}  // namespace
}  // namespace juxo::test
