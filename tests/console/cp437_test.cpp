/*
 * Checks the CP437 conversions from bytes to glyphs and back, and the UTF-8 forms built on them.
 * The upper half is compared with iconv as an independent table. The rest holds program text, data
 * and direct characters to their separate rules for control codes, each with UTF-8 output on and
 * off.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace juxo::test {
namespace {

std::string Utf8(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

TEST(Cp437Test, UpperHalfAgreesWithTheSystemTableAndComesBack) {
  iconv_t to_utf8 = iconv_open("UTF-8", "CP437");
  for (int byte = 128; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = Cp437Glyph(static_cast<unsigned char>(byte));
    EXPECT_EQ(Cp437HighByte(glyph), byte);
    // Where iconv has no CP437 converter, the way back from glyph to byte is still checked and
    // just the comparison is skipped.
    if (to_utf8 == reinterpret_cast<iconv_t>(-1)) continue;
    char in = static_cast<char>(byte);
    char out[8];
    char* in_at = &in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(to_utf8, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
    // iconv moves out_at past the bytes it wrote, so the range from out to out_at is the whole
    // UTF-8 form.
    EXPECT_EQ(Utf8(glyph), std::string(out, out_at));
  }
  if (to_utf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(to_utf8);
}

TEST(Cp437Test, ControlCodesHaveGlyphsButAreNeverTyped) {
  EXPECT_EQ(Utf8(Cp437Glyph(1)), "☺");
  EXPECT_EQ(Utf8(Cp437Glyph(7)), "•");
  EXPECT_EQ(Utf8(Cp437Glyph(10)), "◙");
  EXPECT_EQ(Utf8(Cp437Glyph(26)), "→");
  EXPECT_EQ(Utf8(Cp437Glyph(27)), "←");
  EXPECT_EQ(Utf8(Cp437Glyph(127)), "⌂");
  // The way back gives a byte for the upper half alone; below 128 even a printable code such as 65
  // gives -1.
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

TEST(Cp437Test, ProgramTextDataAndDirectCharacters) {
  struct Case {
    const char* what;
    void (*append)(std::string&, std::string_view, bool);
    std::string text;
    bool utf8;
    std::string shown;
  };
  const Case cases[] = {
      {"program text keeps its control codes", AppendProgramText, "a\n\b\x82", true,
       "a\n\b\xc3\xa9"},
      {"program text in other locales", AppendProgramText, "a\n\x82", false, "a\n\x82"},
      {"data shows control codes as glyphs", AppendDataText, "\x1b]0;x\x07\n\x7f\x82", true,
       "←]0;x•◙⌂é"},
      {"data shows control codes as ? in other locales", AppendDataText, "\x1b]0;x\x07\n\x7f\x82",
       false, "?]0;x???\x82"},
  };
  for (const Case& c : cases) {
    std::string out;
    c.append(out, c.text, c.utf8);
    EXPECT_EQ(out, c.shown) << c.what;
  }

  for (bool utf8 : {true, false}) {
    std::string out;
    // Backspace goes out raw here so that it can move the cursor, while code 1 becomes a glyph or
    // a ?.
    for (int code : {8, int{'x'}, 1, 0x82})
      AppendDirectChar(out, static_cast<unsigned char>(code), utf8);
    EXPECT_EQ(out, utf8 ? "\bx☺é" : "\bx?\x82");
  }
}

TEST(Cp437Test, NoControlCodeOfDataReachesTheTerminalRaw) {
  for (bool utf8 : {true, false}) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string out;
      const char c = static_cast<char>(byte);
      // The length is given because byte 0 would otherwise end the text before it began.
      AppendDataText(out, std::string_view(&c, 1), utf8);
      // Backspace is the one control code that a direct character may send raw.
      if (byte != 8) AppendDirectChar(out, static_cast<unsigned char>(byte), utf8);
      for (char shown : out) {
        // Unsigned, or bytes over 127 could compare as negative and count as control codes.
        const auto s = static_cast<unsigned char>(shown);
        EXPECT_FALSE(s < 32 || s == 127) << "byte " << byte << (utf8 ? " in UTF-8" : "");
      }
    }
  }
}

}  // namespace
}  // namespace juxo::test
