#include "app/output_text.h"

#include <cstddef>

namespace juxo {
namespace {

// A value from a file is shown no longer than this in a line.
constexpr std::size_t kShownValue = 40;

}  // namespace

OutputText& OutputText::Own(std::string_view text) {
  AppendProgramText(text_, text, charset_);
  return *this;
}

OutputText& OutputText::Data(std::string_view text) {
  AppendDataText(text_, text, charset_);
  return *this;
}

OutputText& OutputText::Raw(std::string_view bytes) {
  text_ += bytes;
  return *this;
}

OutputText& OutputText::Name(std::string_view name) {
  AppendHostText(text_, name, charset_);
  return *this;
}

OutputText& ShownValue(OutputText& text, std::string_view value) {
  if (value.size() <= kShownValue) return text.Data(value);
  return text.Data(value.substr(0, kShownValue)).Own("...");
}

}  // namespace juxo
