/*
 * Checks how CP437 bytes, UTF-8 text and host paths are turned into what a terminal is sent.
 * Tables pair input bytes and a charset with the exact bytes expected, going from single glyphs
 * and the UTF-8 reader up to the append functions built for whole texts. A last sweep runs all 256
 * byte values through the data, path and direct routes, so a control code the tables leave out is
 * still caught.
 */
#include "util/cp437.h"

#include <gtest/gtest.h>

#include <string>

#include "support/utf8_text.h"

namespace juxo::test {
namespace {

TEST(Cp437Test, ControlCodesHaveGlyphsButAreNeverTyped) {
  EXPECT_EQ(Utf8(Cp437Glyph(1)), "☺");
  EXPECT_EQ(Utf8(Cp437Glyph(7)), "•");
  EXPECT_EQ(Utf8(Cp437Glyph(10)), "◙");
  EXPECT_EQ(Utf8(Cp437Glyph(26)), "→");
  EXPECT_EQ(Utf8(Cp437Glyph(27)), "←");
  EXPECT_EQ(Utf8(Cp437Glyph(127)), "⌂");
  // The lower half has glyphs but no high byte to map back to, so the lookup gives -1 for each,
  // plain ASCII such as 'A' included.
  for (int byte = 0; byte < 128; ++byte)
    EXPECT_EQ(Cp437HighByte(Cp437Glyph(static_cast<unsigned char>(byte))), -1) << byte;
  EXPECT_EQ(Cp437HighByte(U'€'), -1);
}

TEST(Cp437Test, Utf8Forms) {
  EXPECT_EQ(Utf8(U'A'), "A");
  EXPECT_EQ(Utf8(U'é'), "\xc3\xa9");
  EXPECT_EQ(Utf8(U'░'), "\xe2\x96\x91");
  EXPECT_EQ(Utf8(U'\U0001F600'), "\xf0\x9f\x98\x80");
}

// The key reader waits when a character is cut off and the path writer
// shows it as ill-formed; both read with ReadUtf8.
TEST(Cp437Test, ReadUtf8) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t length;
    bool valid;
    char32_t value;
  };
  // The length tells the caller how far to move on, even when the character is invalid. In
  // "\xe2\x96z" the lead asks for three bytes but z cannot continue it, so the length is 2 and z
  // is read next. "\xf0\x9f\x98" has three good bytes of four, and length 0 means that more input
  // could still complete it.
  const Case cases[] = {
      {"ASCII", "Az", 1, true, U'A'},
      {"two bytes", "\xc3\xa9x", 2, true, U'\u00e9'},
      {"three bytes", "\xe2\x96\x91", 3, true, U'\u2591'},
      {"four bytes", "\xf4\x8f\xbf\xbf", 4, true, U'\U0010FFFF'},
      {"a stray continuation byte", "\x80", 1, false, 0},
      {"an overlong two-byte lead", "\xc1\xbf", 1, false, 0},
      {"beyond U+10FFFF's lead", "\xf5\x80\x80\x80", 1, false, 0},
      {"overlong", "\xe0\x80\x80", 3, false, 0},
      {"a surrogate", "\xed\xa0\x80", 3, false, 0},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 4, false, 0},
      {"broken off: the breaking byte is read anew", "\xe2\x96z", 2, false, 0},
      {"cut off by the end of the bytes", "\xf0\x9f\x98", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Utf8Char got = ReadUtf8(c.bytes);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.valid, c.valid);
    EXPECT_EQ(got.value, c.value);
  }
}

constexpr Charset kUtf8 = Charset::kUtf8;
constexpr Charset kCp437 = Charset::kCp437;
constexpr Charset kEightBit = Charset::kEightBit;

