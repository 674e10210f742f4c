/*
 * Turns CP437 bytes into what a terminal can show, and locale text back into CP437. One table,
 * kGlyphs, serves both ways: it is indexed by byte for output and searched for input. The Append
 * functions add to the caller's string and differ in which bytes they let through raw, according
 * to where the text comes from and the charset. ReadUtf8 is the one decoder, shared by host paths
 * and typed text, which treat an ill-formed byte differently: the first shows "?", the second
 * refuses the whole text.
 */
#include "util/cp437.h"

#include <array>
#include <cstddef>

namespace juxo {
namespace {

// The glyph of every byte as a DOS screen shows it.
constexpr std::array<char16_t, 256> kGlyphs = {
    // clang-format off
    // 0x00: the glyphs of the control codes
    u' ', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙', u'♂', u'♀', u'♪', u'♫', u'☼',
    // 0x10
    u'►', u'◄', u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼',
    // 0x20: ASCII
    u' ', u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    // 0x30
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    // 0x40
    u'@', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    // 0x50
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'[', u'\\', u']', u'^', u'_',
    // 0x60
    u'`', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    // 0x70: a house for 0x7F
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'{', u'|', u'}', u'~', u'⌂',
    // 0x80: the DOS letters, lines and signs
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    // 0x90
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    // 0xA0
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    // 0xB0
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    // 0xC0
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    // 0xD0
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    // 0xE0
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    // 0xF0
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00A0',
    // clang-format on
};

bool IsControl(unsigned char code) {
  return code < 32 || code == 127;
}

// 128 to 159: the C1 controls of an 8-bit terminal.
bool IsEightBitControl(unsigned char code) {
  return code >= 0x80 && code < 0xA0;
}

void AppendGlyph(std::string& out, unsigned char code) {
  AppendUtf8(out, Cp437Glyph(code));
}

}  // namespace

char32_t Cp437Glyph(unsigned char byte) {
  return kGlyphs[byte];
}

// The search starts at 128, so a glyph that only a control code has is not found: U+00A7, the
// glyph of byte 21, gives -1. ASCII gives -1 as well, and callers must deal with it first.
int Cp437HighByte(char32_t character) {
  if (character < 0x80) return -1;
  for (int byte = 128; byte < 256; ++byte)
    if (kGlyphs[static_cast<std::size_t>(byte)] == character) return byte;
  return -1;
}

// Reads bytes[0] unchecked, so the caller must not pass an empty view. E2 96 88 gives 2, then 2 *
// 64 + 22 = 150, then 150 * 64 + 8 = 9608, which is U+2588.
Utf8Char ReadUtf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {1, true, lead};
  std::size_t n = 0;
  char32_t value = 0;
  char32_t least = 0;
  // C0 and C1 are left out because they could only begin overlong forms; like stray continuation
  // bytes and F5 to FF they fall through to the one-byte error.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return {1, false, 0};
  }
  for (std::size_t i = 1; i < n; ++i) {
    // Comes before the read of bytes[i], which would otherwise run past the end. E2 82 alone ends
    // here with length 0.
    if (i == bytes.size()) return {0, false, 0};
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The offending byte is not counted, since it may begin a character itself: E2 41 gives length
    // 1, and 41 is read next.
    if ((c & 0xC0) != 0x80) return {i, false, 0};
    value = (value << 6) | (c & 0x3Fu);
  }
  // `least` catches the overlong forms that the lead byte lets through: E0 80 80 has the value 0,
  // below 0x800. Surrogates and codes past U+10FFFF are also found only here, after all n bytes
  // were read, so the length is n.
  const bool valid = value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
  return {n, valid, valid ? value : 0};
}

