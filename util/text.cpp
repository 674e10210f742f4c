/*
 * Trims, compares, hashes and reads short texts byte by byte, without regard to the locale. Case
 * folding rests on one character rule, used both for matching names and for the folded hash, so
 * names that match without regard to case also hash alike. Both spelling lookups run the same
 * template, whatever container holds the names. No state is kept between calls.
 */
#include "util/text.h"

namespace juxo {

void TrimTrailing(std::string& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
}

namespace {

char FoldedChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

template <typename Names>
std::optional<std::string> SpellingIn(const Names& names, std::string_view name) {
  const std::string folded = FoldCase(name);
  // Views an entry of `names`, not a copy; the text is copied only on return.
  std::optional<std::string_view> least;
  for (const std::string_view entry : names) {
    // An exact match ends the search even after a folded one was found. Otherwise the whole list
    // is read: for "foo" among "Foo" and "FOO", "FOO" wins, as 'O' (79) sorts before 'o' (111).
    if (entry == name) return std::string(entry);
    // Folding keeps the length: a name of another length is no match.
    if (entry.size() == name.size() && FoldCase(entry) == folded && (!least || entry < *least)) {
      least = entry;
    }
  }
  if (!least) return std::nullopt;
  return std::string(*least);
}

template <bool kFolded>
std::uint64_t Hash(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : name) {
    // Without the cast, a byte above 127 could be sign-extended and flip the upper bits of the
    // hash.
    hash ^= static_cast<unsigned char>(kFolded ? FoldedChar(c) : c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldedChar(c);
  return folded;
}

std::optional<std::string> SpellingAmong(const std::vector<std::string>& names,
                                         std::string_view name) {
  return SpellingIn(names, name);
}

std::optional<std::string> SpellingAmong(std::span<const std::string_view> names,
                                         std::string_view name) {
  return SpellingIn(names, name);
}

std::uint64_t NameHash(std::string_view name) {
  return Hash<false>(name);
}

std::uint64_t FoldedNameHash(std::string_view name) {
  return Hash<true>(name);
}

std::int16_t DecimalValue(std::string_view text) {
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned arithmetic wraps without undefined behaviour; the low 16 bits
  // are all that is kept.
  std::uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  // "40000" gives 40000 - 65536 = -25536, and "65537" gives 1.
  return static_cast<std::int16_t>(value);
}

std::string Decimal(long value) {
  return std::to_string(value);
}

bool HoldsControlCode(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 128 up would be negative and pass for codes below 32.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return true;
  }
  return false;
}

// The result points into the caller's text and must not outlive it.
std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

bool IsNumberText(std::string_view text) {
  text = SkipBlanks(text);
  if (text.empty()) return false;  // no digit at all
  for (char c : text) {
    // Signs, tabs and trailing blanks fail here too: " 12" passes, "12 " does not.
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace juxo
