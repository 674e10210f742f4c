// The state that lives for the run of the menus. It stands alone so that the
// program's start (app/program.h) and the main menu (app/main_menu.h) both
// take it without either including the other.
#pragma once

#include <string>

#include "config/global_settings.h"
#include "config/node_config.h"

namespace juxo {

struct Program {
  std::string ProgramDir;  // the utility's own directory, no trailing separator
  GlobalSettings settings;
  NodeState nodes;
};

}  // namespace juxo
