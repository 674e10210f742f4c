// The input field under random keys. The console is a one-line screen: a
// prompt, then the field. Before every key read the field must show the text
// followed by underscores up to its length, with the cursor in the column of
// the editing position, the prompt untouched and nothing written behind the
// field; Enter must give back that text. What the text is after each key comes
// from a model of the key table kept here, at the level of text and cursor
// only (the drawing is what is under test).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/edit_line.h"
#include "fuzz_support.h"

namespace {

using juxo::test::Check;

constexpr int kLongestField = 498;
constexpr std::string_view kPrompt = "Enter Value: ";
constexpr char kUntouched = '.';

bool IsWhiteSpace(char c) {
  const auto code = static_cast<unsigned char>(c);
  return (code >= 9 && code <= 13) || code == 32;
}

// What the field holds, changed key by key as the key table says.
class Model {
 public:
  Model(int max_length, std::string_view initial)
      : max_(static_cast<std::size_t>(max_length)),
        text_(initial.substr(0, max_)),
        cursor_(text_.size()) {}

  const std::string& Text() const { return text_; }
  std::size_t Cursor() const { return cursor_; }

  void Plain(unsigned char code) {
    if (code == 8) {
      if (cursor_ > 0) text_.erase(--cursor_, 1);
    } else if (code == 27) {
      text_.clear();
      cursor_ = 0;
    } else if (code >= 32 && code != 127) {
      Type(static_cast<char>(code));
    }
    // Other control codes are refused: they would cut the line in the file.
  }

  void Extended(unsigned char code) {
    switch (code) {
      case 75:  // Left
        if (cursor_ > 0) --cursor_;
        break;
      case 77:  // Right
        if (cursor_ < text_.size()) ++cursor_;
        break;
      case 71:  // Home
        cursor_ = 0;
        break;
      case 79:  // End
        cursor_ = text_.size();
        break;
      case 82:  // Ins
        insert_ = !insert_;
        break;
      case 83:  // Del
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        break;
      case 117:  // Ctrl-End
        text_.resize(cursor_);
        break;
      case 119:  // Ctrl-Home
        text_.erase(0, cursor_);
        cursor_ = 0;
        break;
      case 116:  // Ctrl-Right
        if (cursor_ == text_.size()) break;
        ++cursor_;
        while (cursor_ < text_.size() && IsWhiteSpace(text_[cursor_])) ++cursor_;
        while (cursor_ < text_.size() && !IsWhiteSpace(text_[cursor_])) ++cursor_;
        break;
      case 115:  // Ctrl-Left
        if (cursor_ == 0) break;
        --cursor_;
        while (cursor_ > 0 && IsWhiteSpace(text_[cursor_])) --cursor_;
        while (cursor_ > 0 && !IsWhiteSpace(text_[cursor_])) --cursor_;
        break;
      default:
        break;
    }
  }

 private:
  void Type(char c) {
    if (cursor_ == max_) return;
    if (insert_ && cursor_ < text_.size()) {
      if (text_.size() == max_) return;
      text_.insert(cursor_++, 1, c);
    } else if (cursor_ < text_.size()) {
      text_[cursor_++] = c;
    } else {
      text_.push_back(c);
      ++cursor_;
    }
  }

  std::size_t max_;
  std::string text_;
  std::size_t cursor_;
  bool insert_ = true;
};

// One screen line. Keys come from the input, then Enter for ever.
class FieldConsole : public juxo::Console {
 public:
  FieldConsole(std::string_view keys, int max_length, std::string_view initial)
      : keys_(keys),
        max_(static_cast<std::size_t>(max_length)),
        model_(max_length, initial),
        screen_(kPrompt.size() + max_ + 8, kUntouched) {
    Write(kPrompt);
  }

  const Model& State() const { return model_; }
  std::size_t KeysUsed() const { return used_; }

  // The rule that must hold whenever the editor waits for a key.
  void CheckScreen() const {
    Check(screen_.compare(0, kPrompt.size(), kPrompt) == 0, "the prompt stays");
    const std::string& text = model_.Text();
    const std::string_view field = std::string_view(screen_).substr(kPrompt.size(), max_);
    Check(field.substr(0, text.size()) == text, "the field shows the text");
    Check(field.substr(text.size()).find_first_not_of('_') == std::string_view::npos,
          "underscores follow the text up to the field's length");
    Check(screen_.find_first_not_of(kUntouched, kPrompt.size() + max_) == std::string::npos,
          "nothing is written behind the field");
    Check(column_ == kPrompt.size() + model_.Cursor(), "the cursor stands at the editing position");
  }

  int ReadKey() override {
    if (!extended_) CheckScreen();
    const int code = used_ < keys_.size() ? static_cast<unsigned char>(keys_[used_++]) : 13;
    if (extended_) {
      model_.Extended(static_cast<unsigned char>(code));
      extended_ = false;
    } else if (code == 0) {
      extended_ = true;
    } else if (code != 13) {
      model_.Plain(static_cast<unsigned char>(code));
    }
    return code;
  }

  void Write(std::string_view text) override {
    for (char c : text) {
      if (c == '\b') {
        Back();
      } else {
        Check(static_cast<unsigned char>(c) >= 32, "the field writes no control code");
        Show(c);
      }
    }
  }
  void WriteData(std::string_view text) override {
    for (char c : text) Show(c);
  }
  void WriteHostText(std::string_view) override { Check(false, "the field writes no host path"); }
  void PutChar(unsigned char code) override {
    if (code == 8)
      Back();
    else
      Show(static_cast<char>(code));
  }
  void Pause(int) override { Check(false, "the field never pauses"); }

 private:
  void Back() {
    if (column_ > 0) --column_;
  }
  void Show(char c) {
    Check(column_ < screen_.size(), "the field stays on its line");
    screen_[column_++] = c;
  }

  std::string_view keys_;
  std::size_t used_ = 0;
  std::size_t max_;
  Model model_;
  bool extended_ = false;  // the last key read was the 0 of an extended key
  std::string screen_;
  std::size_t column_ = 0;
};

// Fields one after another, as screens call them, until the input is used up.
// Each begins with a byte for its length and a byte that may ask for an
// initial text (the bytes up to a NUL).
void EditFields(std::string_view input) {
  while (!input.empty()) {
    const auto size_byte = static_cast<unsigned char>(input[0]);
    const int max_length =
        size_byte < 192 ? 1 + size_byte % 64 : std::min(kLongestField, 1 + (size_byte - 192) * 8);
    const bool with_initial = input.size() > 1 && (static_cast<unsigned char>(input[1]) & 1) != 0;
    input.remove_prefix(std::min<std::size_t>(input.size(), 2));
    std::string initial;
    if (with_initial) {
      const std::size_t end = std::min(input.find('\0'), input.size());
      // Only what the field itself would take: a control code in an initial
      // text is shown as data at first but acts when the tail is redrawn, and
      // no caller passes one.
      for (char c : input.substr(0, end)) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code != 127) initial.push_back(c);
      }
      input.remove_prefix(std::min(input.size(), end + 1));
    }

    FieldConsole console(input, max_length, initial);
    const std::string result =
        juxo::EditLine(console, max_length, with_initial ? initial.c_str() : nullptr);
    console.CheckScreen();
    Check(result == console.State().Text() + "\n", "Enter gives back the text and a line feed");
    input.remove_prefix(console.KeysUsed());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EditFields(juxo::test::Bytes(data, size));
  return 0;
}
