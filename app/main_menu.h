// The main menu and the plays-per-day screen. Every change to the global
// settings is saved to JUXO.KEY at once; a save that fails is reported on
// screen and the change stays in memory for the rest of the run.
#pragma once

#include "app/program_state.h"
#include "config/global_settings.h"
#include "console/io.h"

namespace juxo {

// Prints the main menu and acts on one key after another until Q: S runs the
// node setup menu on program.nodes, N the plays-per-day screen, M switches
// multinode support and saves. Any other key draws a message and a pause.
void MainMenu(Io& io, Program& program);

// Main-menu entry N: the number of plays per day, stored in kPlaysPerDayLine as typed
// and in PlaysPerDay as its value, and saved at once. An untouched field
// changes nothing; a minus first is refused with a message and a pause.
void EditPlaysPerDay(Io& io, GlobalSettings& settings);

}  // namespace juxo
