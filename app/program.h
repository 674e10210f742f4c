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

// What the command line asks for: the first of --help, --version, --list
// and --check on it, else the menus. Every other argument is ignored.
enum class Command { kMenus, kHelp, kVersion, kList, kCheck };
Command CommandOf(int argc, const char* const* argv);

// The text that --help or --version asks for (when it is the command), or
// nothing.
std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv);

}  // namespace juxo