TEST(Cp437Test, ProgramTextDataAndDirectCharacters) {
  struct Case {
    const char* what;
    void (*append)(std::string&, std::string_view, Charset);
    std::string text;
    Charset charset;
    std::string shown;
  };
  const Case cases[] = {
      {"program text keeps its control codes", AppendProgramText, "a\n\b\x82", kUtf8,
       "a\n\b\xc3\xa9"},
      {"program text in other locales", AppendProgramText, "a\n\x82", kEightBit, "a\n\x82"},
      {"data shows control codes as glyphs", AppendDataText, "\x1b]0;x\x07\n\x7f\x82\x9b", kUtf8,
       "←]0;x•◙⌂é¢"},
      {"data on a CP437 terminal: control codes as ?, the upper half raw", AppendDataText,
       "\x1b]0;x\x07\n\x7f\x82\x9b\x9d\xff", kCp437, "?]0;x???\x82\x9b\x9d\xff"},
      {"data elsewhere: the 8-bit controls as ? too", AppendDataText,
       "\x1b]0;x\x07\n\x7f\x80\x82\x9b\x9c\x9f\xa0\xe9\xff", kEightBit,
       "?]0;x????????\xa0\xe9\xff"},
  };
  for (const Case& c : cases) {
    std::string out;
    c.append(out, c.text, c.charset);
    EXPECT_EQ(out, c.shown) << c.what;
  }

  for (Charset charset : {kUtf8, kCp437, kEightBit}) {
    std::string out;
    // Code 8 stays a raw backspace in each charset, while code 1 becomes a glyph or a question
    // mark. 0x82 and 0xA0 part ways only on an 8-bit terminal, where 0x82 is a C1 control and 0xA0
    // the first byte past that range. int{'x'} keeps the list's elements of one type, which its
    // deduction needs.
    for (int code : {8, int{'x'}, 1, 0x82, 0xA0})
      AppendDirectChar(out, static_cast<unsigned char>(code), charset);
    EXPECT_EQ(out, charset == kUtf8 ? "\bx☺éá" : charset == kCp437 ? "\bx?\x82\xa0" : "\bx??\xa0");
  }
}

TEST(Cp437Test, HostPathsKeepTheFileSystemsSpelling) {
  struct Case {
    const char* what;
    std::string path;
    Charset charset;
    std::string shown;
  };
  // A well-formed control code point gives one question mark however many bytes it takes: U+0085
  // is two bytes and one mark. Ill-formed input gives one for each byte, so the surrogate
  // \xed\xa0\x80 gives three.
  const Case cases[] = {
      {"UTF-8 name as it is", "/srv/caf\u00e9/\u20ac\U0001F600", kUtf8,
       "/srv/caf\u00e9/\u20ac\U0001F600"},
      {"C0, DEL and C1 code points", "a\x1b[2J\x7f\u0085\u009b\u009f\u00a0b", kUtf8,
       "a?[2J????\u00a0b"},
      {"each ill-formed byte", "caf\xe9/\x9b\xff\xc0\xaf\xed\xa0\x80\xe2\x82", kUtf8,
       "caf?/?????????"},
      {"a cut-off character before ASCII", "\xe2\x82x", kUtf8, "??x"},
      {"other locales: as data", "caf\xc3\xa9\x9b\x1b", kEightBit, "caf\xc3\xa9??"},
      {"CP437 terminal: as data", "caf\xc3\xa9\x9b\x1b", kCp437, "caf\xc3\xa9\x9b?"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendHostText(out, c.path, c.charset);
    EXPECT_EQ(out, c.shown) << c.what;
  }
}

TEST(Cp437Test, TerminalsKnownToShowCp437) {
  for (const char* term : {"syncterm", "ansi-bbs", "ansi", "ansi.sys", "pcansi", "SyncTERM", "ANSI",
                           "ansi-m", "pcansi-25", "ansi.sys-old", "syncterm-256"})
    EXPECT_TRUE(TerminalShowsCp437(term)) << term;
  // Case is ignored, and a known name may be followed by a hyphen and more text. "ansi-" fails
  // because nothing follows the hyphen, "ansi80x25" because there is none.
  for (const char* term : {"", "xterm", "linux", "screen", "ansi80x25", "ansi-", "xansi",
                           "vt100-ansi", "syncterminal", "pcansi_25", "ansi.sysx"})
    EXPECT_FALSE(TerminalShowsCp437(term)) << term;
}

// What a terminal would act on: C0 and DEL anywhere, and outside UTF-8 and
// CP437 terminals the C1 range too.
bool ActsOn(unsigned char shown, Charset charset) {
  // UTF-8 output cannot be tested for C1 byte by byte, since its continuation bytes share that
  // range: ░ is E2 96 91.
  return shown < 32 || shown == 127 || (charset == kEightBit && shown >= 0x80 && shown < 0xA0);
}

TEST(Cp437Test, NoControlCodeOfDataOrPathsReachesTheTerminalRaw) {
  for (Charset charset : {kUtf8, kCp437, kEightBit}) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string out;
      const char c = static_cast<char>(byte);
      // The explicit length of 1 keeps byte 0 in the sweep; read as a C string it would be empty.
      AppendDataText(out, std::string_view(&c, 1), charset);
      AppendHostText(out, std::string_view(&c, 1), charset);
      // Backspace is left out because the direct route sends it raw on purpose, which ActsOn would
      // count as a failure.
      if (byte != 8) AppendDirectChar(out, static_cast<unsigned char>(byte), charset);
      for (char shown : out)
        EXPECT_FALSE(ActsOn(static_cast<unsigned char>(shown), charset))
            << "byte " << byte << " charset " << static_cast<int>(charset);
    }
  }
}

}  // namespace
}  // namespace juxo::test
