#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace juxo {

// Removes trailing carriage returns, line feeds and blanks, in place. Tabs and
// the start of the text are never touched.
void TrimTrailing(std::string& text);

// The numeric value of a text: leading white space skipped, an optional sign,
// decimal digits up to the first other character; 0 without digits. Only the
// low 16 bits are kept, read as a signed number.
std::int16_t DecimalValue(std::string_view text);

// The text with A to Z in lower case, as DOS compares file names; every
// other byte as it is.
std::string FoldCase(std::string_view text);

// The text for a signed number in decimal, as printf's %d gives it.
std::string Decimal(long value);

}  // namespace juxo
