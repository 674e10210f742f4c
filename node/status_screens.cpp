// The status line style and inactivity timeout screens (kPersonality and
// kInactivityTimeout).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/dialogue.h"
#include "node/setting_screens.h"

namespace juxo {
namespace {

// One row serves the screen, the key match and the stored value, so these cannot drift apart.
struct StatusLineStyle {
  char key;
  const char* screen_line;
  const char* value;  // stored behind the keyword
};

// The line breaks belong to the layout: the last row carries the extra one that leaves a blank
// line before (Q), so a row added after it would have to take that over.
constexpr std::array<StatusLineStyle, 4> kStatusLineStyles{{
    {'A', "  (A) - Standard Style Status Line\n", "Standard"},
    {'B', "  (B) - PCBoard Style Status Line\n", "PCBoard"},
    {'C', "  (C) - RemoteAccess Style Status Line\n", "RemoteAccess"},
    {'D', "  (D) - Wildcat Style Status Line\n\n", "Wildcat"},
}};

}  // namespace

// ApplySettingValue accepts only these words, so a new row in the table is open to scripts as
// well. The views point at string literals and outlive the vector.
std::vector<std::string_view> PersonalityValues() {
  std::vector<std::string_view> values;
  for (const StatusLineStyle& style : kStatusLineStyles) values.push_back(style.value);
  return values;
}

void ChooseStatusLineStyle(Io& io, NodeState& state) {
  Console& console = io.console;
  auto draw = [&] {
    console.Write(kScreenBreak);
    console.Write(
        "Here you can choose from several different styles for a status line.\n"
        "Tarnwicke will take your selection and mimick the look and feel,\n"
        "including function keys, for the status line at the bottom of the\n"
        "screen.\n\n\n\n\n\n\n");
    for (const StatusLineStyle& style : kStatusLineStyles) console.Write(style.screen_line);
    console.Write("  (Q) - Quit Back to Main\n\n\n\n\n\n\n");
    console.Write("  Enter Selection or (Q) to Quit to Node Setup Menu");
  };
  // True means the choice was stored and saved; false leaves the key to the refusal below. Key C,
  // for example, replaces the whole kPersonality line with its keyword and RemoteAccess.
  auto take = [&](int key) {
    for (const StatusLineStyle& style : kStatusLineStyles) {
      if (key == style.key) {
        state.config.RawLines[kPersonality] = SettingLine(kPersonality, style.value);
        SaveNodeConfig(io, state);
        return true;
      }
    }
    return false;
  };
  RunChoiceScreen(console, draw, take, Refusal{"\nEnter from the selections listed above\n", 3000});
}

void EditInactivityTimeout(Io& io, NodeState& state) {
  Console& console = io.console;
  console.Write(kScreenBreak);
  console.Write(
      "This is where you enter the inactivity time in seconds.\n"
      "If this amount of time passes with the user not hitting any\n"
      "keys, they will be logged off Tarnwicke and sent back to the\n"
      "BBS. If you want to disable this feature, enter a zero.\n");
  console.Write(std::string(13, '\n'));
  console.Write("Just hit [ENTER] to leave things the way they are.\n\n");
  console.Write("Enter 0 for no timeout.\n\n");
  console.Write("Inactivity Timeout in seconds: ");
  // Three characters allow at most 999 seconds, just under 17 minutes; ApplySettingValue holds
  // scripts to the same length.
  std::optional<std::string> entry = ReadEntry(console, 3);
  // No entry means nothing to store, so the line and the file stay as they are.
  if (!entry) return;
  // A blank before the minus lets it pass, as it always has.
  if (entry->starts_with('-')) {
    console.Write("\n\nNo NEGATIVE numbers, PLEASE.\n\n");
    console.Pause(5000);
    return;
  }
  // Stored as text, not as a number: 060 keeps its leading zero.
  state.config.RawLines[kInactivityTimeout] = SettingLine(kInactivityTimeout, *entry);
  SaveNodeConfig(io, state);
}

}  // namespace juxo
