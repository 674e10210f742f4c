// The CP437 table against the system's own (iconv), where there is one.
#include "util/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "support/utf8_text.h"

namespace juxo::test {
namespace {

TEST(Cp437Test, UpperHalfAgreesWithTheSystemTableAndComesBack) {
  iconv_t to_utf8 = iconv_open("UTF-8", "CP437");
  for (int byte = 128; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = Cp437Glyph(static_cast<unsigned char>(byte));
    // The way back is checked before the test for iconv, so it runs even on a system that has no
    // CP437 table.
    EXPECT_EQ(Cp437HighByte(glyph), byte);
    if (to_utf8 == reinterpret_cast<iconv_t>(-1)) continue;
    char in = static_cast<char>(byte);
    char out[8];
    char* in_at = &in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    // iconv moves both pointers and lowers both counts, which is why they are set anew for each
    // byte; out_at then marks the end of what was written.
    ASSERT_NE(iconv(to_utf8, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
    EXPECT_EQ(Utf8(glyph), std::string(out, out_at));
  }
  if (to_utf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(to_utf8);
}

}  // namespace
}  // namespace juxo::test
