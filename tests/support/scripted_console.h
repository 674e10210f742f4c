// A console for tests: keys come from a script, output lands on a virtual
// 80-column screen and in a transcript, and pauses are recorded, not slept.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace juxo::test {

class ScriptedConsole : public Console {
 public:
  static constexpr int kColumns = 80;

  // Queues plain keys, one per byte.
  ScriptedConsole& Type(std::string_view keys);
  // Queues an extended key: 0 and then its code.
  ScriptedConsole& Extended(int code);
  // Queues one raw key code (0 to 255).
  ScriptedConsole& Key(int code);

  int ReadKey() override;  // throws EndOfInput once the script is used up
  void Write(std::string_view text) override;
  void WriteData(std::string_view text) override;
  void WriteHostText(std::string_view text) override;
  void PutChar(unsigned char code) override;
  void Pause(int milliseconds) override;

  // Everything written, in order, whatever the route.
  const std::string& Transcript() const { return transcript_; }
  // The bytes written through WriteData and PutChar only.
  const std::string& DataTranscript() const { return data_; }
  // The bytes written through WriteHostText only.
  const std::string& HostTranscript() const { return host_; }
  // The transcript from `mark` on (a mark is a Transcript().size()).
  std::string TranscriptSince(std::size_t mark) const { return transcript_.substr(mark); }
  const std::vector<int>& Pauses() const { return pauses_; }
  std::size_t KeysLeft() const { return keys_.size(); }

  // One row of the virtual screen, trailing blanks removed.
  std::string Row(int row) const;
  // The row that holds the cursor.
  std::string CursorLine() const { return Row(cursor_row_); }
  int CursorRow() const { return cursor_row_; }
  int CursorColumn() const { return cursor_column_; }

 private:
  void Show(unsigned char code);

  std::deque<int> keys_;
  std::string transcript_;
  std::string data_;
  std::string host_;
  std::vector<int> pauses_;
  std::vector<std::string> rows_{std::string()};
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

}  // namespace juxo::test
