// What every menu and help screen shares.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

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

}  // namespace juxo
