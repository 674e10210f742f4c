/*
 * Checks how PcKeyCodes turns one console key event, made of a virtual key, a scan code, a
 * character and modifier bits, into the codes of a PC keyboard. Where a Case also has the bytes
 * that a terminal sends for the key, Check() runs them through KeyDecoder and expects the same
 * codes, so that both kinds of input stay in agreement. Expected codes are mostly written as plain
 * numbers here, which also ties the constants in pc_keys.h to fixed values.
 */
#include "console/key_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/pc_keys.h"
#include "support/decoded_keys.h"

namespace juxo::test {
namespace {

using Codes = std::vector<int>;
using namespace key_state;

constexpr unsigned kEnhanced = 0x0100;  // the gray keys; the mapping ignores it
// Lock states come in the same bit set as Shift, Ctrl and Alt, but they must not change which code
// a key gives.
constexpr unsigned kNumLockOn = 0x0020;
constexpr unsigned kCapsLockOn = 0x0080;
// AltGr shows up as right Alt together with left Ctrl. Left Alt with left Ctrl is a different
// combination, which has no code.
constexpr unsigned kAltGr = kRightAlt | kLeftCtrl;

// Writes the pair out directly, with no packed form as in the decoder's tests, so the expected
// codes read just as PcKeyCodes returns them.
Codes Ext(int scan_code) {
  return {0, scan_code};
}

// Always a key press. Releases are written out as KeyEvent{false, ...} where they are needed.
KeyEvent Key(int virtual_key, int scan_code, char16_t character = 0, unsigned modifiers = 0) {
  return KeyEvent{true, virtual_key, scan_code, character, modifiers};
}

// What the terminal decoder gives for the bytes of a UTF-8 terminal.
Codes TerminalCodes(const std::string& bytes) {
  KeyDecoder decoder(127, true);
  decoder.Feed(bytes);
  Codes codes = Decoded(decoder, 0);
  // Finishing the input adds whatever the decoder still holds back, such as a sequence that could
  // have gone on.
  const Codes rest = Finished(decoder);
  codes.insert(codes.end(), rest.begin(), rest.end());
  return codes;
}

// An empty expected list means that the key gives nothing. If terminal is set as well, as for
// Ctrl-Up, the decoder has to swallow its bytes without giving a key either.
struct Case {
  const char* name;
  KeyEvent event;
  Codes expected;
  // What a terminal sends for the same key, when it sends anything: the
  // terminal decoder must give the same codes.
  const char* terminal = nullptr;
};

void Check(const Case& c) {
  EXPECT_EQ(PcKeyCodes(c.event), c.expected) << c.name;
  if (c.terminal != nullptr) {
    EXPECT_EQ(TerminalCodes(c.terminal), c.expected) << c.name << " from a terminal";
  }
}

// The event for Left with scan code 0 shows that the code follows from the virtual key and is not
// simply copied from the event. Shift makes no difference to these keys, and Home from the keypad
// equals the gray one.
TEST(KeyEventsTest, EditingKeysCarryTheirScanCodes) {
  const Case cases[] = {
      {"Up", Key(vk::kUp, 72, 0, kEnhanced), Ext(72), "\x1b[A"},
      {"Down", Key(vk::kDown, 80, 0, kEnhanced), Ext(80), "\x1b[B"},
      {"Left", Key(vk::kLeft, 75, 0, kEnhanced), Ext(75), "\x1b[D"},
      {"Right", Key(vk::kRight, 77, 0, kEnhanced), Ext(77), "\x1b[C"},
      {"Home", Key(vk::kHome, 71, 0, kEnhanced), Ext(71), "\x1b[H"},
      {"End", Key(vk::kEnd, 79, 0, kEnhanced), Ext(79), "\x1b[F"},
      {"PgUp", Key(vk::kPrior, 73, 0, kEnhanced), Ext(73), "\x1b[5~"},
      {"PgDn", Key(vk::kNext, 81, 0, kEnhanced), Ext(81), "\x1b[6~"},
      {"Ins", Key(vk::kInsert, 82, 0, kEnhanced), Ext(82), "\x1b[2~"},
      {"Del", Key(vk::kDelete, 83, 0, kEnhanced), Ext(83), "\x1b[3~"},
      {"keypad Home, NumLock off", Key(vk::kHome, 71, 0, kNumLockOn), Ext(71)},
      {"Left made up without a scan code", Key(vk::kLeft, 0), Ext(pc::kLeft)},
      {"Shift-Left", Key(vk::kLeft, 75, 0, kShift), Ext(75), "\x1b[1;2D"},
      {"Shift-Del", Key(vk::kDelete, 83, 0, kShift), Ext(83), "\x1b[3;2~"},
  };
  for (const Case& c : cases) Check(c);
}

// The codes with Ctrl follow no common offset from the plain ones: Left goes from 75 to 115, but
// PgUp from 73 to 132. Either Ctrl key counts, Shift beside it is ignored, and Alt leaves these
// keys without a code.
TEST(KeyEventsTest, CtrlWithTheEditingKeys) {
  const Case cases[] = {
      {"Ctrl-Left", Key(vk::kLeft, 75, 0, kLeftCtrl), Ext(115), "\x1b[1;5D"},
      {"Ctrl-Right", Key(vk::kRight, 77, 0, kRightCtrl), Ext(116), "\x1b[1;5C"},
      {"Ctrl-Home", Key(vk::kHome, 71, 0, kLeftCtrl), Ext(119), "\x1b[1;5H"},
      {"Ctrl-End", Key(vk::kEnd, 79, 0, kLeftCtrl), Ext(117), "\x1b[1;5F"},
      {"Ctrl-PgUp", Key(vk::kPrior, 73, 0, kLeftCtrl), Ext(132), "\x1b[5;5~"},
      {"Ctrl-PgDn", Key(vk::kNext, 81, 0, kLeftCtrl), Ext(118), "\x1b[6;5~"},
      {"Ctrl-Shift-Left", Key(vk::kLeft, 75, 0, kLeftCtrl | kShift), Ext(115), "\x1b[1;6D"},
      {"Ctrl-Up has no code", Key(vk::kUp, 72, 0, kLeftCtrl), {}, "\x1b[1;5A"},
      {"Ctrl-Del has no code", Key(vk::kDelete, 83, 0, kLeftCtrl), {}, "\x1b[3;5~"},
      {"Alt-Left has no code", Key(vk::kLeft, 75, 0, kLeftAlt), {}, "\x1b[1;3D"},
      {"Alt-Home has no code", Key(vk::kHome, 71, 0, kRightAlt), {}, "\x1b[1;3H"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(KeyEventsTest, FunctionKeysWithEachModifier) {
  // What the keyboard reports, which is not always the code expected: F11 has scan code 87 but
  // gives 0, 133. Only F1 to F10 have the same number in both roles.
  constexpr int kScanCodes[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88};
  for (int n = 1; n <= 12; ++n) {
    const int key = vk::kF1 + n - 1;
    const int scan = kScanCodes[n - 1];
    const std::string name = "F" + std::to_string(n);
    EXPECT_EQ(PcKeyCodes(Key(key, scan)), Ext(pc::FunctionKey(n))) << name;
    EXPECT_EQ(PcKeyCodes(Key(key, scan, 0, kShift)), Ext(pc::ShiftFunctionKey(n))) << name;
    EXPECT_EQ(PcKeyCodes(Key(key, scan, 0, kRightCtrl)), Ext(pc::CtrlFunctionKey(n))) << name;
    EXPECT_EQ(PcKeyCodes(Key(key, scan, 0, kLeftAlt)), Ext(pc::AltFunctionKey(n))) << name;
    // A function key has codes for a single modifier only. With two held it must give nothing and
    // not fall back to one of them.
    EXPECT_EQ(PcKeyCodes(Key(key, scan, 0, kLeftCtrl | kShift)), Codes{}) << name;
    EXPECT_EQ(PcKeyCodes(Key(key, scan, 0, kLeftAlt | kLeftCtrl)), Codes{}) << name;
  }
  // The loop takes its expected codes from the helpers in pc, so a wrong helper could agree with a
  // wrong mapping. These rows fix some of them as numbers and compare them with the terminal's
  // sequences.
  const Case cases[] = {
      {"F1", Key(vk::kF1, 59), Ext(59), "\x1bOP"},
      {"F11", Key(vk::kF1 + 10, 87), Ext(133), "\x1b[23~"},
      {"F12", Key(vk::kF1 + 11, 88), Ext(134), "\x1b[24~"},
      {"Shift-F12", Key(vk::kF1 + 11, 88, 0, kShift), Ext(136), "\x1b[24;2~"},
      {"Ctrl-F5", Key(vk::kF1 + 4, 63, 0, kLeftCtrl), Ext(98), "\x1b[15;5~"},
      {"Alt-F11", Key(vk::kF1 + 10, 87, 0, kLeftAlt), Ext(139), "\x1b[23;3~"},
  };
  for (const Case& c : cases) Check(c);
}

// The character alone does not decide here. Shift-Tab has the same character as Tab but gives 0,
// 15, and Ctrl-Backspace brings 0x7F yet has no code. Ctrl-Enter does give its character, 10.
TEST(KeyEventsTest, TabEnterEscAndBackspace) {
  const Case cases[] = {
      {"Tab", Key(vk::kTab, 15, u'\t'), {9}, "\t"},
      {"Shift-Tab", Key(vk::kTab, 15, u'\t', kShift), Ext(15), "\x1b[Z"},
      {"Ctrl-Tab has no code", Key(vk::kTab, 15, 0, kLeftCtrl), {}, "\x1b[27;5;9~"},
      {"Enter", Key(vk::kReturn, 28, u'\r'), {13}, "\r"},
      {"keypad Enter", Key(vk::kReturn, 28, u'\r', kEnhanced), {13}, "\x1bOM"},
      {"Ctrl-Enter", Key(vk::kReturn, 28, u'\n', kLeftCtrl), {10}, "\x1b[27;5;13~"},
      {"Alt-Enter has no code", Key(vk::kReturn, 28, u'\r', kLeftAlt), {}, "\x1b[27;3;13~"},
      // Some consoles give Esc without its character.
      {"Esc", Key(vk::kEscape, 1, 0x1B), {27}},
      {"Esc without a character", Key(vk::kEscape, 1, 0), {27}},
      {"Backspace", Key(vk::kBack, 14, u'\b'), {8}, "\x7f"},
      {"Alt-Backspace", Key(vk::kBack, 14, u'\b', kLeftAlt), Ext(14), "\x1b[27;3;127~"},
      {"Ctrl-Backspace has no code", Key(vk::kBack, 14, 0x7F, kLeftCtrl), {}, "\x1b[27;5;127~"},
  };
  for (const Case& c : cases) Check(c);
}

// The virtual key stands in when the event has no character, so Q with 0 still gives Alt-Q, code
// 16. If there is a character it takes precedence: U+00E9 on the key 2 gives nothing, not the code
// of Alt-2. Digits have codes apart from their scan codes: Alt-1 has scan code 2 but gives 120.
TEST(KeyEventsTest, AltWithLettersDigitsMinusAndEquals) {
  const Case cases[] = {
      {"Alt-a", Key('A', 30, u'a', kLeftAlt), Ext(30), "\x1b[27;3;97~"},
      {"Alt-q without a character", Key('Q', 16, 0, kLeftAlt), Ext(16)},
      {"Alt-Shift-Z", Key('Z', 44, u'Z', kLeftAlt | kShift), Ext(44), "\x1b[27;4;90~"},
      {"Right Alt alone is Alt", Key('X', 45, u'x', kRightAlt), Ext(45)},
      {"Alt-1", Key('1', 2, u'1', kLeftAlt), Ext(120), "\x1b[27;3;49~"},
      {"Alt-0", Key('0', 11, 0, kLeftAlt), Ext(129)},
      {"Alt--", Key(vk::kOemMinus, 12, u'-', kLeftAlt), Ext(130), "\x1b[27;3;45~"},
      {"Alt-= without a character", Key(vk::kOemPlus, 13, 0, kLeftAlt), Ext(131)},
      {"Alt-, has no code", Key(0xBC, 51, u',', kLeftAlt), {}, "\x1b[27;3;44~"},
      {"Alt with a character beyond ASCII", Key('2', 3, u'\u00e9', kLeftAlt), {}},
      {"Ctrl-Alt-a is no AltGr", Key('A', 30, 0, kLeftCtrl | kLeftAlt), {}},
  };
  for (const Case& c : cases) Check(c);
}

// With AltGr held the character is typed as if no modifier were down, after conversion to CP437:
// U+00DF becomes 225. Without a character nothing is given. Treating the right Alt as plain Alt
// would wrongly make that event Alt-Q.
TEST(KeyEventsTest, AltGrTypesCharacters) {
  const Case cases[] = {
      {"AltGr-q: @", Key('Q', 16, u'@', kAltGr), {'@'}},
      {"AltGr-s: a sharp s", Key('S', 31, u'\u00df', kAltGr), {225}},
      {"AltGr-e: the euro, which CP437 lacks", Key('E', 18, u'\u20ac', kAltGr), {}},
      {"AltGr with Shift", Key('7', 8, u'{', kAltGr | kShift), {'{'}},
      {"AltGr without a character", Key('Q', 16, 0, kAltGr), {}},
  };
  for (const Case& c : cases) Check(c);
}

// An event holds one 16-bit unit, so a character beyond the BMP comes as two events. Each half is
// refused by itself, because neither is a character that CP437 could have.
TEST(KeyEventsTest, CharactersBecomeCp437) {
  const Case cases[] = {
      {"a", Key('A', 30, u'a'), {'a'}, "a"},
      {"Shift-a", Key('A', 30, u'A', kShift), {'A'}, "A"},
      {"Caps Lock and Num Lock are ignored", Key('A', 30, u'a', kCapsLockOn | kNumLockOn), {'a'}},
      {"space", Key(' ', 57, u' '), {' '}, " "},
      {"tilde", Key(0xC0, 41, u'~'), {'~'}, "~"},
      {"Ctrl-A", Key('A', 30, 1, kLeftCtrl), {1}, "\x01"},
      {"Ctrl-]", Key(0xDD, 27, 0x1D, kLeftCtrl), {29}, "\x1d"},
      // Characters that the console made up come with virtual key 0.
      {"e acute", Key(0, 0, u'\u00e9'), {130}, "\xc3\xa9"},
      {"one half", Key(0, 0, u'\u00bd'), {171}, "\xc2\xbd"},
      {"box drawing", Key(0, 0, u'\u2554'), {201}, "\xe2\x95\x94"},
      {"the euro", Key(0, 0, u'\u20ac'), {}, "\xe2\x82\xac"},
      {"a control code's glyph", Key(0, 0, u'\u263a'), {}, "\xe2\x98\xba"},
      {"a high surrogate", Key(0, 0, u'\xd83d'), {}},
      {"a low surrogate", Key(0, 0, u'\xde00'), {}},
      {"no key and no character", Key(0, 0, 0), {}},
  };
  for (const Case& c : cases) Check(c);
  // A character beyond the BMP is refused whole: both of its halves.
  EXPECT_EQ(TerminalCodes("\xf0\x9f\x98\x80"), Codes{});
}

// The releases carry the same key and character as a press, so only the first field keeps them
// from typing the key a second time. Modifier and lock keys are pressed here without a character,
// and must not be taken for extended keys because they have a scan code.
TEST(KeyEventsTest, KeyUpsAndModifierKeysGiveNothing) {
  const Case cases[] = {
      {"a released", KeyEvent{false, 'A', 30, u'a', 0}, {}},
      {"Left released", KeyEvent{false, vk::kLeft, 75, 0, kEnhanced}, {}},
      {"Shift", Key(vk::kShift, 42, 0, kShift), {}},
      {"Ctrl", Key(vk::kControl, 29, 0, kLeftCtrl), {}},
      {"Alt", Key(vk::kMenu, 56, 0, kLeftAlt), {}},
      {"right Alt", Key(vk::kRightMenu, 56, 0, kRightAlt | kEnhanced), {}},
      {"Caps Lock", Key(vk::kCapital, 58), {}},
      {"Num Lock", Key(vk::kNumLock, 69), {}},
      {"Scroll Lock", Key(vk::kScroll, 70), {}},
      {"left Windows key", Key(vk::kLeftWin, 91, 0, kEnhanced), {}},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
}  // namespace juxo::test
