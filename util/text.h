#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The spelling rule, by which a name finds its file wherever names are
// matched without regard to case (the POSIX files, the listing of the game
// directory, the overview): of `names`, the exact name, else the least (in
// byte order) of those equal to it once case-folded, as DOS programs may
// have written it in any case. None when no name matches; names that do
// not match are passed over, so `names` may be a whole directory or one
// group of spellings.
std::optional<std::string> SpellingAmong(const std::vector<std::string>& names,
                                         std::string_view name);
std::optional<std::string> SpellingAmong(std::span<const std::string_view> names,
                                         std::string_view name);

// A name's hash (FNV-1a, 64 bits: cheap, and spread well enough for names),
// and that of the name case-folded (FoldCase), made without a folded copy.
std::uint64_t NameHash(std::string_view name);
std::uint64_t FoldedNameHash(std::string_view name);

// Whether the text holds a control code (0 to 31, 127): a line feed or a
// Ctrl-Z would break a text file, and no field takes one from the keyboard.
bool HoldsControlCode(std::string_view text);

// The text without its leading blanks.
std::string_view SkipBlanks(std::string_view text);

// Whether `text` is blanks, then one or more decimal digits: a number as the
// game reads it (the plays per day, the inactivity timeout).
bool IsNumberText(std::string_view text);

// The text for a signed number in decimal, as printf's %d gives it.
std::string Decimal(long value);

}  // namespace juxo
