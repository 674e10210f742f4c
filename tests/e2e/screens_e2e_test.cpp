// The setting screens end to end: the real program on a pseudo-terminal, one
// pass through every screen, checked by the bytes of the node file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/node_files.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

// Each test puts a known node file in a fresh directory, works the real program through Driver,
// quits, and then compares the whole file with the starting lines after a few edits. Driver pairs
// keys with the text they must bring up, so no key is sent before the screen it is meant for has
// arrived. Open has to come first, because it leads to the node setup menu where the numbered keys
// work. QuitAll has to come before the comparison, so that the file is read after the program has
// ended.
constexpr const char* kMainPrompt = "Enter Selection or (Q) to Quit to DOS";
constexpr const char* kNodePrompt = "Enter selection to change or (Q) to Quit.";
constexpr const char* kScreenPrompt = "Enter Selection or (Q) to Quit to Node Setup Menu";

// Tests edit a copy of these by index, counted from 0: lines[2] is BBSDir and lines[9] is
// NoFossil. The reserved and empty lines let the comparison notice a save that drops, trims or
// moves a line no screen touched.
const std::vector<std::string> kStartLines = {
    "; Tarnwicke's Node Info for Node 1",
    "SystemName Old Board",
    "BBSDir C:\\OLD\\CHAIN.TXT",
    "DoorDir C:\\OLD",
    "Personality Standard",
    "InactivityTimeout 300",
    "LockedBPS 9600",
    "PortAddress 3F8",
    "PortIRQ 4",
    "NoFossil",
    "Reserved10",
    "Reserved11 x",
    "",
    "Reserved13",
    "Reserved14",
    "Reserved15",
    "Reserved16 last",
};

// Drives one session, each time waiting for the screen that a key leads to.
class Driver {
 public:
  explicit Driver(const TempDir& dir) : session_(dir.Path()) {}

