// The main menu and the plays-per-day screen.
#pragma once

#include "app/global_settings.h"
#include "app/program.h"
#include "util/io.h"

namespace juxo {

// Prints the main menu and acts on one key after another until Q.
void MainMenu(Io& io, Program& program);

// Main-menu entry N: the number of plays per day, saved at once.
void EditPlaysPerDay(Io& io, GlobalSettings& settings);

}  // namespace juxo
