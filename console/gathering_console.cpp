#include "console/gathering_console.h"

namespace juxo {

void GatheringConsole::Write(std::string_view text) {
  AppendProgramText(gathered_, text, charset_);
  FlushWhenFull();
}

void GatheringConsole::WriteData(std::string_view text) {
  AppendDataText(gathered_, text, charset_);
  FlushWhenFull();
}

void GatheringConsole::WriteHostText(std::string_view text) {
  AppendHost(gathered_, text);
  FlushWhenFull();
}

void GatheringConsole::PutChar(unsigned char code) {
  AppendDirectChar(gathered_, code, charset_);
  FlushWhenFull();
}

void GatheringConsole::Flush() {
  if (!gathered_.empty()) WriteGathered(gathered_);
  gathered_.clear();
}

void GatheringConsole::AppendHost(std::string& out, std::string_view text) const {
  AppendHostText(out, text, charset_);
}

void GatheringConsole::FlushWhenFull() {
  if (gathered_.size() >= kOutputChunk) Flush();
}

}  // namespace juxo
