/*
 * Checks the key constants, the function key helpers and AltCode against literal numbers. The
 * tables are walked with EXPECT, so one wrong code does not hide the next, and the static_asserts
 * also require that the helpers work at compile time.
 */
#include "console/pc_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace juxo::test {
namespace {

// The codes are fixed by the PC keyboard. The other tests use the names, so
// the numbers are pinned here once.
TEST(PcKeysTest, NamedCodes) {
  struct Case {
    const char* name;
    int code;
    int expected;
  };
  // The first five are character codes. From Alt-Backspace on, the number is the one that follows
  // a 0, so 71 is Home and not the letter G.
  const Case cases[] = {
      {"Backspace", pc::kBackspace, 8},
      {"Tab", pc::kTab, 9},
      {"Ctrl-Enter", pc::kCtrlEnter, 10},
      {"Enter", pc::kEnter, 13},
      {"Esc", pc::kEsc, 27},
      {"Alt-Backspace", pc::kAltBackspace, 14},
      {"Shift-Tab", pc::kShiftTab, 15},
      {"Home", pc::kHome, 71},
      {"Up", pc::kUp, 72},
      {"PgUp", pc::kPgUp, 73},
      {"Left", pc::kLeft, 75},
      {"Right", pc::kRight, 77},
      {"End", pc::kEnd, 79},
      {"Down", pc::kDown, 80},
      {"PgDn", pc::kPgDn, 81},
      {"Ins", pc::kIns, 82},
      {"Del", pc::kDel, 83},
      {"Ctrl-Left", pc::kCtrlLeft, 115},
      {"Ctrl-Right", pc::kCtrlRight, 116},
      {"Ctrl-End", pc::kCtrlEnd, 117},
      {"Ctrl-PgDn", pc::kCtrlPgDn, 118},
      {"Ctrl-Home", pc::kCtrlHome, 119},
      {"Ctrl-PgUp", pc::kCtrlPgUp, 132},
      {"F1", pc::kF1, 59},
      {"F5", pc::kF5, 63},
      {"F10", pc::kF10, 68},
      {"F11", pc::kF11, 133},
      {"F12", pc::kF12, 134},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.name;
}

TEST(PcKeysTest, FunctionKeysWithEachModifier) {
  // Two starting points are needed because F11 does not follow F10: plain F10 is 68 and F11 is
  // 133.
  struct Group {
    const char* name;
    int (*code)(int);
    int f1;   // F1 to F10 run on from here
    int f11;  // and F11, F12 from here
  };
  const Group groups[] = {
      {"plain", pc::FunctionKey, 59, 133},
      {"Shift", pc::ShiftFunctionKey, 84, 135},
      {"Ctrl", pc::CtrlFunctionKey, 94, 137},
      {"Alt", pc::AltFunctionKey, 104, 139},
  };
  for (const Group& g : groups) {
    // Keys count from 1, hence the minus 1: Ctrl-F5 is 94 + 5 - 1 = 98.
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(g.code(n), g.f1 + n - 1) << g.name << "-F" << n;
    EXPECT_EQ(g.code(11), g.f11) << g.name << "-F11";
    EXPECT_EQ(g.code(12), g.f11 + 1) << g.name << "-F12";
  }
  static_assert(pc::FunctionKey(10) == pc::kF10 && pc::FunctionKey(12) == pc::kF12);
}

TEST(PcKeysTest, AltCodes) {
  // The letter keys' scan codes, A to Z.
  const int letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  // Both cases of a letter must give the same code, since they share a key.
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(pc::AltCode(static_cast<char>('a' + i)), letters[i]) << static_cast<char>('a' + i);
    EXPECT_EQ(pc::AltCode(static_cast<char>('A' + i)), letters[i]) << static_cast<char>('A' + i);
  }
  // The order is that of the keys, so the index gives the code: "1" is 120, "0" at index 9 is 129
  // and "=" is 131.
  const std::string top_row = "1234567890-=";
  for (std::size_t i = 0; i < top_row.size(); ++i)
    EXPECT_EQ(pc::AltCode(top_row[i]), 120 + static_cast<int>(i)) << top_row[i];
  // -1 means no Alt code. "_" and "+" are refused although "-" and "=" on the same keys are
  // accepted.
  for (char c : std::string(" ,./;'[]`~!@_+\t\r\x7f"))
    EXPECT_EQ(pc::AltCode(c), -1) << static_cast<int>(c);
  // Where char is signed this value is negative, so it also covers input below 0.
  EXPECT_EQ(pc::AltCode(static_cast<char>(0xE9)), -1);
  static_assert(pc::AltCode('x') == 45 && pc::AltCode('=') == pc::kAltEquals);
}

}  // namespace
}  // namespace juxo::test
