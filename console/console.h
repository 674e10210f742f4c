// The console that every screen talks to: a key read without echo, text
// output, direct output of one character at the cursor, and a pause. The key
// read and the pause are its ways out: they throw EndOfInput and Interrupted
// (util/interruptions.h).
#pragma once

#include <string_view>

#include "util/interruptions.h"

namespace juxo {

class Console {
 public:
  virtual ~Console() = default;

  // One key code from 0 to 255, without echo. An extended key gives 0 on one
  // call and its PC scan code on the next. Everything written before is on
  // screen before the key is read. Throws EndOfInput when the keyboard is
  // gone or output can no longer be written, Interrupted when the program is
  // told to end.
  virtual int ReadKey() = 0;

  // The program's own texts: line feeds and backspaces act as such.
  virtual void Write(std::string_view text) = 0;

  // Text that comes from a file or from the keyboard. No control code in it
  // ever reaches the terminal raw.
  virtual void WriteData(std::string_view text) = 0;

  // A path of the host's file system, in the file system's own spelling
  // rather than CP437. No control code in it reaches the terminal raw.
  virtual void WriteHostText(std::string_view text) = 0;

  // Direct output of one character at the cursor. A backspace (8) moves one
  // column left without erasing and never to the line above; any other code
  // is shown as data and moves the cursor one column right.
  virtual void PutChar(unsigned char code) = 0;

  // Waits the given number of milliseconds. Keys typed meanwhile wait for the
  // next ReadKey. Throws EndOfInput and Interrupted as ReadKey does.
  virtual void Pause(int milliseconds) = 0;
};

}  // namespace juxo
