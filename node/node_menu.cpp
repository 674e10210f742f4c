#include "node/node_menu.h"

#include <cstdint>
#include <optional>
#include <string>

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
  const auto& values = config.DisplayValues;
  return {
      {'2', "BBS Name          ", values[kSystemName]},
      {'3', "Path to Drop File ", values[kBBSDir]},
      {'4', "Path to Tarnwicke ", values[kDoorDir]},
      {'5', "Locked Port Speed ", values[kLockedBPS]},
      {'6', "Fossil/Internal   ", ComDriverText(config)},
      {'7', "Status Line Style ", values[kPersonality]},
      {'8', "InactivityTimeout ", values[kInactivityTimeout]},
  };
}

bool UsesFossil(const NodeConfig& config) {
  return config.DisplayValues[kNoFossil].starts_with(';');
}

std::string ComDriverText(const NodeConfig& config) {
  const auto& values = config.DisplayValues;
  if (UsesFossil(config)) return "FOSSIL";
  return "INTERNAL: " + values[kPortAddress] + "," + values[kPortIRQ];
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
  out.Write("\n  (1) Node Number       : " + Decimal(state.CurrentNode));
  for (const MenuSetting& setting : NodeMenuSettings(state.config)) {
    out.Write(std::string("\n  (") + setting.key + ") " + std::string(setting.label) + ": ");
    if (setting.key == '6') {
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
    out.Write("\n\nNo NEGATIVE numbers, PLEASE.\n\n");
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
  CreateNodeFromFirst(io, state);
}

void GoBackwardNode(Io& io, NodeState& state) {
  // From node 1 the menu wraps to the last of the consecutive node files.
  state.CurrentNode = static_cast<std::int16_t>(state.CurrentNode - 1);
  if (state.CurrentNode == 0) {
    CountNodeFiles(io, state);
    state.CurrentNode = state.NodeCount;
  }
  state.NodeFileName = MakeNodeFileName(state.CurrentNode);
  LoadNodeConfig(io, state);
  SaveNodeConfig(io, state);
}

void GoForwardNode(Io& io, NodeState& state) {
  // No upper limit: past 32767 the 16-bit number wraps to -32768.
  state.CurrentNode = static_cast<std::int16_t>(state.CurrentNode + 1);
  state.NodeFileName = MakeNodeFileName(state.CurrentNode);
  if (FileExists(io.files, io.clock, state.NodeFileName)) {
    LoadNodeConfig(io, state);
    SaveNodeConfig(io, state);
  } else {
    CreateNodeFromFirst(io, state);
  }
}

void NodeSetupMenu(Io& io, NodeState& state, const std::string& program_dir) {
  state.NodeFileName = "JUXO1.CFG";
  state.CurrentNode = 1;
  for (;;) {
    // Every pass shows what the file holds now.
    LoadNodeConfig(io, state);
    DrawNodeSetupMenu(io, state);
    switch (ReadChoice(io.console)) {
      case '1':
        EnterNodeNumber(io, state);
        break;
      case '2':
        EditSystemName(io, state);
        break;
      case '3':
        ChooseDropFileType(io, state);
        break;
      case '4':
        EditDoorDir(io, state, program_dir);
        break;
      case '5':
        ChooseLockedBPS(io, state);
        break;
      case '6':
        ChooseComDriver(io, state);
        break;
      case '7':
        ChooseStatusLineStyle(io, state);
        break;
      case '8':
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
