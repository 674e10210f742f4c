// The console on Windows: keys from ReadConsoleInputW as PC key codes, CP437
// text written as Unicode to a console (or as bytes when standard output is
// no console), and Ctrl-C, Ctrl-Break and a closed window as interruptions.
#pragma once

#include <string_view>

#include "console/console.h"

namespace juxo {

class WindowsConsole final : public Console {
 public:
  // Sets the console modes (restored by Restore) and installs the handler
  // of Ctrl-C, Ctrl-Break and the window's close.
  WindowsConsole();
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  // Writes what is gathered and gives the console back its modes. Safe to
  // call more than once.
  void Restore();

  int ReadKey() override;
  void Write(std::string_view text) override;
  void WriteData(std::string_view text) override;
  void WriteHostText(std::string_view text) override;
  void PutChar(unsigned char code) override;
  void Pause(int milliseconds) override;
};

// Waits `milliseconds`, or throws Interrupted as soon as Ctrl-C, Ctrl-Break
// or the window's close has come.
void NapOrInterrupt(int milliseconds);

// Ends the program after an interruption, once the console is given back:
// status 130 for Ctrl-C and Ctrl-Break; a closed window lets its handler
// return, and the system ends the process.
[[noreturn]] void EndAfterInterruption(const Interrupted& interrupted);

}  // namespace juxo
