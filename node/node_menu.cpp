#include "node/node_menu.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/setting_rows.h"
#include "console/console.h"
#include "console/dialogue.h"
#include "node/setting_screens.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {
namespace {

constexpr int kInvalidKeyPause = 3000;
constexpr int kRefusedEntryPause = 5000;
constexpr int kCreatingPause = 8000;
constexpr int kNodeNumberLength = 3;

// The menu's setting keys, in its order, and the width its labels are
// padded to, so that the values start in one column.
constexpr char kFirstSettingKey = '2';
constexpr char kLastSettingKey = '8';
constexpr std::size_t kLabelWidth = 18;

// The key whose line shows the com driver text of lines 7 to 9.
constexpr char kComDriverKey = MenuKeyOf(kNoFossil);

// Where in kNodeSettings the first line is that a menu key sets (the com
// lines share one entry); the table's size for a key that sets none.
constexpr std::size_t FirstSettingOf(char key) {
  std::size_t i = 0;
  while (i < kNodeSettings.size() && kNodeSettings[i].menu_key != key) ++i;
  return i;
}

constexpr bool EveryKeySetsALine() {
  for (char key = kFirstSettingKey; key <= kLastSettingKey; ++key) {
    if (FirstSettingOf(key) == kNodeSettings.size()) return false;
  }
  return true;
}
static_assert(EveryKeySetsALine());

std::string PaddedLabel(std::string_view label) {
  std::string padded(label);
  if (padded.size() < kLabelWidth) padded.resize(kLabelWidth, ' ');
  return padded;
}

// "\n  (K) LABEL : ", with the label padded.
std::string MenuLine(char key, const std::string& padded_label) {
  return std::string("\n  (") + key + ") " + padded_label + ": ";
}

// The typed text becomes part of a file name in the game directory: a path
// separator would reach another directory, and control codes (NUL among
// them) have no place in a name. Every other byte can stand in a POSIX name.
bool FitsInFileName(const std::string& text) {
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || code < 32 || code == 127) return false;
  }
  return true;
}

}  // namespace

std::vector<MenuSetting> NodeMenuSettings(const NodeConfig& config) {
  std::vector<MenuSetting> settings;
  for (char key = kFirstSettingKey; key <= kLastSettingKey; ++key) {
    const NodeSetting& setting = kNodeSettings[FirstSettingOf(key)];
    settings.push_back({key, PaddedLabel(setting.label), RowOf(setting.line).shown(config)});
  }
  return settings;
}

namespace {

// The com driver text with only the values from the file shown as data.
void DrawComDriver(Console& out, const NodeConfig& config) {
  if (UsesFossil(config)) {
    out.Write("FOSSIL");
    return;
  }
  out.Write("INTERNAL: ");
  out.WriteData(config.DisplayValues[kPortAddress]);
  out.Write(",");
  out.WriteData(config.DisplayValues[kPortIRQ]);
}

}  // namespace

void DrawNodeSetupMenu(Io& io, const NodeState& state) {
  Console& out = io.console;
  out.Write("\n  Tarnwicke v1.00");
  out.Write("\n  Node Setup Menu\n\n\n\n");
  out.Write(MenuLine('1', PaddedLabel("Node Number")) + Decimal(state.CurrentNode));
  for (const MenuSetting& setting : NodeMenuSettings(state.config)) {
    out.Write(MenuLine(setting.key, setting.label));
    if (setting.key == kComDriverKey) {
      DrawComDriver(out, state.config);
    } else {
      out.WriteData(setting.value);
    }
  }
  out.Write("\n");
  out.Write("\n  (Q) Quit To Main");
  out.Write("\n  ([) Go backward a node");
  out.Write("\n  (]) Go forward  a node\n\n\n\n\n\n\n");
  out.Write("  Enter selection to change or (Q) to Quit.");
}

