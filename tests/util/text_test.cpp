/*
 * Checks the text helpers with tables of inputs and expected results: trimming in place, reading a
 * number, telling whether a text is a number, and finding a file name whatever its case. The
 * tables hold the edge cases that callers may rely on, such as empty text, signs, overflow and
 * bytes beyond ASCII. Each case stands alone, and a failure prints its input.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace juxo {
namespace {

TEST(TrimTrailing, RemovesOnlyTrailingBlanksAndLineEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc \r\n", "abc"}, {"   ", ""}, {"", ""}, {"a\t", "a\t"}, {"  a", "  a"}, {"a \n \r", "a"},
  };
  for (auto& c : cases) {
    // TrimTrailing changes its argument, so it gets a copy and the message can still show the
    // input.
    std::string text = c.in;
    TrimTrailing(text);
    EXPECT_EQ(text, c.out) << '"' << c.in << '"';
  }
}

// The value wraps as a signed 16-bit number: 99999 - 65536 = 34463, which is over 32767, so 65536
// goes off again and leaves -31073. A sign counts only directly before a digit, hence 0 for "- 5".
TEST(DecimalValue, ReadsLikeTheGame) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"12", 12},        {"  7x", 7},   {"+3", 3},         {"-5", -5},   {" -5", -5},
      {"abc", 0},        {"", 0},       {"- 5", 0},        {"007", 7},   {"32767", 32767},
      {"32768", -32768}, {"65535", -1}, {"99999", -31073}, {"\t\n9", 9},
  };
  for (auto& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << c.text;
}

// Stricter than DecimalValue: no sign, no tab, nothing after the digits. The size is not limited,
// so 99999 passes here although DecimalValue wraps it.
TEST(IsNumberText, BlanksThenDigitsAndAtLeastOne) {
  for (const char* number : {"0", "5", "  300", "007", "32767", "99999"}) {
    EXPECT_TRUE(IsNumberText(number)) << number;
  }
  for (const char* other : {"", "   ", "-5", "+5", "5 ", "5x", "x5", "1.5", "\t5"}) {
    EXPECT_FALSE(IsNumberText(other)) << other;
  }
}

// Among several matches the least in byte order wins, not the first in the list: "juxo3.cfg" gives
// "JUXO3.CFG" though "Juxo3.cfg" stands before it.
TEST(SpellingAmong, TheExactNameElseTheLeastCaseFoldedMatch) {
  const std::vector<std::string> names = {"juxo1.cfg", "JUXO1.CFG", "Juxo1.cfg", "JUXO.KEY",
                                          "juxo2.cfg", "Juxo3.cfg", "JUXO3.CFG", "\xC4.cfg"};
  struct Case {
    const char* name;
    std::optional<std::string> spelling;
  } cases[] = {
      {"Juxo1.cfg", "Juxo1.cfg"},  // the exact one, though not the least
      {"jUXO1.CFG", "JUXO1.CFG"},  // "JUXO1.CFG" < "Juxo1.cfg" < "juxo1.cfg"
      {"juxo.key", "JUXO.KEY"},    {"JUXO2.CFG", "juxo2.cfg"}, {"juxo3.cfg", "JUXO3.CFG"},
      {"JUXO4.CFG", std::nullopt}, {"JUXO1.CF", std::nullopt},  // a prefix is no match
      {"\xE4.cfg", std::nullopt},                               // only A to Z are folded
      {"\xC4.CFG", "\xC4.cfg"},    {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SpellingAmong(names, c.name), c.spelling) << c.name;
  EXPECT_EQ(SpellingAmong(std::vector<std::string>{}, "JUXO1.CFG"), std::nullopt);
}

}  // namespace
}  // namespace juxo
