#include "util/text.h"

#include <gtest/gtest.h>

namespace juxo {
namespace {

TEST(TrimTrailing, RemovesOnlyTrailingBlanksAndLineEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc \r\n", "abc"}, {"   ", ""}, {"", ""}, {"a\t", "a\t"}, {"  a", "  a"}, {"a \n \r", "a"},
  };
  for (auto& c : cases) {
    std::string text = c.in;
    TrimTrailing(text);
    EXPECT_EQ(text, c.out) << '"' << c.in << '"';
  }
}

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

}  // namespace
}  // namespace juxo
