// The program as a whole: the state that lives for the run, and its start.
#pragma once

#include <optional>
#include <string>

#include "app/global_settings.h"
#include "node/node_config.h"
#include "util/io.h"

namespace juxo {

struct Program {
  std::string ProgramDir;  // the utility's own directory, no trailing separator
  GlobalSettings settings;
  NodeState nodes;
};

// Loads JUXO.KEY and runs the main menu; returns when the sysop quits.
void RunProgram(Io& io, Program& program);

// The text that --help or --version asks for (the first of them on the
// command line), or nothing: every other argument is ignored.
std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv);

}  // namespace juxo
