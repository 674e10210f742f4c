// The DOS character set (code page 437) and how bytes are shown on a terminal.
//
// The files speak CP437. A terminal in a UTF-8 locale is sent the UTF-8 form
// of each CP437 glyph. A terminal known to show CP437 itself gets the bytes
// from 128 on unchanged. Any other terminal gets them unchanged from 160 on:
// there 128 to 159 are 8-bit controls (155 starts a control sequence), so a
// byte from data in that range shows as "?".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace juxo {

// How the terminal shows the bytes from 128 to 255.
enum class Charset {
  kUtf8,      // a UTF-8 locale: each byte's CP437 glyph, in UTF-8
  kCp437,     // a terminal that shows CP437 itself: the bytes as they are
  kEightBit,  // any other locale: 160 to 255 as they are, 128 to 159 never raw
};

// True for a $TERM of the BBS-style terminals that show CP437: syncterm,
// ansi-bbs, ansi, ansi.sys and pcansi, each also with "-" and a variant,
// in any case.
bool TerminalShowsCp437(std::string_view term);

// The character that a DOS screen shows for a byte. Control codes have
// glyphs too (1 is a smiling face, 127 a house); 0 shows blank.
char32_t Cp437Glyph(unsigned char byte);

// The CP437 byte from 128 to 255 that shows the character, or -1 when CP437
// has none there. The glyphs of the control codes are never given back: a
// typed smiling face must not become a control code.
int Cp437HighByte(char32_t character);

// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t character);

// The UTF-8 character that `bytes` (not empty) begins with.
struct Utf8Char {
  // The bytes it takes; for an ill-formed one, the bytes to skip before a
  // byte that may begin a character again. 0: the bytes end inside it, and
  // whether more of it may follow is the caller's to judge.
  std::size_t length = 0;
  // Well formed: no stray or overlong form, no surrogate, no code beyond
  // U+10FFFF. Only then is `value` the character.
  bool valid = false;
  char32_t value = 0;
};
Utf8Char ReadUtf8(std::string_view bytes);

// True when every charset shows `text` as it is, so that its charset need
// not be known: as the program's text when no byte is over 126 (its control
// codes act in every charset); as data or a host path when it is printable
// ASCII alone.
bool ShowsAsItIsAsProgramText(std::string_view text);
bool ShowsAsItIsAsData(std::string_view text);

// The program's own texts: control codes (line feeds, backspaces) act.
void AppendProgramText(std::string& out, std::string_view text, Charset charset);

// Text from a file or from the keyboard: no control code reaches the
// terminal raw. In UTF-8 the control codes show their DOS glyphs, otherwise
// "?"; so do 128 to 159 in kEightBit.
void AppendDataText(std::string& out, std::string_view text, Charset charset);

// One character written at the cursor: a backspace moves the cursor, every
// other byte is shown as data.
void AppendDirectChar(std::string& out, unsigned char code, Charset charset);

// A host path, spelled as the file system spells it, not CP437. In UTF-8
// valid characters pass, but the controls U+0000 to U+001F and U+007F to
// U+009F and every ill-formed byte show as "?"; in other charsets the bytes
// are shown as data.
void AppendHostText(std::string& out, std::string_view text, Charset charset);

// Text in the locale's character set, as a shell gives a command's words, in
// CP437: what typing it into a field would store. In UTF-8, none when a
// character has no CP437 form or a byte is ill-formed; in any other charset
// each byte is its CP437 byte. Control codes pass: their rules are the
// caller's.
std::optional<std::string> Cp437FromLocaleText(std::string_view text, Charset charset);

}  // namespace juxo
