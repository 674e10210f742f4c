// The program's start, on the state that lives for the run
// (app/program_state.h). Nothing here touches the terminal or the process:
// the entry builds the Io, runs RunProgram, and turns EndOfInput and
// Interrupted into its exit.
#pragma once

#include <string>

#include "app/program_state.h"
#include "console/io.h"

namespace juxo {

// Loads JUXO.KEY (or silently takes its defaults) and runs the main menu;
// returns when the sysop quits. EndOfInput and Interrupted pass through.
void RunProgram(Io& io, Program& program);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

}  // namespace juxo
