// What the commands print: their own texts, file contents and file names,
// each shown in the output's character set by its own rule, and a command's
// whole result. Shared by every command, the overview and the scripted ones
// alike.
#pragma once

#include <string>
#include <string_view>

#include "util/cp437.h"

namespace juxo {

// A command's whole output and its exit status.
struct CommandResult {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// Gathers output: the program's own texts, file contents and file names,
// each shown in `charset` by its own rule.
class OutputText {
 public:
  explicit OutputText(Charset charset) : charset_(charset) {}
  OutputText& Own(std::string_view text);
  OutputText& Data(std::string_view text);
  OutputText& Name(std::string_view name);
  // Bytes as they are, for output that goes to no terminal.
  OutputText& Raw(std::string_view bytes);
  const std::string& Text() const { return text_; }

 private:
  Charset charset_;
  std::string text_;
};

// A value from a file, cut to 40 characters and "..." where it would swamp
// the line, in the safe display.
OutputText& ShownValue(OutputText& text, std::string_view value);

}  // namespace juxo
