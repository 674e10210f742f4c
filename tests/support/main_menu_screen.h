// The main menu as the program writes it, for the in-process tests and for
// the end-to-end tests that look for it on a terminal.
#pragma once

#include <string>

namespace juxo::test {

inline std::string MainMenuScreen(int plays, bool on) {
  return "\n\n\n\n\n\n  JuxoCfg v1.00\n"
         "  Main Menu\n\n\n\n\n"
         "  (S)etup Nodes\n"
         "  (N)umber of plays per day: " +
         std::to_string(plays) + "\n" +
         (on ? "  (M)ultinode support is ON!\n" : "  (M)ultinode support is OFF!\n") +
         "  (Q)uit to Dos\n\n\n\n\n\n\n\n\n"
         "  Enter Selection or (Q) to Quit to DOS";
}

}  // namespace juxo::test
