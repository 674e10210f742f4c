// The communications screens: locked port speed, FOSSIL driver or internal com
// routines, and the com port (kLockedBPS to kNoFossil).
#include <array>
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
namespace {

// Shared by the draw step of all three choice screens, which print it last so that the cursor
// waits behind it.
constexpr std::string_view kPrompt = "  Enter Selection or (Q) to Quit to Node Setup Menu";

// One row of the port screen: the key that picks it, its text with the line ends included, and the
// two values as the text that SettingLine takes.
struct ComPort {
  char key;
  const char* screen_line;
  const char* address;
  const char* irq;
};

// Com1 and Com3 share IRQ 4, Com2 and Com4 share IRQ 3, so only the address tells such a pair
// apart. The last row carries an extra line end to set it off from the (N) choice printed after
// the table.
constexpr std::array<ComPort, 4> kStandardPorts{{
    {'1', "  (1) - Standard Com1, Port: 3F8, IRQ 4\n", "3F8", "4"},
    {'2', "  (2) - Standard Com2, Port: 2F8, IRQ 3\n", "2F8", "3"},
    {'3', "  (3) - Standard Com3, Port: 3E8, IRQ 4\n", "3E8", "4"},
    {'4', "  (4) - Standard Com4, Port: 2E8, IRQ 3\n\n", "2E8", "3"},
}};

}  // namespace

// The rows printed and the keys accepted both come from kPortSpeeds, so a change to that table
// reaches the screen and the choice together.
void ChooseLockedBPS(Io& io, NodeState& state) {
  Console& console = io.console;
  auto draw = [&] {
    console.Write(kScreenBreak);
    console.Write(
        "Here you can select the speed of a locked com port. If your\n"
        "com port is not locked, choose (N). If it is locked, choose\n"
        "the speed that matches the locked speed of this node's\n"
        "com port. If you are using a fossil driver, make sure that it\n"
        "matches the speed you select here.\n\n");
    for (const Choice& speed : kPortSpeeds) console.Write(speed.screen_line);
    console.Write("\n  (Q) - Quit Back to Main\n\n");
    console.Write(kPrompt);
  };
  // Gives true when the key was handled, which ends the screen, and false for a key not in the
  // table, which brings the refusal text passed to RunChoiceScreen below.
  auto take = [&](int key) {
    for (const Choice& speed : kPortSpeeds) {
      if (key == speed.key) {
        SaveLinesForScreen(io, state, {{kLockedBPS, ChoiceLine(kLockedBPS, speed)}});
        return true;
      }
    }
    return false;
  };
  RunChoiceScreen(console, draw, take,
                  Refusal{"\n\nEnter from the selections listed above\n\n", 3000});
}

// The two choices save differently: key 1 derives its change from the port values already
// configured, while key 2 writes one fixed line and then asks for the port.
void ChooseComDriver(Io& io, NodeState& state) {
  Console& console = io.console;
  auto draw = [&] {
    console.Write(kScreenBreak);
    console.Write(
        "This is where you set this node up to use either a fossil\n"
        "driver or Tarnwicke's internal com routines. If you have a\n"
        "fossil driver loaded on this node, you will probably want\n"
        "to select \"Fossil Driver\". If you don't have a fossil driver\n"
        "loaded on this node, select, \"Internal Com Routines\".\n");
    console.Write(std::string(6, '\n'));
    console.Write("  (1) - Fossil Driver\n");
    console.Write("  (2) - Internal Com Routines\n\n");
    console.Write("  (Q) - Quit Back to Main\n\n\n\n");
    console.Write(kPrompt);
  };
  auto take = [&](int key) {
    if (key == '1') {
      // The switch is tried on a copy first, so a failure can be reported while state.config stays
      // as it was. The copy is then dropped; on success the save runs SwitchToFossil itself.
      NodeConfig trial = state.config;
      if (!SwitchToFossil(trial)) {
        console.Write(
            "\n\nThe port address or IRQ number in this node's file is too long.\n"
            "No change was made. Choose (2) and a com port, then (1) again.\n\n");
        // Holds the message on screen, since returning true leads back to the node setup menu,
        // which is drawn again at once.
        console.Pause(6000);
        return true;
      }
      // The port values are taken from the file as the save finds it.
      SaveNodeForScreen(io, state, SwitchToFossil);
      return true;
    }
    if (key == '2') {
      // This line is the keyword alone, with no value after it. It is saved before the port screen
      // opens, so leaving that screen without a choice does not take the driver change back.
      SaveLinesForScreen(io, state, {{kNoFossil, std::string(KeywordOf(kNoFossil))}});
      ChooseComPort(io, state);
      return true;
    }
    return false;
  };
  RunChoiceScreen(console, draw, take, Refusal{"\nEnter from the selections listed above\n", 2000});
}

