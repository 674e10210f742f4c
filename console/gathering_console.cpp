/*
 * Every output call appends to one buffer, so text reaches the terminal in the order of the calls.
 * Plain ASCII is tested for first, which keeps it from setting off the charset look-up.
 */
#include "console/gathering_console.h"

namespace juxo {

void GatheringConsole::Write(std::string_view text) {
  if (ShowsAsItIsAsProgramText(text))
    gathered_.append(text);
  else
    AppendProgramText(gathered_, text, charset());
  FlushWhenFull();
}

void GatheringConsole::WriteData(std::string_view text) {
  if (ShowsAsItIsAsData(text))
    gathered_.append(text);
  else
    AppendDataText(gathered_, text, charset());
  FlushWhenFull();
}

void GatheringConsole::WriteHostText(std::string_view text) {
  AppendHost(gathered_, text);
  FlushWhenFull();
}

void GatheringConsole::PutChar(unsigned char code) {
  const char c = static_cast<char>(code);
  // The data test refuses a backspace as a control code, though it goes out alike in every
  // charset.
  if (code == '\b' || ShowsAsItIsAsData(std::string_view(&c, 1)))
    gathered_.push_back(c);
  else
    AppendDirectChar(gathered_, code, charset());
  FlushWhenFull();
}

Charset GatheringConsole::charset() const {
  // A console built with a fixed charset never gets to the call, where its look_up_ is null.
  if (!charset_) charset_ = look_up_();
  return *charset_;
}

void GatheringConsole::Flush() {
  if (!gathered_.empty()) WriteGathered(gathered_);
  gathered_.clear();
}

void GatheringConsole::AppendHost(std::string& out, std::string_view text) const {
  if (ShowsAsItIsAsData(text))
    out.append(text);
  else
    AppendHostText(out, text, charset());
}

void GatheringConsole::FlushWhenFull() {
  // Checked after a whole text is in, so a write can exceed the chunk: 4000 bytes gathered and 500
  // more go out as 4500.
  if (gathered_.size() >= kOutputChunk) Flush();
}

}  // namespace juxo
