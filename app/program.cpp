#include "app/program.h"

#include <string_view>

#include "app/main_menu.h"
#include "app/version.h"

namespace juxo {

void RunProgram(Io& io, Program& program) {
  LoadGlobalSettings(io, program.settings);
  MainMenu(io, program);
}

Command CommandOf(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--help") return Command::kHelp;
    if (argument == "--version") return Command::kVersion;
    if (argument == "--list") return Command::kList;
    if (argument == "--check") return Command::kCheck;
  }
  return Command::kMenus;
}

std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv) {
  switch (CommandOf(argc, argv)) {
    case Command::kVersion:
      return std::string("juxocfg (JuxoCfg) ") + kVersion + "\n";
    case Command::kHelp:
      return std::string(
          "Usage: juxocfg [--help | --version | --list | --check]\n"
          "\n"
          "Edits the Tarnwicke door game's configuration files in the current\n"
          "directory: JUXO.KEY (plays per day, multinode support) and the node\n"
          "files JUXO1.CFG, JUXO2.CFG and so on. Start it in the game's directory.\n"
          "Every change is written to its file at once.\n"
          "\n"
          "Main menu: S set up nodes, N plays per day, M multinode on/off, Q quit.\n"
          "\n"
          "  --list   print the global settings and every node's settings\n"
          "  --check  report, one line each, the problems and notes of every file\n"
          "Both only read the files, never wait for a file another node holds,\n"
          "and need no terminal.\n"
          "\n"
          "Exit status: 0 after Q; 1 when the input ends or an error stops it.\n"
          "--list: 0. --check: 0, or 1 when it found a problem. Both: 2 when the\n"
          "directory cannot be read. --help, --version, --list, --check: 2 when\n"
          "the output cannot be written. Any run: 2 when memory runs out.\n");
    default:
      return std::nullopt;
  }
}

}  // namespace juxo