// Reached from key 2 of the driver screen. A standard port is saved here from the table; a
// non-standard one is typed in and saved by EditNonStandardPort.
void ChooseComPort(Io& io, NodeState& state) {
  Console& console = io.console;
  auto draw = [&] {
    console.Write(kScreenBreak);
    console.Write(
        "Now you should select the com port that the modem is on\n"
        "for this node of Tarnwicke. If you are using \"Standard\"\n"
        "com port settings, just select the com port that matches\n"
        "the one your using. If you have your modem/port set to a\n"
        "nonstandard address or irq, select (N)onstandard and enter\n"
        "the port address and irq values.\n");
    console.Write(std::string(4, '\n'));
    for (const ComPort& port : kStandardPorts) console.Write(port.screen_line);
    console.Write("  (N) - Non-standard Com Port\n\n");
    console.Write("  (Q) - Quit Back to Main\n\n\n");
    console.Write(kPrompt);
  };
  auto take = [&](int key) {
    for (const ComPort& port : kStandardPorts) {
      if (key == port.key) {
        // Address and IRQ go into one call so that they change as a pair: key 2 stores 2F8 with
        // IRQ 3. Two separate saves could leave one port's address beside another's IRQ.
        SaveLinesForScreen(io, state,
                           {{kPortAddress, SettingLine(kPortAddress, port.address)},
                            {kPortIRQ, SettingLine(kPortIRQ, port.irq)}});
        return true;
      }
    }
    if (key == 'N') {
      EditNonStandardPort(io, state);
      // Runs whatever the two entries gave, even when both were left untouched or the IRQ was
      // refused, and the screen ends in each case.
      SaveNodeForScreen(io, state);
      return true;
    }
    return false;
  };
  RunChoiceScreen(console, draw, take, Refusal{"\nEnter from the selections listed above\n", 2000});
}

// Two independent entries, each saved on its own. Leaving the address untouched still goes on to
// the IRQ prompt, so either value can be changed alone.
void EditNonStandardPort(Io& io, NodeState& state) {
  Console& console = io.console;
  console.Write("\n\n\nJust hit [ENTER] to leave things the way they are.\n\n");
  console.Write("(Format: 3F8)\n");
  console.Write("Enter Port Address: ");
  // The address is stored as typed, case and all.
  if (std::optional<std::string> address =
          ReadEntry(console, static_cast<int>(kPortAddressField))) {
    SaveLinesForScreen(io, state, {{kPortAddress, SettingLine(kPortAddress, *address)}});
  }

  console.Write("\n\n\nEnter IRQ Number [0-15]: ");
  std::optional<std::string> irq = ReadEntry(console, static_cast<int>(kPortIrqField));
  if (!irq) return;
  // Checked before the save, so a refused number leaves the kPortIRQ line alone. An address
  // entered just before has already had its own save and is not undone, which is why the message
  // speaks of the IRQ only.
  if (!IrqInRange(*irq)) {
    console.Write("\nYour Number is out of range\n");
    console.Write("No change was made to the IRQ number.\n");
    console.Pause(6000);
    return;
  }
  // The text is kept as typed (07 stays 07), not the number.
  SaveLinesForScreen(io, state, {{kPortIRQ, SettingLine(kPortIRQ, *irq)}});
}

}  // namespace juxo
