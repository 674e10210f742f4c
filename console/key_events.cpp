#include "console/key_events.h"

#include <array>
#include <optional>

#include "console/pc_keys.h"
#include "util/cp437.h"

namespace juxo {
namespace {

constexpr int kNone = -1;

using Codes = std::vector<int>;

Codes Extended(int scan_code) {
  return {0, scan_code};
}

bool IsModifierKey(int virtual_key) {
  switch (virtual_key) {
    case vk::kShift:
    case vk::kControl:
    case vk::kMenu:
    case vk::kCapital:
    case vk::kNumLock:
    case vk::kScroll:
    case vk::kLeftWin:
    case vk::kRightWin:
      return true;
    default:
      return virtual_key >= vk::kLeftShift && virtual_key <= vk::kRightMenu;
  }
}

struct Modifiers {
  bool shift;
  bool ctrl;
  bool alt;
};

// The editing keys: Shift leaves them as they are, as on a PC keyboard; only
// some have a Ctrl form, and none an Alt form.
struct EditingKey {
  int virtual_key;
  int plain;
  int with_ctrl;
};
constexpr std::array<EditingKey, 10> kEditingKeys = {{
    {vk::kUp, pc::kUp, kNone},
    {vk::kDown, pc::kDown, kNone},
    {vk::kLeft, pc::kLeft, pc::kCtrlLeft},
    {vk::kRight, pc::kRight, pc::kCtrlRight},
    {vk::kHome, pc::kHome, pc::kCtrlHome},
    {vk::kEnd, pc::kEnd, pc::kCtrlEnd},
    {vk::kPrior, pc::kPgUp, pc::kCtrlPgUp},
    {vk::kNext, pc::kPgDn, pc::kCtrlPgDn},
    {vk::kInsert, pc::kIns, kNone},
    {vk::kDelete, pc::kDel, kNone},
}};

// A plain key carries its scan code, the PC's own for these keys; an event
// made up without one (scan code 0) gets the PC's.
int PlainScanCode(const KeyEvent& event, int pc_code) {
  return event.scan_code > 0 && event.scan_code < 0x80 ? event.scan_code : pc_code;
}

Codes FunctionKey(const KeyEvent& event, int n, Modifiers m) {
  if (m.alt) return m.shift || m.ctrl ? Codes{} : Extended(pc::AltFunctionKey(n));
  if (m.ctrl) return m.shift ? Codes{} : Extended(pc::CtrlFunctionKey(n));
  if (m.shift) return Extended(pc::ShiftFunctionKey(n));
  // F11 and F12 have scan codes of their own that are not their PC codes.
  return Extended(n <= 10 ? PlainScanCode(event, pc::FunctionKey(n)) : pc::FunctionKey(n));
}

// The keys known by their virtual key, whatever character comes with them
// (Esc comes with none from some consoles). Nothing: not one of them.
std::optional<Codes> NamedKey(const KeyEvent& event, Modifiers m) {
  const int key = event.virtual_key;
  for (const EditingKey& e : kEditingKeys) {
    if (e.virtual_key != key) continue;
    if (m.alt) return Codes{};
    if (m.ctrl) return e.with_ctrl == kNone ? Codes{} : Extended(e.with_ctrl);
    return Extended(PlainScanCode(event, e.plain));
  }
  if (key >= vk::kF1 && key < vk::kF1 + 12) return FunctionKey(event, key - vk::kF1 + 1, m);
  switch (key) {
    case vk::kTab:
      if (m.ctrl || m.alt) return Codes{};
      return m.shift ? Extended(pc::kShiftTab) : Codes{pc::kTab};
    case vk::kReturn:
      if (m.alt) return Codes{};
      return Codes{m.ctrl ? pc::kCtrlEnter : pc::kEnter};
    case vk::kEscape:
      return m.ctrl || m.alt ? Codes{} : Codes{pc::kEsc};
    case vk::kBack:
      if (m.ctrl) return Codes{};
      return m.alt ? Extended(pc::kAltBackspace) : Codes{pc::kBackspace};
    default:
      return std::nullopt;
  }
}

// Alt with a letter, a digit, "-" or "=": the character as typed where the
// console gives one, else the key's own.
Codes AltKey(const KeyEvent& event) {
  int c = event.character;
  if (c >= 0x80) return {};
  if (c == 0) {
    const int key = event.virtual_key;
    c = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ? key
        : key == vk::kOemMinus                                   ? '-'
        : key == vk::kOemPlus                                    ? '='
                                                                 : 0;
  }
  const int code = pc::AltCode(static_cast<char>(c));
  return code < 0 ? Codes{} : Extended(code);
}

Codes Character(char16_t character) {
  if (character == 0) return {};
  if (character >= 0xD800 && character <= 0xDFFF) return {};  // outside the BMP: no CP437 form
  if (character < 0x80) return {character};
  const int byte = Cp437HighByte(character);
  return byte < 0 ? Codes{} : Codes{byte};
}

}  // namespace

std::vector<int> PcKeyCodes(const KeyEvent& event) {
  if (!event.key_down || IsModifierKey(event.virtual_key)) return {};
  const unsigned state = event.modifiers;
  const Modifiers m{
      (state & key_state::kShift) != 0,
      (state & (key_state::kLeftCtrl | key_state::kRightCtrl)) != 0,
      (state & (key_state::kLeftAlt | key_state::kRightAlt)) != 0,
  };
  // AltGr is reported as Right-Alt with Left-Ctrl; what it types is a
  // character, not an Alt or Ctrl key.
  const bool alt_gr = (state & key_state::kRightAlt) != 0 && (state & key_state::kLeftCtrl) != 0 &&
                      event.character != 0;
  if (!alt_gr) {
    if (std::optional<Codes> named = NamedKey(event, m)) return *named;
    if (m.alt) return m.ctrl ? Codes{} : AltKey(event);
  }
  return Character(event.character);
}

}  // namespace juxo