  ::testing::AssertionResult Press(const std::string& keys, const std::string& text) {
    // Taken before the keys go out, so that only later output can match. Without it, a prompt
    // still in the output from an earlier visit, such as kNodePrompt, would end the wait at once.
    std::size_t mark = session_.Size();
    session_.Send(keys);
    if (session_.WaitFor(Crlf(text), 10000, mark)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "after " << Escaped(keys) << " no " << Escaped(text)
                                         << " in " << Escaped(session_.Output().substr(mark));
  }

  // From the start to the node setup menu of node 1.
  ::testing::AssertionResult Open() {
    if (!session_.WaitFor(kMainPrompt))
      return ::testing::AssertionFailure() << "no main menu: " << Escaped(session_.Output());
    return Press("S", kNodePrompt);
  }

  // The first Q goes back to the main menu, and the second is sent only to end the program, which
  // must exit with code 0.
  void QuitAll() {
    EXPECT_TRUE(Press("Q", kMainPrompt));
    session_.Send("Q");
    EXPECT_TRUE(session_.WaitExit().Exited(0));
  }

 private:
  PtySession session_;
};

// A line of the node setup menu, as it shows a value.
std::string Shown(const std::string& label, const std::string& value) {
  // The line breaks on both sides make the match cover the value to its end: 1200 on the screen
  // does not pass for an expected 120.
  return "\n  " + label + value + "\n";
}

TEST(SettingScreensE2E, BoardAndPaths) {
  TempDir dir;
  dir.Put("JUXO1.CFG", CrLfFile(kStartLines));
  Driver run(dir);
  ASSERT_TRUE(run.Open());

  ASSERT_TRUE(run.Press("2", "\nEnter System Name: " + std::string(40, '_')));
  // The blank typed first is kept and the two at the end are cut. The stored line therefore has
  // two blanks after SystemName, the separator and the typed one.
  ASSERT_TRUE(
      run.Press(" Harbour Lights  \r", Shown("(2) BBS Name          : ", " Harbour Lights")));

  // F7 sends an escape sequence that the program reads as 0 and 0x41: the
  // zero draws the screen again, the 0x41 chooses CALLINFO.BBS.
  ASSERT_TRUE(run.Press("3", "  Select DropFile Type : "));
  // The field shrinks by the length of the chosen file name: 43 - 12 for CALLINFO.BBS leaves 31
  // places.
  ASSERT_TRUE(run.Press("\x1b[18~", "Drop File Path: " + std::string(31, '_')));
  ASSERT_TRUE(run.Press("D:\\WC\r",
                        "\n\nDropfile Path: D:\\WC\\CALLINFO.BBS\n\n"
                        "Does this look correct? (Y/n) : "));
  ASSERT_TRUE(run.Press("n", "  Select DropFile Type : "));
  ASSERT_TRUE(run.Press("c", "Drop File Path: "));
  // The typed path already ends in a backslash, so none is added before DOOR.SYS. The plain Enter
  // that follows answers the question with yes.
  ASSERT_TRUE(run.Press("D:\\BBS\\\r", "Dropfile Path: D:\\BBS\\DOOR.SYS"));
  ASSERT_TRUE(run.Press("\r", Shown("(3) Path to Drop File : ", "D:\\BBS\\DOOR.SYS")));

  // The program shows its own directory as the example, here with symbolic links resolved. For a
  // directory of more than 80 characters the test expects the prompt alone and leaves the example
  // unchecked.
  std::string example = std::filesystem::canonical(JUXOCFG_BINARY).parent_path().string();
  std::string screen = "\nTarnwicke Path: ";
  if (example.size() <= 80) screen = "Example: " + example + "\n" + screen;
  ASSERT_TRUE(run.Press("4", screen));
  ASSERT_TRUE(run.Press("D:\\DOORS\\TARN\r", Shown("(4) Path to Tarnwicke : ", "D:\\DOORS\\TARN")));
  run.QuitAll();

  std::vector<std::string> lines = kStartLines;
  lines[1] = "SystemName  Harbour Lights";
  lines[2] = "BBSDir D:\\BBS\\DOOR.SYS";
  lines[3] = "DoorDir D:\\DOORS\\TARN";
  EXPECT_EQ(dir.Get("JUXO1.CFG"), CrLfFile(lines));
}

TEST(SettingScreensE2E, StatusLineAndTimeout) {
  TempDir dir;
  dir.Put("JUXO1.CFG", CrLfFile(kStartLines));
  Driver run(dir);
  ASSERT_TRUE(run.Open());

  ASSERT_TRUE(run.Press("7", kScreenPrompt));
  ASSERT_TRUE(run.Press("x", "\nEnter from the selections listed above\n"));
  ASSERT_TRUE(run.Press("c", Shown("(7) Status Line Style : ", "RemoteAccess")));

  ASSERT_TRUE(run.Press("8", "Inactivity Timeout in seconds: ___"));
  ASSERT_TRUE(run.Press("-5\r", "\n\nNo NEGATIVE numbers, PLEASE.\n\n"));
  // Sends no key: the node menu comes back by itself after the message.
  ASSERT_TRUE(run.Press("", kNodePrompt));
  ASSERT_TRUE(run.Press("8", "Inactivity Timeout in seconds: "));
  // The field has three places, so the fourth digit is refused and 1200 becomes 120.
  ASSERT_TRUE(run.Press("1200\r", Shown("(8) InactivityTimeout : ", "120")));
  run.QuitAll();

  std::vector<std::string> lines = kStartLines;
  lines[4] = "Personality RemoteAccess";
  lines[5] = "InactivityTimeout 120";
  EXPECT_EQ(dir.Get("JUXO1.CFG"), CrLfFile(lines));
}

TEST(SettingScreensE2E, Communications) {
  TempDir dir;
  dir.Put("JUXO1.CFG", CrLfFile(kStartLines));
  Driver run(dir);
  ASSERT_TRUE(run.Open());

  // Up arrow: 0 is refused, then 0x48 is H.
  ASSERT_TRUE(run.Press("5", kScreenPrompt));
  ASSERT_TRUE(run.Press("\x1b[A", Shown("(5) Locked Port Speed : ", "38400")));
  ASSERT_TRUE(run.Press("5", kScreenPrompt));
  ASSERT_TRUE(run.Press("n", Shown("(5) Locked Port Speed : ", "Not Locked")));

  ASSERT_TRUE(run.Press("6", kScreenPrompt));
  ASSERT_TRUE(run.Press("2", "  (N) - Non-standard Com Port\n"));
  ASSERT_TRUE(run.Press("n", "Enter Port Address: ___"));
  ASSERT_TRUE(run.Press("2e8\r", "Enter IRQ Number [0-15]: __"));
  ASSERT_TRUE(run.Press("07\r", Shown("(6) Fossil/Internal   : ", "INTERNAL: 2e8,07")));

  ASSERT_TRUE(run.Press("6", kScreenPrompt));
  ASSERT_TRUE(run.Press("1", Shown("(6) Fossil/Internal   : ", "FOSSIL")));
  run.QuitAll();

  // Not Locked and FOSSIL put a semicolon before their lines instead of removing them. The address
  // and IRQ entered just before stay behind it as typed, 07 with its zero.
  std::vector<std::string> lines = kStartLines;
  lines[6] = ";LockedBPS Not Locked";
  lines[7] = ";PortAddress 2e8";
  lines[8] = ";PortIRQ 07";
  lines[9] = ";NoFossil";
  EXPECT_EQ(dir.Get("JUXO1.CFG"), CrLfFile(lines));
}

}  // namespace
}  // namespace juxo::test
