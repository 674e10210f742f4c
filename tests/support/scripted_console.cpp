/*
 * Feeds queued key codes to the code under test and draws what that code writes on a grid of rows.
 * The queueing calls return the object so that a script can be chained, and ReadKey takes codes
 * from the front in the same order. Text and single bytes end in Show, which logs the byte and
 * then moves the cursor; the data and host routes first keep a copy of their own.
 */
#include "support/scripted_console.h"

namespace juxo::test {

ScriptedConsole& ScriptedConsole::Type(std::string_view keys) {
  // Without the cast, a byte above 127 would turn negative where char is signed: 0xC4 would be
  // queued as -60, not 196.
  for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
  return *this;
}

ScriptedConsole& ScriptedConsole::Extended(int code) {
  keys_.push_back(0);
  keys_.push_back(code);
  return *this;
}

ScriptedConsole& ScriptedConsole::Key(int code) {
  keys_.push_back(code);
  return *this;
}

int ScriptedConsole::ReadKey() {
  if (keys_.empty()) throw EndOfInput{};
  int code = keys_.front();
  keys_.pop_front();
  return code;
}

void ScriptedConsole::Write(std::string_view text) {
  for (char c : text) Show(static_cast<unsigned char>(c));
}

void ScriptedConsole::WriteData(std::string_view text) {
  data_.append(text);
  Write(text);
}

void ScriptedConsole::WriteHostText(std::string_view text) {
  host_.append(text);
  Write(text);
}

void ScriptedConsole::PutChar(unsigned char code) {
  data_.push_back(static_cast<char>(code));
  Show(code);
}

void ScriptedConsole::Pause(int milliseconds) {
  pauses_.push_back(milliseconds);
}

std::string ScriptedConsole::Row(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  std::string text = rows_[static_cast<std::size_t>(row)];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A terminal with output processing on: a line feed starts a new line, a
// backspace stops at column 0, and text wraps forward at the right edge.
void ScriptedConsole::Show(unsigned char code) {
  transcript_.push_back(static_cast<char>(code));
  if (code == '\n') {
    ++cursor_row_;
    cursor_column_ = 0;
  } else if (code == '\r') {
    cursor_column_ = 0;
  } else if (code == '\b') {
    if (cursor_column_ > 0) --cursor_column_;
  } else {
    // The wrap waits for the next printable byte. After 80 characters the column is 80 on the same
    // row, so a line feed then moves down one row, not two.
    if (cursor_column_ == kColumns) {
      ++cursor_row_;
      cursor_column_ = 0;
    }
    if (static_cast<int>(rows_.size()) <= cursor_row_)
      rows_.resize(static_cast<std::size_t>(cursor_row_) + 1);
    std::string& line = rows_[static_cast<std::size_t>(cursor_row_)];
    // A row starts empty and is filled with blanks at its first character, so any column below 80
    // can be indexed.
    if (static_cast<int>(line.size()) < kColumns) line.resize(kColumns, ' ');
    line[static_cast<std::size_t>(cursor_column_)] = static_cast<char>(code);
    ++cursor_column_;
  }
  if (static_cast<int>(rows_.size()) <= cursor_row_)
    rows_.resize(static_cast<std::size_t>(cursor_row_) + 1);
}

}  // namespace juxo::test
