// The PC key codes: the one vocabulary of keys in the program, whatever the
// platform reads them from (terminal byte sequences, console key events).
//
// A plain key is its code; an extended key is 0 and then the scan code named
// here. The two sets overlap (15 is Ctrl-O and, extended, Shift-Tab), so a
// code alone does not tell which set it is from.
#pragma once

#include <array>
#include <cstddef>

namespace juxo::pc {

// Plain keys.
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kCtrlEnter = 10;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;

// Extended keys: the scan codes.
inline constexpr int kAltBackspace = 14;
inline constexpr int kShiftTab = 15;

inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPgUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPgDn = 81;
inline constexpr int kIns = 82;
inline constexpr int kDel = 83;

inline constexpr int kCtrlLeft = 115;
inline constexpr int kCtrlRight = 116;
inline constexpr int kCtrlEnd = 117;
inline constexpr int kCtrlPgDn = 118;
inline constexpr int kCtrlHome = 119;
inline constexpr int kCtrlPgUp = 132;

inline constexpr int kF1 = 59;
inline constexpr int kF2 = 60;
inline constexpr int kF3 = 61;
inline constexpr int kF4 = 62;
inline constexpr int kF5 = 63;
inline constexpr int kF6 = 64;
inline constexpr int kF7 = 65;
inline constexpr int kF8 = 66;
inline constexpr int kF9 = 67;
inline constexpr int kF10 = 68;
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;

// With each modifier F1 to F10 run on from the first code, and F11 and F12
// have their own pair after all of those.
inline constexpr int kShiftF1 = 84;
inline constexpr int kCtrlF1 = 94;
inline constexpr int kAltF1 = 104;
inline constexpr int kShiftF11 = 135;
inline constexpr int kCtrlF11 = 137;
inline constexpr int kAltF11 = 139;

// Fn, n from 1 to 12, alone or with one modifier.
constexpr int FunctionKey(int n) {
  return n <= 10 ? kF1 + n - 1 : kF11 + n - 11;
}
constexpr int ShiftFunctionKey(int n) {
  return n <= 10 ? kShiftF1 + n - 1 : kShiftF11 + n - 11;
}
constexpr int CtrlFunctionKey(int n) {
  return n <= 10 ? kCtrlF1 + n - 1 : kCtrlF11 + n - 11;
}
constexpr int AltFunctionKey(int n) {
  return n <= 10 ? kAltF1 + n - 1 : kAltF11 + n - 11;
}

// Alt with a letter gives the letter key's own scan code, which follows the
// key's place on the keyboard (Q 16, A 30, Z 44); the table runs from A to Z.
// Alt with the top row's 1 to 0, "-" and "=" gives 120 to 131.
inline constexpr std::array<int, 26> kAltLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                    36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                    31, 20, 22, 47, 17, 45, 21, 44};
inline constexpr int kAlt1 = 120;
inline constexpr int kAlt0 = 129;
inline constexpr int kAltMinus = 130;
inline constexpr int kAltEquals = 131;

// The scan code of Alt with a character, either case; -1 for a character
// that has none.
constexpr int AltCode(char c) {
  if (c >= 'a' && c <= 'z') return kAltLetters[static_cast<std::size_t>(c - 'a')];
  if (c >= 'A' && c <= 'Z') return kAltLetters[static_cast<std::size_t>(c - 'A')];
  if (c >= '1' && c <= '9') return kAlt1 + (c - '1');
  if (c == '0') return kAlt0;
  if (c == '-') return kAltMinus;
  if (c == '=') return kAltEquals;
  return -1;
}

}  // namespace juxo::pc
