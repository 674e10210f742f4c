// The console on a POSIX terminal.
//
// Keys are read without echo in a raw mode that keeps the terminal's signal
// keys and its output processing (a line feed starts a new line). Output is
// gathered and written at once before every key read and every pause
// (console/gathering_console.h). A terminating signal only sets a flag; the
// next key read, pause or nap throws Interrupted, so that the program can
// restore the terminal, remove what it must, and raise the signal again.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/gathering_console.h"
#include "console/key_decoder.h"
#include "util/cp437.h"

namespace juxo {

class PosixTerminal final : public GatheringConsole {
 public:
  // When `input_fd` is a terminal it is put into raw mode; otherwise its
  // bytes are keys as they come. Installs the signal handlers, reads the
  // erase character and ESCDELAY. The character set (TerminalCharset) is
  // looked up only when first needed: for text that not every charset
  // shows alike, or at the first key read. The key strings of $TERM are
  // learned later, once the first screen is written and before the first
  // byte from the terminal is decoded, so that the first screen does not
  // wait for the terminal description and keys typed ahead still decode
  // with it. Then, and after
  // every stop, the terminal is set to its normal cursor and keypad mode
  // (terminfo's rmkx, written after the first screen); it stays so at the
  // end, as a shell has it.
  PosixTerminal(int input_fd, int output_fd);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Writes what is gathered and gives the terminal back its settings. Safe
  // to call more than once.
  void Restore();

  int ReadKey() override;
  void Pause(int milliseconds) override;

 private:
  void WriteGathered(std::string_view bytes) override;
  // The key strings of $TERM, once, for a terminal's input; then the
  // normal cursor and keypad mode.
  void LearnKeys();
  // Writes the terminal's string for its normal cursor and keypad mode,
  // where it has one and the output is the terminal.
  void SetNormalKeypad();
  void Gather();
  // Acts on the keys from `from` on, as the decoder appended them: the
  // signal keys among them are raised and dropped, the others stay in order.
  void Take(std::size_t from);
  void DecodeHeld(std::int64_t idle);
  void Suspend();
  void EnterRawMode();
  // Throws Interrupted for a terminating signal; stops for Ctrl-Z; returns
  // to raw mode after a stop.
  void HandleSignals();

  int input_fd_;
  int output_fd_;
  // The terminal's settings from before, read as the constructor starts
  // (the read also says whether the input is a terminal): declared first.
  struct termios saved_;
  bool input_is_terminal_ = false;
  bool raw_wanted_ = false;  // raw mode until Restore
  bool input_ended_ = false;
  bool output_failed_ = false;
  bool keys_learned_ = false;
  std::string keypad_off_;  // rmkx, for a terminal's output
  KeyDecoder decoder_;
  std::int64_t last_byte_ = 0;  // milliseconds, monotonic
  // The keys to read: those before next_key_ are read already. Emptied when
  // all are read, so that one buffer serves read after read.
  std::vector<int> keys_;
  std::size_t next_key_ = 0;
  std::array<struct sigaction, 7> old_actions_{};
};

// How the terminal shows the bytes from 128 to 255: UTF-8 in a UTF-8 locale,
// else CP437 for a $TERM known to show it, else eight-bit.
Charset TerminalCharset();

// Teaches the decoder the key strings that the terminal description of
// $TERM gives, and gives its string for the normal cursor and keypad mode
// (rmkx), empty where it has none. An unknown or missing $TERM, or a
// system without libtinfo, teaches nothing.
std::string LearnTerminalKeys(KeyDecoder& decoder);

}  // namespace juxo
