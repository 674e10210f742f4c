#include "app/program.h"

#include <string_view>

#include "app/main_menu.h"

namespace juxo {

void RunProgram(Io& io, Program& program) {
  LoadGlobalSettings(io, program.settings);
  MainMenu(io, program);
}

std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--version") return std::string("juxocfg (JuxoCfg) 1.00\n");
    if (argument == "--help") {
      return std::string(
          "Usage: juxocfg [--help | --version]\n"
          "\n"
          "Edits the Tarnwicke door game's configuration files in the current\n"
          "directory: JUXO.KEY (plays per day, multinode support) and the node\n"
          "files JUXO1.CFG, JUXO2.CFG and so on. Start it in the game's directory.\n"
          "Every change is written to its file at once.\n"
          "\n"
          "Main menu: S set up nodes, N plays per day, M multinode on/off, Q quit.\n"
          "\n"
          "Exit status: 0 after Q; 1 when the input ends or an error stops it.\n");
    }
  }
  return std::nullopt;
}

}  // namespace juxo
