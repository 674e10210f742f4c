#include "console/edit_line.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/pc_keys.h"

namespace juxo {
namespace {

// The work area holds the text, a line feed and a NUL: 500 bytes in all.
constexpr int kLongestField = 498;

// Written at the cursor, a backspace moves it one column left.
constexpr unsigned char kCursorLeft = '\b';
constexpr unsigned char kBlank = '_';

bool IsWhiteSpace(char c) {
  const auto code = static_cast<unsigned char>(c);
  return (code >= 9 && code <= 13) || code == 32;
}

// Control codes that are no editing key are never stored: a line feed or a
// Ctrl-Z would cut the configuration line, and a bell or line feed on screen
// would not move the cursor one column as the field expects.
bool IsRefusedControl(int code) {
  return (code >= 1 && code < 32) || code == 127;
}

// One field being edited. The screen cursor always stands in the column of
// `cursor_`; it is moved only by backspaces and by writing characters again.
class Field {
 public:
  Field(Console& console, int max_length, std::string_view initial)
      : console_(console),
        max_(max_length),
        text_(initial.substr(0, static_cast<std::size_t>(max_length))),
        cursor_(Length()) {}

  void DrawFirst() {
    console_.WriteData(text_);
    const auto rest = static_cast<std::size_t>(max_ - Length());
    console_.Write(std::string(rest, static_cast<char>(kBlank)) +
                   std::string(rest, static_cast<char>(kCursorLeft)));
  }

  std::string Result() const { return text_ + "\n"; }

  void Key(int code) {
    if (code == pc::kBackspace) {
      Backspace();
    } else if (code == pc::kEsc) {
      EraseAll();
    } else if (!IsRefusedControl(code)) {
      TypeCode(static_cast<unsigned char>(code));
    }
  }

  void ExtendedKey(int code) {
    switch (code) {
      case pc::kLeft:
        if (cursor_ > 0) MoveLeft();
        break;
      case pc::kRight:
        if (cursor_ < Length()) MoveRight();
        break;
      case pc::kHome:
        while (cursor_ > 0) MoveLeft();
        break;
      case pc::kEnd:
        while (cursor_ < Length()) MoveRight();
        break;
      case pc::kIns:
        insert_ = !insert_;
        break;
      case pc::kDel:
        Delete();
        break;
      case pc::kCtrlEnd:
        EraseToEnd();
        break;
      case pc::kCtrlHome:
        EraseToStart();
        break;
      case pc::kCtrlRight:
        WordRight();
        break;
      case pc::kCtrlLeft:
        WordLeft();
        break;
      default:
        break;  // an extended key the field does not use
    }
  }

 private:
  int Length() const { return static_cast<int>(text_.size()); }
  char At(int position) const { return text_[static_cast<std::size_t>(position)]; }

  void Put(unsigned char code) { console_.PutChar(code); }
  void Backspaces(int count) {
    for (int i = 0; i < count; ++i) Put(kCursorLeft);
  }

  void MoveLeft() {
    Put(kCursorLeft);
    --cursor_;
  }
  void MoveRight() {
    Put(static_cast<unsigned char>(At(cursor_)));
    ++cursor_;
  }

  // Rewrites the text from the cursor on after it has become one shorter,
  // blanks the column it gave up, and comes back to the cursor.
  void RedrawShortenedTail() {
    for (int i = cursor_; i < Length(); ++i) Put(static_cast<unsigned char>(At(i)));
    Put(kBlank);
    Backspaces(Length() - cursor_ + 1);
  }

  // At the end of the text this is a backspace, an underscore and a
  // backspace; inside it, the tail closes up.
  void Backspace() {
    if (cursor_ == 0) return;
    Put(kCursorLeft);
    --cursor_;
    text_.erase(static_cast<std::size_t>(cursor_), 1);
    RedrawShortenedTail();
  }

  void Delete() {
    if (cursor_ == Length()) return;
    text_.erase(static_cast<std::size_t>(cursor_), 1);
    RedrawShortenedTail();
  }

  void EraseAll() {
    if (text_.empty()) return;
    for (int i = cursor_; i < Length(); ++i) Put(kBlank);
    cursor_ = Length();
    while (cursor_ > 0) Backspace();
  }

  void EraseToEnd() {
    const int tail = Length() - cursor_;
    if (tail == 0) return;
    for (int i = 0; i < tail; ++i) Put(kBlank);
    Backspaces(tail);
    text_.resize(static_cast<std::size_t>(cursor_));
  }

  void EraseToStart() {
    while (cursor_ > 0) Backspace();
  }

  void TypeCode(unsigned char code) {
    if (cursor_ == max_) return;
    const auto at = static_cast<std::size_t>(cursor_);
    if (insert_ && cursor_ < Length()) {
      if (Length() == max_) return;
      text_.insert(at, 1, static_cast<char>(code));
      ++cursor_;
      Put(code);
      for (int i = cursor_; i < Length(); ++i) Put(static_cast<unsigned char>(At(i)));
      Backspaces(Length() - cursor_);
      return;
    }
    if (cursor_ < Length()) {
      text_[at] = static_cast<char>(code);
    } else {
      text_.push_back(static_cast<char>(code));
    }
    ++cursor_;
    Put(code);
  }

  void WordRight() {
    if (cursor_ == Length()) return;
    MoveRight();
    while (cursor_ < Length() && IsWhiteSpace(At(cursor_))) MoveRight();
    while (cursor_ < Length() && !IsWhiteSpace(At(cursor_))) MoveRight();
  }

  void WordLeft() {
    if (cursor_ == 0) return;
    MoveLeft();
    while (cursor_ > 0 && IsWhiteSpace(At(cursor_))) MoveLeft();
    while (cursor_ > 0 && !IsWhiteSpace(At(cursor_))) MoveLeft();
  }

  Console& console_;
  const int max_;
  std::string text_;
  int cursor_;
  bool insert_ = true;
};

}  // namespace

std::string EditLine(Console& console, int max_length, const char* initial) {
  Field field(console, std::clamp(max_length, 1, kLongestField),
              initial != nullptr ? std::string_view(initial) : std::string_view());
  field.DrawFirst();
  for (;;) {
    const int code = console.ReadKey();
    if (code == pc::kEnter) return field.Result();
    if (code == 0) {
      field.ExtendedKey(console.ReadKey());
    } else {
      field.Key(code);
    }
  }
}

}  // namespace juxo
