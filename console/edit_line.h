// The one-line input field.
#pragma once

#include <string>

#include "console/console.h"

namespace juxo {

// Reads one line of at most `max_length` characters (1 to 498) in a field
// that begins at the cursor. Gives back the text followed by a line feed;
// an empty entry gives the line feed alone. `initial` is the starting text,
// or null for an empty field.
std::string EditLine(Console& console, int max_length, const char* initial = nullptr);

}  // namespace juxo
