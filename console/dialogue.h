// The dialogue helpers that every menu and help screen shares: a menu key
// read, an entry read in a field, the loop of a choice screen, and the
// report of a failed save.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/edit_line.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {

// The three line feeds that open a help screen.
inline constexpr std::string_view kScreenBreak = "\n\n\n";

// A menu key, read without echo: only a to z are folded to capitals, so an
// extended key's zero and its scan code stay keys of their own.
inline int ReadChoice(Console& console) {
  int key = console.ReadKey();
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// EditLine's result holds at least the line feed; nothing typed leaves it
// starting with a line end.
inline bool IsEmptyEntry(const std::string& entry) {
  return entry.empty() || entry.front() == '\r' || entry.front() == '\n';
}

// One entry in a field of `max_length` characters: nothing for a field left
// untouched, else the text with its trailing blanks and line end removed.
// Blanks alone are an entry, the empty text; the start is never trimmed, so a
// test of the first character sees it as typed.
inline std::optional<std::string> ReadEntry(Console& console, int max_length) {
  std::string entry = EditLine(console, max_length);
  if (IsEmptyEntry(entry)) return std::nullopt;
  TrimTrailing(entry);
  return entry;
}

// What a choice screen shows for a key that it does not offer.
struct Refusal {
  std::string_view message;
  int pause_ms;
};

// The loop of a choice screen: `draw` shows it, then one key goes to `take`,
// which gives true once the screen is done (it has stored and saved). Q
// leaves at once. A key not taken draws the refusal and its pause, or with
// none only the screen again.
inline void RunChoiceScreen(Console& console, const std::function<void()>& draw,
                            const std::function<bool(int key)>& take,
                            std::optional<Refusal> refusal) {
  for (;;) {
    draw();
    const int key = ReadChoice(console);
    if (key == 'Q' || take(key)) return;
    if (refusal) {
      console.Write(refusal->message);
      console.Pause(refusal->pause_ms);
    }
  }
}

// How a file's name reaches the screen: the program's own names as its text,
// names built from typed text as data, so no control code in them goes out raw.
enum class FileNameText { kOwn, kData };

// A failed save: "Can't open NAME" when the file could not be opened or a new
// one has appeared meanwhile, "Can't write NAME" when the lines may not all
// have reached the disk (SaveFailureText), each without a line end and
// followed by a pause of `pause_ms`. A save that went through shows nothing.
inline void ShowSaveFailure(Console& console, SaveStatus status, std::string_view name,
                            FileNameText text, int pause_ms) {
  if (status == SaveStatus::kSaved) return;
  console.Write(SaveFailureText(status));
  if (text == FileNameText::kData) {
    console.WriteData(name);
  } else {
    console.Write(name);
  }
  console.Pause(pause_ms);
}

}  // namespace juxo
