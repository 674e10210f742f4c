// Turns a console's key event (as the Windows console reports a key: its
// virtual key, scan code, UTF-16 unit and modifier state) into PC key codes,
// the same codes the terminal decoder gives for the same key.
//
// A pure function of the event, so that the mapping is tested on every
// platform; the numbers of the virtual keys and of the modifier flags are
// the Windows console's own, spelled here so that no system header is needed.
#pragma once

#include <vector>

namespace juxo {

// The virtual keys that the mapping knows by number.
namespace vk {
inline constexpr int kBack = 0x08;
inline constexpr int kTab = 0x09;
inline constexpr int kReturn = 0x0D;
inline constexpr int kShift = 0x10;
inline constexpr int kControl = 0x11;
inline constexpr int kMenu = 0x12;  // Alt
inline constexpr int kCapital = 0x14;
inline constexpr int kEscape = 0x1B;
inline constexpr int kPrior = 0x21;  // PgUp
inline constexpr int kNext = 0x22;   // PgDn
inline constexpr int kEnd = 0x23;
inline constexpr int kHome = 0x24;
inline constexpr int kLeft = 0x25;
inline constexpr int kUp = 0x26;
inline constexpr int kRight = 0x27;
inline constexpr int kDown = 0x28;
inline constexpr int kInsert = 0x2D;
inline constexpr int kDelete = 0x2E;
// '0' to '9' and 'A' to 'Z' are their own virtual keys.
inline constexpr int kLeftWin = 0x5B;
inline constexpr int kRightWin = 0x5C;
inline constexpr int kApps = 0x5D;
inline constexpr int kF1 = 0x70;  // to kF1 + 11 for F12
inline constexpr int kNumLock = 0x90;
inline constexpr int kScroll = 0x91;
inline constexpr int kLeftShift = 0xA0;  // to 0xA5, right Alt
inline constexpr int kRightMenu = 0xA5;
inline constexpr int kOemPlus = 0xBB;  // the "=" and "+" key
inline constexpr int kOemMinus = 0xBD;
}  // namespace vk

// The modifier state, as the console's control key state carries it.
namespace key_state {
inline constexpr unsigned kRightAlt = 0x0001;
inline constexpr unsigned kLeftAlt = 0x0002;
inline constexpr unsigned kRightCtrl = 0x0004;
inline constexpr unsigned kLeftCtrl = 0x0008;
inline constexpr unsigned kShift = 0x0010;
}  // namespace key_state

struct KeyEvent {
  bool key_down = true;
  int virtual_key = 0;
  int scan_code = 0;
  char16_t character = 0;  // one UTF-16 unit; 0 for none
  unsigned modifiers = 0;  // key_state flags; others (the locks) are ignored
};

// The codes of one press of the key: none (a key-up, a modifier key alone,
// a key or character that has no PC code), one plain code, or 0 and a scan
// code. A character is its CP437 byte; a surrogate, half of a character that
// CP437 cannot have, gives none.
std::vector<int> PcKeyCodes(const KeyEvent& event);

}  // namespace juxo
