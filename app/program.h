// The program as a whole: the state that lives for the run, and its start.
// Nothing here touches the terminal or the process: the entry builds the Io,
// runs RunProgram, and turns EndOfInput and Interrupted into its exit.
#pragma once

#include <optional>
#include <string>

#include "app/global_settings.h"
#include "console/io.h"
#include "node/node_config.h"

namespace juxo {

struct Program {
  std::string ProgramDir;  // the utility's own directory, no trailing separator
  GlobalSettings settings;
  NodeState nodes;
};

// Loads JUXO.KEY (or silently takes its defaults) and runs the main menu;
// returns when the sysop quits. EndOfInput and Interrupted pass through.
void RunProgram(Io& io, Program& program);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

}  // namespace juxo