// The lead byte carries the top bits and each further byte six more: U+00E9 becomes C3 A9. The
// character is not checked, so the caller answers for its being a valid one.
void AppendUtf8(std::string& out, char32_t character) {
  auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (character < 0x80) {
    put(character);
  } else if (character < 0x800) {
    put(0xC0 | (character >> 6));
    put(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    put(0xE0 | (character >> 12));
    put(0x80 | ((character >> 6) & 0x3F));
    put(0x80 | (character & 0x3F));
  } else {
    put(0xF0 | (character >> 18));
    put(0x80 | ((character >> 12) & 0x3F));
    put(0x80 | ((character >> 6) & 0x3F));
    put(0x80 | (character & 0x3F));
  }
}

bool TerminalShowsCp437(std::string_view term) {
  static constexpr std::string_view kNames[] = {"syncterm", "ansi-bbs", "ansi", "ansi.sys",
                                                "pcansi"};
  // Only the letters of `term` are folded, so the names in kNames must stay in lower case.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::string_view name : kNames) {
    if (term.size() < name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(term[i]) == name[i];
    if (!same) continue;
    const std::string_view rest = term.substr(name.size());
    // The rest must be empty or a "-" with something after it: "ansi-color" matches, "ansi-" and
    // "ansible" do not. "ansi.sys" fails against "ansi" and is found by its own entry.
    if (rest.empty() || (rest.size() > 1 && rest.front() == '-')) return true;
  }
  return false;
}

bool ShowsAsItIsAsProgramText(std::string_view text) {
  for (char c : text) {
    // The cast matters where char is signed: bytes from 128 on would be negative there and pass as
    // small.
    if (static_cast<unsigned char>(c) >= 127) return false;
  }
  return true;
}

bool ShowsAsItIsAsData(std::string_view text) {
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 127 || IsControl(code)) return false;
  }
  return true;
}

void AppendProgramText(std::string& out, std::string_view text, Charset charset) {
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    // Control codes are not turned into glyphs here, or a line feed would print as the glyph of
    // byte 10 instead of starting a line.
    if (charset == Charset::kUtf8 && code >= 128)
      AppendGlyph(out, code);
    else
      out.push_back(c);
  }
}

void AppendDataText(std::string& out, std::string_view text, Charset charset) {
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    // Byte 27 shows as a left arrow in UTF-8 and as "?" elsewhere. Byte 155 is a glyph in UTF-8,
    // "?" in kEightBit and goes out raw in kCp437, where it is a character like any other.
    if (charset == Charset::kUtf8 && (code >= 128 || IsControl(code)))
      AppendGlyph(out, code);
    else if (IsControl(code) || (charset == Charset::kEightBit && IsEightBitControl(code)))
      out.push_back('?');
    else
      out.push_back(c);
  }
}

void AppendDirectChar(std::string& out, unsigned char code, Charset charset) {
  if (code == '\b')
    out.push_back('\b');
  else
    AppendDataText(out, std::string_view(reinterpret_cast<const char*>(&code), 1), charset);
}

void AppendHostText(std::string& out, std::string_view text, Charset charset) {
  if (charset != Charset::kUtf8) {
    AppendDataText(out, text, charset);
    return;
  }
  while (!text.empty()) {
    // A character cut off by the end of the path is as ill-formed as a
    // stray byte: a "?" for its first byte, and the rest is read anew.
    const Utf8Char c = ReadUtf8(text);
    if (!c.valid) {
      out.push_back('?');
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = c.length;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The 0 stands in for a missing second byte, so that a one-byte character at the end of the
    // path is not read past.
    const auto second = static_cast<unsigned char>(length > 1 ? text[1] : 0);
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (IsControl(lead) || (lead == 0xC2 && IsEightBitControl(second)))
      out.push_back('?');
    else
      out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
}

// An empty text gives an empty string, not nullopt; nullopt means only that some character could
// not be taken over.
std::optional<std::string> Cp437FromLocaleText(std::string_view text, Charset charset) {
  std::string cp437;
  // Outside UTF-8 each byte is its CP437 byte, 128 to 255 included, as the
  // input field takes a typed byte; only the terminal's display differs.
  if (charset != Charset::kUtf8) return std::string(text);
  while (!text.empty()) {
    const Utf8Char character = ReadUtf8(text);
    if (!character.valid) return std::nullopt;
    // ASCII has to be taken before the look-up, which answers -1 for it.
    if (character.value < 128) {
      cp437 += static_cast<char>(character.value);
    } else if (const int byte = Cp437HighByte(character.value); byte >= 0) {
      cp437 += static_cast<char>(byte);
    } else {
      // One such character refuses the whole text, and nothing is put in its place. U+00E9 becomes
      // byte 130, but U+20AC has no entry in the table and ends here.
      return std::nullopt;
    }
    // A valid character has a length of at least 1, so each round shortens the text and the loop
    // ends.
    text.remove_prefix(character.length);
  }
  return cp437;
}

}  // namespace juxo
