#include "console/gathering_console.h"

namespace juxo {

namespace {

// Bytes that every charset shows as they are, so that no charset need be
// known: for the program's texts all below 128 (their control codes act),
// for data and host paths the printable ASCII characters.
bool ShowsAsItIs(std::string_view text, bool controls_act) {
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 127 || (code < 32 && !controls_act)) return false;
  }
  return true;
}

}  // namespace

void GatheringConsole::Write(std::string_view text) {
  if (ShowsAsItIs(text, true))
    gathered_.append(text);
  else
    AppendProgramText(gathered_, text, charset());
  FlushWhenFull();
}

void GatheringConsole::WriteData(std::string_view text) {
  if (ShowsAsItIs(text, false))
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
  if (code == '\b' || ShowsAsItIs(std::string_view(&c, 1), false))
    gathered_.push_back(c);
  else
    AppendDirectChar(gathered_, code, charset());
  FlushWhenFull();
}

Charset GatheringConsole::charset() const {
  if (!known_) {
    charset_ = look_up_();
    known_ = true;
  }
  return charset_;
}

void GatheringConsole::Flush() {
  if (!gathered_.empty()) WriteGathered(gathered_);
  gathered_.clear();
}

void GatheringConsole::AppendHost(std::string& out, std::string_view text) const {
  if (ShowsAsItIs(text, false))
    out.append(text);
  else
    AppendHostText(out, text, charset());
}

void GatheringConsole::FlushWhenFull() {
  if (gathered_.size() >= kOutputChunk) Flush();
}

}  // namespace juxo
