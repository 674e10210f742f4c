// The board name, drop file and game directory screens (kSystemName, kBBSDir
// and kDoorDir).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/dialogue.h"
#include "node/setting_screens.h"
#include "util/text.h"

namespace juxo {
namespace {

// Each field admits no more than its line can take behind the keyword
// within kLineLimit.
constexpr int kSystemNameField = static_cast<int>(RoomForValue(kSystemName));  // 40
constexpr int kDoorDirField = static_cast<int>(RoomForValue(kDoorDir));        // 43

// The drop file directory must leave room for a backslash that may be added
// and for the file name. A directory typed with its own closing backslash
// gives the same path without it, so nothing that fits is lost.
int DropDirField(const std::string& drop_file_name) {
  return static_cast<int>(RoomForValue(kBBSDir) - 1 - drop_file_name.size());
}

struct DropFileType {
  char key;
  const char* file_name;
  const char* screen_line;
};

constexpr std::array<DropFileType, 6> kDropFileTypes{{
    {'A', "CALLINFO.BBS", "  (A) - CALLINFO.BBS......WildCat 2.xx\n"},
    {'B', "CHAIN.TXT", "  (B) - CHAIN.TXT.........WWIV\n"},
    {'C', "DOOR.SYS",
     "  (C) - DOOR.SYS..........GAP, PC-Board, RA, Telegard, Wildcat 3.00+\n"
     "                          ( Autodetects 32/52 Line Versions )\n"},
    {'D', "DORINFO1.DEF", "  (D) - DORINFO1.DEF......QuickBBS, RA, RBBS-PC\n"},
    {'E', "EXITINFO.BBS", "  (E) - EXITINFO.BBS      ( Autodetects Std. and Ext. Versions )\n"},
    {'F', "SFDOORS.DAT", "  (F) - SFDOORS.DAT.......Spitfire, TriBBS\n\n\n\n\n\n"},
}};

}  // namespace

std::vector<std::string_view> DropFileNames() {
  std::vector<std::string_view> names;
  for (const DropFileType& type : kDropFileTypes) names.push_back(type.file_name);
  return names;
}

void EditSystemName(Io& io, NodeState& state) {
  Console& console = io.console;
  console.Write("\n\n\n\n\n\n\n\nThis is where you enter the name of your Bulletin Board.\n");
  console.Write(std::string(13, '\n'));
  console.Write("Just hit [ENTER] to leave things the way they are.\n\n");
  console.Write("\nEnter System Name: ");
  std::optional<std::string> entry = ReadEntry(console, kSystemNameField);
  if (!entry) return;
  state.config.RawLines[kSystemName] = SettingLine(kSystemName, *entry);
  SaveNodeConfig(io, state);
}

// An N at the confirmation brings the sysop back here; the loop keeps the
// stack flat however often that happens.
void ChooseDropFileType(Io& io, NodeState& state) {
  Console& console = io.console;
  auto draw = [&] {
    console.Write(kScreenBreak);
    console.Write(
        "Select the dropfile type that Tarnwicke should use\n"
        "If your BBS software isn't listed, pick a dropfile that is\n"
        "compatible with your software. NOTE! Systems such as TriBBS\n"
        "that re-read the DOOR.SYS file should not use that dropfile.\n");
    console.Write(std::string(7, '\n'));
    for (const DropFileType& type : kDropFileTypes) console.Write(type.screen_line);
    console.Write("  Select DropFile Type : ");
  };
  auto take = [&](int key) {
    for (const DropFileType& type : kDropFileTypes) {
      if (key == type.key) return !EditDropFilePath(io, state, type.file_name);
    }
    return false;
  };
  // Q names no drop file: back to the node setup menu with nothing changed.
  // Any other key not offered draws the screen again, without a message.
  RunChoiceScreen(console, draw, take, std::nullopt);
}

// The drop file path screen and its confirmation. Gives true when the sysop
// answers N, so that the drop file choice starts over.
bool EditDropFilePath(Io& io, NodeState& state, const std::string& drop_file_name) {
  Console& console = io.console;
  console.Write(kScreenBreak);
  console.Write(
      "Here you must enter the complete path to your drop file.\n"
      "DO NOT put in the name of the drop file!\n");
  console.Write(std::string(17, '\n'));
  console.Write("Just hit [ENTER] to leave things the way they are.\n\n");
  console.Write("Example: C:\\BBS\n");
  console.Write("Drop File Path: ");
  std::optional<std::string> entry = ReadEntry(console, DropDirField(drop_file_name));
  if (!entry) return false;
  std::string path = *entry;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += drop_file_name;
  TrimTrailing(path);

  for (;;) {
    console.Write("\n\nDropfile Path: ");
    console.WriteData(path);
    console.Write("\n\n");
    console.Write("Does this look correct? (Y/n) : ");
    int key = ReadChoice(console);
    if (key == '\r' || key == '\n' || key == 'Y') {
      state.config.RawLines[kBBSDir] = SettingLine(kBBSDir, path);
      SaveNodeConfig(io, state);
      return false;
    }
    if (key == 'N') return true;
  }
}

void EditDoorDir(Io& io, NodeState& state, const std::string& program_dir) {
  Console& console = io.console;
  console.Write(kScreenBreak);
  console.Write(
      "Here you must enter the complete path to your Tarnwicke\n"
      "directory. DO NOT put in the name of the program (JUXO.EXE).\n"
      "DO NOT put in a trailing backslash (\\). Tarnwicke needs this\n"
      "path for proper operation of the door game.\n");
  console.Write(std::string(14, '\n'));
  console.Write("Just hit [ENTER] to leave things the way they are.\n\n");
  console.Write("Example: ");
  console.WriteHostText(program_dir);
  console.Write("\n");
  console.Write("\nTarnwicke Path: ");
  std::optional<std::string> entry = ReadEntry(console, kDoorDirField);
  if (!entry) return;
  state.config.RawLines[kDoorDir] = SettingLine(kDoorDir, *entry);
  SaveNodeConfig(io, state);
}

}  // namespace juxo
