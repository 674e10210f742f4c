// The status line style and inactivity timeout screens (kPersonality and
// kInactivityTimeout).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/setting_rows.h"
#include "console/console.h"
#include "console/dialogue.h"
#include "node/setting_screens.h"

namespace juxo {
// Draws the table of styles and takes a key against the same table, so each row shown is one that
// `take` accepts. RunChoiceScreen is given both steps and the refusal.
void ChooseStatusLineStyle(Io& io, NodeState& state) {
  Console& console = io.console;
  auto draw = [&] {
    console.Write(kScreenBreak);
    console.Write(
        "Here you can choose from several different styles for a status line.\n"
        "Tarnwicke will take your selection and mimick the look and feel,\n"
        "including function keys, for the status line at the bottom of the\n"
        "screen.\n\n\n\n\n\n\n");
    for (const Choice& style : kStatusLineStyles) console.Write(style.screen_line);
    console.Write("  (Q) - Quit Back to Main\n\n\n\n\n\n\n");
    console.Write("  Enter Selection or (Q) to Quit to Node Setup Menu");
  };
  auto take = [&](int key) {
    for (const Choice& style : kStatusLineStyles) {
      if (key == style.key) {
        // The whole line, keyword and value, is replaced and saved at once. The save returns
        // nothing, so `true` ends the choice even when writing failed; that failure has been shown
        // by then.
        SaveLinesForScreen(io, state, {{kPersonality, ChoiceLine(kPersonality, style)}});
        return true;
      }
    }
    // No style has this key, so nothing was stored.
    return false;
  };
  RunChoiceScreen(console, draw, take, Refusal{"\nEnter from the selections listed above\n", 3000});
}

// Reads one entry, checks it in a scratch config and saves only the line that came out of it.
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
  std::optional<std::string> entry = ReadEntry(console, static_cast<int>(kTimeoutField));
  // Without an entry the node file is neither changed nor rewritten.
  if (!entry) return;
  // The row's rule, which a script's value meets too: a minus first is
  // refused (a blank before it lets it pass, as it always has), and the
  // text is stored as typed.
  NodeConfig typed;
  // The row writes its line into `typed`, never into `state`, so a refused entry leaves nothing to
  // undo.
  ScriptPass pass{typed};
  // An empty result means that the line was stored; any other is the reason to show. "-60" ends
  // here with its message.
  if (const std::string why = RowOf(kInactivityTimeout).take(pass, *entry); !why.empty()) {
    console.Write("\n\n");
    console.Write(why);
    console.Write("\n\n");
    console.Pause(5000);
    return;
  }
  // Only this line is taken from `typed`; its other lines were never loaded and must not reach the
  // file.
  SaveLinesForScreen(io, state, {{kInactivityTimeout, typed.RawLines[kInactivityTimeout]}});
}

}  // namespace juxo
