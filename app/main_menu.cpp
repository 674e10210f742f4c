/*
 * Runs the main menu as a loop that draws the screen from the settings in memory, reads one key
 * and acts on it. A change is stored in memory first and then saved, so the next drawing shows the
 * new value even when the save failed.
 */
#include "app/main_menu.h"

#include <optional>
#include <string>

#include "config/refusals.h"
#include "console/console.h"
#include "console/dialogue.h"
#include "node/node_menu.h"
#include "util/text.h"

namespace juxo {
namespace {

void DrawMainMenu(Console& console, const GlobalSettings& settings) {
  console.Write("\n\n\n\n\n\n  JuxoCfg v1.00\n");
  console.Write("  Main Menu\n\n\n\n\n");
  console.Write("  (S)etup Nodes\n");
  console.Write("  (N)umber of plays per day: " + Decimal(settings.PlaysPerDay) + "\n");
  console.Write(MultinodeOn(settings) ? "  (M)ultinode support is ON!\n"
                                      : "  (M)ultinode support is OFF!\n");
  console.Write("  (Q)uit to Dos\n\n\n\n\n\n\n\n\n");
  console.Write("  Enter Selection or (Q) to Quit to DOS");
}

// JUXO.KEY's failures show the program's own name for it, and a pause of 2 seconds.
void SaveForMenu(Io& io, GlobalSettings& settings) {
  const SaveStatus status = SaveGlobalSettings(io.files, io.clock, settings);
  ShowSaveFailure(io.console, status, kGlobalSettingsFile, FileNameText::kOwn, 2000);
}

// Negates the same test that the menu is drawn with, so the key switches away from the state on
// screen.
void ToggleMultinode(Io& io, GlobalSettings& settings) {
  StoreMultinode(settings, !MultinodeOn(settings));
  SaveForMenu(io, settings);
}

}  // namespace

void MainMenu(Io& io, Program& program) {
  for (;;) {
    DrawMainMenu(io.console, program.settings);
    switch (ReadChoice(io.console)) {
      case 'S':
        NodeSetupMenu(io, program.nodes, program.ProgramDir);
        break;
      // Case labels must be distinct constants, so a key that clashes with another fails to
      // compile. The letters on screen are written out separately in DrawMainMenu and must be kept
      // in step.
      case MenuKeyOf(kPlaysPerDayLine):
        EditPlaysPerDay(io, program.settings);
        break;
      case MenuKeyOf(kMultinodeLine):
        ToggleMultinode(io, program.settings);
        break;
      case 'Q':
        // Nothing is left to save here, as each change to the global settings was saved when it
        // was made.
        return;
      default:
        io.console.Write("\n\n\n\nEnter from the selections listed above\n\n\n\n\n");
        io.console.Pause(4000);
        break;
    }
  }
}

void EditPlaysPerDay(Io& io, GlobalSettings& settings) {
  io.console.Write(kScreenBreak);
  io.console.Write("This is where you enter the number of times a user can the\n");
  io.console.Write("game each day.\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
  io.console.Write("Just hit [ENTER] to leave things the way they are.\n\n");
  io.console.Write("Current Value : ");
  // Shows the stored text of the line, where the menu shows the number in PlaysPerDay.
  io.console.WriteData(settings.lines[kPlaysPerDayLine]);
  io.console.Write("\n");
  io.console.Write("Enter Plays per Day: ");

  std::optional<std::string> entry = ReadEntry(io.console, static_cast<int>(kPlaysPerDayField));
  // Returns before anything is stored, so JUXO.KEY is not written either.
  if (!entry) return;
  // Only the first character is tested. A refusal goes back to the menu without asking again.
  if (entry->starts_with('-')) {
    io.console.Write("\n\n");
    io.console.Write(kNoNegativeNumbers);
    io.console.Write("\n\n");
    io.console.Pause(2000);
    return;
  }
  StorePlaysPerDay(settings, *entry);
  SaveForMenu(io, settings);
}

}  // namespace juxo