void EnterNodeNumber(Io& io, NodeState& state) {
  Console& out = io.console;
  out.Write(kScreenBreak);
  out.Write("Here you can enter a node number to setup another node to\n");
  out.Write("work with Tarnwicke. If that node's configuration file already\n");
  out.Write("exists, it's settings will be displayed on the screen. If that\n");
  out.Write("node's configuration file does not exist, it will be created\n");
  out.Write("using node one's settings. Then you will be able to customize\n");
  out.Write("the newly created config file to match that node\n");
  out.Write("\n\n\n\n\n");
  out.Write("\n\n\n\n\n\n\n\n\n");
  out.Write("Just hit [ENTER] to stay on the current node.\n\n");
  out.Write("Enter Node Number: ");

  std::optional<std::string> typed = ReadEntry(out, kNodeNumberLength);
  if (!typed) return;
  const std::string& entry = *typed;
  if (entry.starts_with('-')) {
    out.Write("\n\n");
    out.Write(kNoNegativeNumbers);
    out.Write("\n\n");
    out.Pause(kRefusedEntryPause);
    return;
  }
  // The name keeps the text as typed: 007 names JUXO007.CFG.
  const std::string name = "JUXO" + entry + ".CFG";
  if (!FitsInFileName(entry) || !io.files.AllowsName(name)) {
    out.Write("\n\nThat can't be part of a file name.\n\n");
    out.Pause(kRefusedEntryPause);
    return;
  }

  state.CurrentNode = DecimalValue(entry);
  state.NodeFileName = name;
  if (FileExists(io.files, io.clock, state.NodeFileName)) return;

  out.Write("\n\nCreating ");
  out.WriteData(state.NodeFileName);
  out.Write(" by coping JUXO1.CFG\n\n");
  out.Pause(kCreatingPause);
  CreateNodeForScreen(io, state);
}

void GoBackwardNode(Io& io, NodeState& state) {
  // From node 1 the menu wraps to the last of the consecutive node files.
  state.CurrentNode = static_cast<std::int16_t>(state.CurrentNode - 1);
  if (state.CurrentNode == 0) {
    CountNodeFiles(io.files, io.clock, state);
    state.CurrentNode = state.NodeCount;
  }
  state.NodeFileName = MakeNodeFileName(state.CurrentNode);
  LoadNodeForScreen(io, state);
  SaveNodeForScreen(io, state);
}

void GoForwardNode(Io& io, NodeState& state) {
  // No upper limit: past 32767 the 16-bit number wraps to -32768.
  state.CurrentNode = static_cast<std::int16_t>(state.CurrentNode + 1);
  state.NodeFileName = MakeNodeFileName(state.CurrentNode);
  if (FileExists(io.files, io.clock, state.NodeFileName)) {
    LoadNodeForScreen(io, state);
    SaveNodeForScreen(io, state);
  } else {
    CreateNodeForScreen(io, state);
  }
}

void NodeSetupMenu(Io& io, NodeState& state, const std::string& program_dir) {
  state.NodeFileName = "JUXO1.CFG";
  state.CurrentNode = 1;
  for (;;) {
    // Every pass shows what the file holds now.
    LoadNodeForScreen(io, state);
    DrawNodeSetupMenu(io, state);
    switch (ReadChoice(io.console)) {
      case '1':
        EnterNodeNumber(io, state);
        break;
      case MenuKeyOf(kSystemName):
        EditSystemName(io, state);
        break;
      case MenuKeyOf(kBBSDir):
        ChooseDropFileType(io, state);
        break;
      case MenuKeyOf(kDoorDir):
        EditDoorDir(io, state, program_dir);
        break;
      case MenuKeyOf(kLockedBPS):
        ChooseLockedBPS(io, state);
        break;
      case MenuKeyOf(kNoFossil):
        ChooseComDriver(io, state);
        break;
      case MenuKeyOf(kPersonality):
        ChooseStatusLineStyle(io, state);
        break;
      case MenuKeyOf(kInactivityTimeout):
        EditInactivityTimeout(io, state);
        break;
      case '[':
        GoBackwardNode(io, state);
        break;
      case ']':
        GoForwardNode(io, state);
        break;
      case 'Q':
        return;
      default:
        io.console.Write("\nEnter from the selections listed above\n");
        io.console.Pause(kInvalidKeyPause);
        break;
    }
  }
}

}  // namespace juxo
