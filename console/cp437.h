// The DOS character set (code page 437) and how bytes are shown on a terminal.
//
// The files speak CP437. A terminal in a UTF-8 locale is sent the UTF-8 form
// of each CP437 glyph; a terminal in any other locale is taken to show CP437
// itself and gets the bytes unchanged.
#pragma once

#include <string>
#include <string_view>

namespace juxo {

// The character that a DOS screen shows for a byte. Control codes have
// glyphs too (1 is a smiling face, 127 a house); 0 shows blank.
char32_t Cp437Glyph(unsigned char byte);

// The CP437 byte from 128 to 255 that shows the character, or -1 when CP437
// has none there. The glyphs of the control codes are never given back: a
// typed smiling face must not become a control code.
int Cp437HighByte(char32_t character);

// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t character);

// The program's own texts: control codes (line feeds, backspaces) act.
void AppendProgramText(std::string& out, std::string_view text, bool utf8);

// Text from a file or from the keyboard: no control code reaches the
// terminal raw. In UTF-8 the control codes show their DOS glyphs, otherwise
// "?".
void AppendDataText(std::string& out, std::string_view text, bool utf8);

// One character written at the cursor: a backspace moves the cursor, every
// other byte is shown as data.
void AppendDirectChar(std::string& out, unsigned char code, bool utf8);

}  // namespace juxo
