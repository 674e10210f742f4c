// The console on Windows.
//
// Keys: a console input's key events become PC key codes (console/
// key_events.h); any other input (a pipe, a file) gives its bytes as keys as
// they come, as on POSIX. Output is gathered and written at once before
// every key read and pause (console/gathering_console.h): to a console as
// Unicode with each CP437 byte's glyph, to anything else as the CP437 bytes
// themselves.
//
// Ctrl-C, Ctrl-Break and the end of the console's session (its window
// closed, a log-off, a shutdown) come to a handler on another thread, which
// only sets an event; the next key read, pause or nap throws Interrupted, so
// that the program can give the console back and end. For the end of the
// session the handler waits meanwhile, since the system ends the process as
// soon as the handler returns (and after a few seconds anyway).
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "console/gathering_console.h"
#include "util/cp437.h"

namespace juxo {

class WindowsConsole final : public GatheringConsole {
 public:
  // The standard input and output.
  WindowsConsole();
  // `input` and `output` are HANDLEs, kept open by the caller. A console
  // input loses line input, echo, terminal sequences and quick edit (a mouse
  // selection would hold back all output); Ctrl-C stays processed, so that it
  // reaches the handler and not the key read. A console output gets
  // processed output with wrapping. Installs the handler.
  WindowsConsole(void* input, void* output);
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  // Writes what is gathered and gives the console back its modes. Safe to
  // call more than once.
  void Restore();

  int ReadKey() override;
  void Pause(int milliseconds) override;

 private:
  void WriteGathered(std::string_view bytes) override;
  // To an output that is no console, host paths go as CP437 bytes.
  void AppendHost(std::string& out, std::string_view text) const override;
  void WriteToConsole(std::string_view bytes);
  void WriteBytes(std::string_view bytes);
  void ReadConsoleKeys();
  void ReadBytes();

  void* input_handle_;
  void* output_handle_;
  bool input_is_console_ = false;
  bool output_is_console_ = false;
  bool input_modes_set_ = false;
  bool output_modes_set_ = false;
  unsigned long saved_input_mode_ = 0;
  unsigned long saved_output_mode_ = 0;
  bool input_ended_ = false;
  bool output_failed_ = false;
  std::deque<int> keys_;
};

// Waits `milliseconds`, or throws Interrupted as soon as Ctrl-C, Ctrl-Break
// or the end of the session has come.
void NapOrInterrupt(int milliseconds);

}  // namespace juxo
