// The board name, drop file and game directory screens (kSystemName, kBBSDir
// and kDoorDir).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/setting_rows.h"
#include "console/console.h"
#include "console/dialogue.h"
#include "node/setting_screens.h"
#include "util/text.h"

namespace juxo {
void EditSystemName(Io& io, NodeState& state) {
  Console& console = io.console;
  console.Write("\n\n\n\n\n\n\n\nThis is where you enter the name of your Bulletin Board.\n");
  console.Write(std::string(13, '\n'));
  console.Write("Just hit [ENTER] to leave things the way they are.\n\n");
  console.Write("\nEnter System Name: ");
  std::optional<std::string> entry = ReadEntry(console, static_cast<int>(kSystemNameField));
  if (!entry) return;
  SaveLinesForScreen(io, state, {{kSystemName, SettingLine(kSystemName, *entry)}});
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
    for (const Choice& type : kDropFileTypes) console.Write(type.screen_line);
    console.Write("  Select DropFile Type : ");
  };
  auto take = [&](int key) {
    for (const Choice& type : kDropFileTypes) {
      if (key == type.key) return !EditDropFilePath(io, state, std::string(type.value));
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
  std::optional<std::string> entry =
      ReadEntry(console, static_cast<int>(DropDirField(drop_file_name)));
  if (!entry) return false;
  const std::string path = DropFilePath(*entry, drop_file_name);

  for (;;) {
    console.Write("\n\nDropfile Path: ");
    console.WriteData(path);
    console.Write("\n\n");
    console.Write("Does this look correct? (Y/n) : ");
    int key = ReadChoice(console);
    if (key == '\r' || key == '\n' || key == 'Y') {
      SaveLinesForScreen(io, state, {{kBBSDir, SettingLine(kBBSDir, path)}});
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
  std::optional<std::string> entry = ReadEntry(console, static_cast<int>(kDoorDirField));
  if (!entry) return;
  SaveLinesForScreen(io, state, {{kDoorDir, SettingLine(kDoorDir, *entry)}});
}

}  // namespace juxo
