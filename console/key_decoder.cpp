#include "console/key_decoder.h"

#include <array>
#include <cstddef>
#include <limits>

#include "console/pc_keys.h"
#include "util/cp437.h"

namespace juxo {
namespace {

constexpr unsigned char kEscByte = 0x1B;
// A sequence that runs on longer than this without its final byte is noise.
constexpr std::size_t kMaxSequence = 32;
constexpr int kNoKey = -1;

// The keys that sequences name, before modifiers make PC codes of them.
enum class Key {
  kNone,
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kBackTab,
  kKeypadEnter,
  kFunction
};

// Modifier bits, as the terminals' modifier parameter minus one carries them.
constexpr int kShift = 1;
constexpr int kAlt = 2 | 8;  // Alt, and Meta where a terminal tells them apart
constexpr int kCtrl = 4;

// What a CSI or SS3 sequence names. `length` 0: the sequence is not complete yet.
struct Sequence {
  std::size_t length = 0;
  Key key = Key::kNone;
  int function = 0;  // 1 to 12 for kFunction
  int modifiers = 0;
  int plain = kNoKey;  // a keypad character in application keypad mode
  // A key that an extended form names as a character, already a key code
  // (plain or kExtended + a scan code), valid only without further modifiers.
  int direct = kNoKey;
  bool control = false;  // `direct` is a control code, as a plain terminal sends it
  // Overlong and not ended yet: what the bytes still to come continue.
  KeyDecoder::Discarding rest = KeyDecoder::Discarding::kNone;
};

int Extended(int scan_code) {
  return KeyDecoder::kExtended + scan_code;
}

bool IsFinal(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}
bool IsParameter(unsigned char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool IsIntermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool IsSs3Parameter(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || byte == ';';
}

// Alt with a typed character: the PC gives a code to letters, digits, "-" and "=".
int AltCharacter(unsigned char c) {
  const int code = pc::AltCode(static_cast<char>(c));
  return code < 0 ? kNoKey : Extended(code);
}

// The PC code of a key with modifiers, or kNoKey when the PC has none. Shift
// leaves the editing keys as they are, as on a PC keyboard.
int PcKey(const Sequence& s) {
  const bool alt = (s.modifiers & kAlt) != 0;
  const bool ctrl = (s.modifiers & kCtrl) != 0;
  if (s.plain != kNoKey) return s.modifiers == 0 ? s.plain : kNoKey;
  if (s.direct != kNoKey) return s.modifiers == 0 ? s.direct : kNoKey;
  struct Editing {
    int plain;
    int with_ctrl;
  };
  auto editing = [&](Editing e) { return alt ? kNoKey : ctrl ? e.with_ctrl : Extended(e.plain); };
  switch (s.key) {
    case Key::kUp:
      return editing({pc::kUp, kNoKey});
    case Key::kDown:
      return editing({pc::kDown, kNoKey});
    case Key::kLeft:
      return editing({pc::kLeft, Extended(pc::kCtrlLeft)});
    case Key::kRight:
      return editing({pc::kRight, Extended(pc::kCtrlRight)});
    case Key::kHome:
      return editing({pc::kHome, Extended(pc::kCtrlHome)});
    case Key::kEnd:
      return editing({pc::kEnd, Extended(pc::kCtrlEnd)});
    case Key::kPageUp:
      return editing({pc::kPgUp, Extended(pc::kCtrlPgUp)});
    case Key::kPageDown:
      return editing({pc::kPgDn, Extended(pc::kCtrlPgDn)});
    case Key::kInsert:
      return editing({pc::kIns, kNoKey});
    case Key::kDelete:
      return editing({pc::kDel, kNoKey});
    case Key::kBackTab:
      return alt || ctrl ? kNoKey : Extended(pc::kShiftTab);
    case Key::kKeypadEnter:
      return alt ? kNoKey : ctrl ? pc::kCtrlEnter : pc::kEnter;
    case Key::kFunction: {
      const int n = s.function;
      if (s.modifiers == 0) return Extended(pc::FunctionKey(n));
      if (s.modifiers == kShift) return Extended(pc::ShiftFunctionKey(n));
      if (s.modifiers == kCtrl) return Extended(pc::CtrlFunctionKey(n));
      if ((s.modifiers & ~kAlt) == 0) return Extended(pc::AltFunctionKey(n));
      return kNoKey;
    }
    case Key::kNone:
      break;
  }
  return kNoKey;
}

// Parameters "1;5": up to four numbers, an empty one 0. False when the
// parameter bytes are of another kind (private markers such as "?").
bool ReadParameters(std::string_view text, std::array<int, 4>& values, std::size_t& count) {
  values.fill(0);
  count = text.empty() ? 0 : 1;
  for (char c : text) {
    if (c == ';') {
      if (count == values.size()) return false;
      ++count;
    } else if (c >= '0' && c <= '9') {
      int& v = values[count - 1];
      if (v < 10000) v = v * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

// The modifier of the letter forms: "ESC [ 1 ; 5 D", and the old "ESC O 5 D".
int LetterModifiers(const std::array<int, 4>& p, std::size_t count) {
  const int m = count >= 2 ? p[1] : count == 1 ? p[0] : 1;
  return m > 1 ? m - 1 : 0;
}

// "ESC [ n ~" and rxvt's "$" (Shift), "^" (Ctrl) and "@" (Ctrl+Shift) endings.
Sequence NumberedKey(const std::array<int, 4>& p, std::size_t count, unsigned char final) {
  Sequence s;
  switch (p[0]) {
    case 1:
    case 7:
      s.key = Key::kHome;
      break;
    case 2:
      s.key = Key::kInsert;
      break;
    case 3:
      s.key = Key::kDelete;
      break;
    case 4:
    case 8:
      s.key = Key::kEnd;
      break;
    case 5:
      s.key = Key::kPageUp;
      break;
    case 6:
      s.key = Key::kPageDown;
      break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      s.key = Key::kFunction;
      s.function = p[0] - 10;
      break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      s.key = Key::kFunction;
      s.function = p[0] - 11;
      break;
    case 23:
    case 24:
      s.key = Key::kFunction;
      s.function = p[0] - 12;
      break;
    default:
      return s;  // bracketed paste markers (200, 201) and the rest
  }
  const int m = final == '~' ? (count >= 2 ? p[1] : 1) : final == '$' ? 2 : final == '^' ? 5 : 6;
  s.modifiers = m > 1 ? m - 1 : 0;
  return s;
}

Sequence LetterKey(unsigned char final, bool ss3) {
  Sequence s;
  switch (final) {
    case 'A':
      s.key = Key::kUp;
      break;
    case 'B':
      s.key = Key::kDown;
      break;
    case 'C':
      s.key = Key::kRight;
      break;
    case 'D':
      s.key = Key::kLeft;
      break;
    case 'H':
      s.key = Key::kHome;
      break;
    case 'F':
      s.key = Key::kEnd;
      break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      s.key = Key::kFunction;
      s.function = final - 'P' + 1;
      break;
    case 'L':
      if (!ss3) s.key = Key::kInsert;  // SCO
      break;
    case 'M':
      if (ss3) s.key = Key::kKeypadEnter;
      break;
    case 'T':
    case 'U':
    case 'V':
    case 'W':
    case 'X':
    case 'Y':
    case 'Z':
    case '[':
      // PuTTY's VT100+ F5 to F12. F9 is also the "=" of xterm's keypad in
      // application keypad mode, which the program never sets.
      if (ss3) {
        s.key = Key::kFunction;
        s.function = final - 'T' + 5;
      } else if (final == 'Z') {
        s.key = Key::kBackTab;
      }
      break;
    default:
      if (ss3 && final >= 'j' && final <= 'y') s.plain = final - 0x40;  // keypad * + , - . / 0-9
      break;
  }
  return s;
}

// st outside keypad-transmit mode: Delete "ESC [ P", Insert "ESC [ 4 h",
// Ctrl+End "ESC [ J", and with Shift (which the editing keys ignore) Home
// "ESC [ 2 J", End "ESC [ K", Insert "ESC [ 4 l", Delete "ESC [ 2 K"; with
// Ctrl Insert "ESC [ L" and Delete "ESC [ M", which have no PC code.
Sequence StKey(const std::array<int, 4>& p, std::size_t count, unsigned char final) {
  struct Form {
    int parameter;  // -1: none
    unsigned char final;
    Key key;
    int modifiers;
  };
  static constexpr Form kForms[] = {
      {-1, 'P', Key::kDelete, 0},     {4, 'h', Key::kInsert, 0},
      {-1, 'J', Key::kEnd, kCtrl},    {2, 'J', Key::kHome, kShift},
      {-1, 'K', Key::kEnd, kShift},   {4, 'l', Key::kInsert, kShift},
      {2, 'K', Key::kDelete, kShift}, {-1, 'L', Key::kInsert, kCtrl},
      {-1, 'M', Key::kDelete, kCtrl},
  };
  Sequence s;
  if (count > 1) return s;
  const int parameter = count == 0 ? -1 : p[0];
  for (const Form& f : kForms) {
    if (f.final == final && f.parameter == parameter) {
      s.key = f.key;
      s.modifiers = f.modifiers;
      break;
    }
  }
  return s;
}

bool IsArrow(Key key) {
  return key == Key::kUp || key == Key::kDown || key == Key::kLeft || key == Key::kRight;
}

// "ESC O A" to "ESC O D": the application cursor keys, and PuTTY's
// Ctrl+arrows in normal cursor key mode.
bool IsSs3Arrow(std::string_view bytes) {
  return bytes.size() == 3 && bytes[0] == '\033' && bytes[1] == 'O' && bytes[2] >= 'A' &&
         bytes[2] <= 'D';
}

// rxvt: Shift-arrows are "ESC [ a" to "ESC [ d", Ctrl-arrows "ESC O a" to "ESC O d".
Sequence RxvtArrow(unsigned char final, int modifiers) {
  static constexpr std::array<Key, 4> kArrows = {Key::kUp, Key::kDown, Key::kRight, Key::kLeft};
  Sequence s;
  s.key = kArrows[static_cast<std::size_t>(final - 'a')];
  s.modifiers = modifiers;
  return s;
}

// Parameters with sub-parameters, "120:88;2": up to four, each with up to
// three parts. A missing or empty part is -1.
struct SubParameters {
  std::array<std::array<int, 3>, 4> values{};
  std::size_t count = 0;
};

constexpr int kLargestCode = 0x10FFFF;

bool ReadSubParameters(std::string_view text, SubParameters& p) {
  for (auto& v : p.values) v.fill(-1);
  p.count = text.empty() ? 0 : 1;
  std::size_t part = 0;
  for (char c : text) {
    if (c == ';') {
      if (p.count == p.values.size()) return false;
      ++p.count;
      part = 0;
    } else if (c == ':') {
      if (++part == p.values[0].size()) return false;
    } else if (c >= '0' && c <= '9') {
      int& v = p.values[p.count - 1][part];
      v = v < 0 ? 0 : v;
      if (v <= kLargestCode) v = v * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

// Enter, Esc, Tab and Backspace in the extended forms: what the plain
// terminal sends for them, and the few modified forms that have a PC code.
int EditingCharacter(int code, int modifiers) {
  const bool alt_only = (modifiers & kAlt) != 0 && (modifiers & ~kAlt) == 0;
  switch (code) {
    case pc::kEnter:
      return modifiers == 0 ? pc::kEnter : modifiers == kCtrl ? pc::kCtrlEnter : kNoKey;
    case pc::kEsc:
      return modifiers == 0 ? pc::kEsc : kNoKey;
    case pc::kTab:
      return modifiers == 0 ? pc::kTab : modifiers == kShift ? Extended(pc::kShiftTab) : kNoKey;
    case pc::kBackspace:
    case 127:
      return modifiers == 0 ? pc::kBackspace : alt_only ? Extended(pc::kAltBackspace) : kNoKey;
    default:
      return kNoKey;
  }
}

bool IsEditingCharacter(int code) {
  return code == pc::kEnter || code == pc::kEsc || code == pc::kTab || code == pc::kBackspace ||
         code == 127;
}

// A character with its modifiers but Shift, which the character already
// carries: the character itself, Ctrl and a letter its control code, Alt and
// a letter, digit, "-" or "=" the PC's Alt code. Others have no key.
Sequence TypedCharacter(int character, int modifiers) {
  Sequence s;
  modifiers &= ~kShift;
  const bool alt_only = (modifiers & kAlt) != 0 && (modifiers & ~kAlt) == 0;
  if (modifiers == 0) {
    if (character > 0 && character < 0x80)
      s.direct = character;
    else if (character >= 0x80)
      s.direct = Cp437HighByte(static_cast<char32_t>(character));
    s.direct = s.direct < 0 ? kNoKey : s.direct;
  } else if (modifiers == kCtrl) {
    // Ctrl-@ to Ctrl-_, and the small letters as the capitals.
    const int upper = character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
    if (upper >= '@' && upper <= '_') {
      s.direct = upper & 0x1F;
      s.control = true;
    }
  } else if (alt_only && character < 0x80) {
    s.direct = AltCharacter(static_cast<unsigned char>(character));
  }
  return s;
}

// The lock keys that the CSI u form may report along with the others.
constexpr int kLocks = 64 | 128;

// xterm's modifyOtherKeys: "ESC [ 27 ; m ; c ~", c the character as typed.
Sequence ModifiedCharacter(const std::array<int, 4>& p) {
  const int modifiers = (p[1] > 1 ? p[1] - 1 : 0) & ~kLocks;
  if (IsEditingCharacter(p[2])) {
    Sequence s;
    s.direct = EditingCharacter(p[2], modifiers);
    return s;
  }
  return TypedCharacter(p[2], modifiers);
}

// The CSI u form: "ESC [ key : shifted : base ; modifiers : event ; text u".
// The key is the unshifted one; the shifted key, where given, is what Shift
// typed. A key release (event 3) is no key.
Sequence UnicodeKey(const SubParameters& p) {
  Sequence s;
  const int key = p.values[0][0];
  const int shifted = p.values[0][1];
  const int m = p.count >= 2 ? p.values[1][0] : -1;
  const int modifiers = (m > 1 ? m - 1 : 0) & ~kLocks;
  if (p.count >= 2 && p.values[1][1] == 3) return s;
  if (key <= 0 || key > kLargestCode) return s;
  if (IsEditingCharacter(key)) {
    s.direct = EditingCharacter(key, modifiers);
    return s;
  }
  int character = key;
  if ((modifiers & kShift) != 0) {
    if (shifted > 0 && shifted <= kLargestCode)
      character = shifted;
    else if (key >= 'a' && key <= 'z')
      character = key - 'a' + 'A';
    else if (!(key >= 'A' && key <= 'Z'))
      return s;  // what Shift made of it is not told
  }
  return TypedCharacter(character, modifiers);
}

// "ESC [": parameters, intermediates, one final byte; also the Linux
// console's "ESC [ [ A" to "ESC [ [ E" and rxvt's "$" ending; with `st`,
// st's editing keys first.
Sequence ReadCsi(std::string_view b, bool timed_out, bool st) {
  Sequence s;
  const std::size_t all = b.size();
  if (all < 3) {
    if (timed_out) s.length = all;
    return s;
  }
  if (b[2] == '[') {
    if (all < 4) {
      if (timed_out) s.length = all;
      return s;
    }
    const auto f = static_cast<unsigned char>(b[3]);
    if (!IsFinal(f)) {
      s.length = 3;
      return s;
    }
    s.length = 4;
    if (f >= 'A' && f <= 'E') {
      s.key = Key::kFunction;
      s.function = f - 'A' + 1;
    }
    return s;
  }
  std::size_t i = 2;
  while (i < all && IsParameter(static_cast<unsigned char>(b[i]))) ++i;
  const std::size_t parameters_end = i;
  while (i < all && IsIntermediate(static_cast<unsigned char>(b[i])) && b[i] != '$') ++i;
  if (i >= kMaxSequence) {
    // Too long to be a key: dropped with its final byte, also when the rest
    // of it is still to come.
    s.length = i;
    if (i == all)
      s.rest = i > parameters_end ? KeyDecoder::Discarding::kCsiIntermediates
                                  : KeyDecoder::Discarding::kCsiParameters;
    else if (b[i] == '$' || IsFinal(static_cast<unsigned char>(b[i])))
      ++s.length;
    return s;
  }
  if (i == all) {
    if (timed_out) s.length = all;
    return s;
  }
  const auto f = static_cast<unsigned char>(b[i]);
  if (f != '$' && !IsFinal(f)) {
    s.length = i;  // broken off: dropped, and the byte that broke it is read anew
    return s;
  }
  std::string_view parameters = b.substr(2, parameters_end - 2);
  // xterm's modifyCursorKeys 3 marks its modified keys with ">".
  if (parameters.starts_with('>')) parameters.remove_prefix(1);
  std::array<int, 4> p{};
  std::size_t count = 0;
  const bool plain_parameters = ReadParameters(parameters, p, count);
  SubParameters sub;
  if (f == 'u' && i == parameters_end && ReadSubParameters(parameters, sub)) {
    s = UnicodeKey(sub);
  } else if (plain_parameters && i == parameters_end) {
    const Sequence st_key = st ? StKey(p, count, f) : Sequence{};
    if (st_key.key != Key::kNone)
      s = st_key;
    else if (f == '~' && count == 3 && p[0] == 27)
      s = ModifiedCharacter(p);
    else if (f == '~' || f == '$' || f == '^' || f == '@')
      s = NumberedKey(p, count, f);
    else if (f >= 'a' && f <= 'd')
      s = count == 0 ? RxvtArrow(f, kShift) : Sequence{};
    else {
      s = LetterKey(f, false);
      s.modifiers = LetterModifiers(p, count);
    }
  }
  s.length = i + 1;
  return s;
}

// "ESC O" and one byte, with the old form's modifier digits ("ESC O 5 D").
// "ESC O" that ends no sequence is Alt-O.
Sequence ReadSs3(std::string_view b, bool timed_out, bool& alt_o) {
  Sequence s;
  const std::size_t all = b.size();
  std::size_t i = 2;
  while (i < all && IsSs3Parameter(static_cast<unsigned char>(b[i]))) ++i;
  if (i >= kMaxSequence) {
    s.length = i;
    if (i == all)
      s.rest = KeyDecoder::Discarding::kSs3;
    else if (IsFinal(static_cast<unsigned char>(b[i])))
      ++s.length;
    return s;
  }
  if (i == all) {
    if (timed_out) {
      s.length = i == 2 ? 2 : all;
      alt_o = i == 2;
    }
    return s;
  }
  const auto f = static_cast<unsigned char>(b[i]);
  if (!IsFinal(f)) {
    s.length = i;
    alt_o = i == 2;
    return s;
  }
  std::array<int, 4> p{};
  std::size_t count = 0;
  if (!ReadParameters(b.substr(2, i - 2), p, count)) {
    s.length = i + 1;
    return s;
  }
  if (f >= 'a' && f <= 'd') {
    s = count == 0 ? RxvtArrow(f, kCtrl) : Sequence{};
  } else {
    s = LetterKey(f, true);
    s.modifiers = LetterModifiers(p, count);
  }
  s.length = i + 1;
  return s;
}

}  // namespace

struct KeyDecoder::Step {
  std::size_t length = 0;  // 0: wait for more bytes
  int key = kNoKey;        // a plain code, kExtended + a scan code, or kNoKey
  Discarding rest = Discarding::kNone;
};

KeyDecoder::KeyDecoder(unsigned char erase, bool utf8, int escape_delay)
    : erase_(erase), escape_delay_(escape_delay < 0 ? 0 : escape_delay) {
  SetUtf8(utf8);
}

void KeyDecoder::SetUtf8(bool utf8) {
  utf8_ = utf8;
  // The bytes over 127 begin UTF-8 characters only in UTF-8.
  for (std::size_t byte = 0; byte < plain_.size(); ++byte) {
    const auto c = static_cast<unsigned char>(byte);
    plain_[byte] = c != kEscByte && c != 0 && !IsErase(c) && (c < 0x80 || !utf8_);
  }
}

void KeyDecoder::AddSequence(std::string_view bytes, int key) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != kEscByte) return;
  learned_.push_back({std::string(bytes), key});
}

void KeyDecoder::SetSignalKeys(int interrupt, int quit, int suspend) {
  interrupt_ = interrupt;
  quit_ = quit;
  suspend_ = suspend;
}

// A control code named by an extended form, decoded as the byte itself
// would be; the terminal's signal keys are told apart.
int KeyDecoder::ControlKey(int code) const {
  if (code == 0) return kNoKey;
  if (code == interrupt_) return kInterruptKey;
  if (code == quit_) return kQuitKey;
  if (code == suspend_) return kSuspendKey;
  if (IsErase(static_cast<unsigned char>(code))) return pc::kBackspace;
  return code;
}

void KeyDecoder::SetTerminal(std::string_view name, bool normal_cursor_keys) {
  st_ = NamesSt(name);
  normal_cursor_keys_ = normal_cursor_keys;
}

bool KeyDecoder::NamesSt(std::string_view name) {
  return name == "st" || name.starts_with("st-");
}

bool KeyDecoder::SetsNormalCursorKeys(std::string_view keypad_off) {
  return keypad_off.find("\033[?1l") != std::string_view::npos;
}

void KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
}

void KeyDecoder::Decode(int idle, std::vector<int>& keys) {
  const bool timed_out = idle >= escape_delay_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(pending_.data());
  const std::size_t size = pending_.size();
  std::size_t at = 0;
  for (;;) {
    at = Discard(at, timed_out);
    if (discarding_ != Discarding::kNone) break;
    // Most bytes are keys of their own, a paste nearly all of them: a run of
    // them is taken in one go, without a step for each.
    std::size_t run = at;
    while (run < size && plain_[bytes[run]]) ++run;
    keys.insert(keys.end(), bytes + at, bytes + run);
    at = run;
    if (at >= size) break;
    const Step step = Next(std::string_view(pending_).substr(at), timed_out);
    if (step.length == 0) break;
    at += step.length;
    discarding_ = step.rest;
    if (step.key == kNoKey) continue;
    if (step.key >= kExtended && step.key < kInterruptKey) {
      keys.push_back(0);
      keys.push_back(step.key - kExtended);
    } else {
      keys.push_back(step.key);
    }
  }
  pending_.erase(0, at);
  if (timed_out) discarding_ = Discarding::kNone;
}

// From `at` on, the rest of an overlong sequence up to and with its final
// byte, or of a terminal string up to and with its end; a byte that cannot
// continue a sequence is read anew. Gives where the bytes to read anew begin.
std::size_t KeyDecoder::Discard(std::size_t at, bool timed_out) {
  if (discarding_ == Discarding::kString || discarding_ == Discarding::kOscString) {
    // Only OSC ends with BEL; all end with ST (ESC \), CAN or SUB. Any
    // other ESC ends the string too and begins what follows.
    const bool osc = discarding_ == Discarding::kOscString;
    while (at < pending_.size()) {
      const auto c = static_cast<unsigned char>(pending_[at]);
      if ((osc && c == 0x07) || c == 0x18 || c == 0x1A) {
        discarding_ = Discarding::kNone;
        return at + 1;
      }
      if (c == kEscByte) {
        if (at + 1 == pending_.size()) return timed_out ? at + 1 : at;  // ST may follow
        discarding_ = Discarding::kNone;
        return pending_[at + 1] == '\\' ? at + 2 : at;
      }
      ++at;
    }
    return at;
  }
  while (discarding_ != Discarding::kNone && at < pending_.size()) {
    const auto c = static_cast<unsigned char>(pending_[at]);
    const bool csi = discarding_ != Discarding::kSs3;
    if (discarding_ == Discarding::kCsiParameters && IsParameter(c)) {
      ++at;
    } else if (csi && IsIntermediate(c) && c != '$') {
      discarding_ = Discarding::kCsiIntermediates;
      ++at;
    } else if (!csi && IsSs3Parameter(c)) {
      ++at;
    } else {
      if (IsFinal(c) || (csi && c == '$')) ++at;
      discarding_ = Discarding::kNone;
    }
  }
  return at;
}

void KeyDecoder::Finish(std::vector<int>& keys) {
  Decode(std::numeric_limits<int>::max(), keys);
}

KeyDecoder::Step KeyDecoder::Next(std::string_view bytes, bool timed_out) const {
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == kEscByte) return Escape(bytes, timed_out);
  if (first == 0) return {1, kNoKey};  // a NUL would read as the start of an extended key
  if (IsErase(first)) return {1, pc::kBackspace};
  if (first < 0x80 || !utf8_) return {1, first};
  return Character(bytes, timed_out);
}

KeyDecoder::Step KeyDecoder::Character(std::string_view bytes, bool timed_out) const {
  const Utf8Char c = ReadUtf8(bytes);
  // A character cut off by the end of what came is waited for.
  if (c.length == 0) return {timed_out ? bytes.size() : 0, kNoKey};
  if (!c.valid) return {c.length, kNoKey};
  return {c.length, Cp437HighByte(c.value)};
}

KeyDecoder::Step KeyDecoder::Escape(std::string_view bytes, bool timed_out) const {
  const Step wait{timed_out ? bytes.size() : 0, kNoKey};
  if (bytes.size() == 1) return {timed_out ? 1u : 0u, pc::kEsc};

  // The terminal's own key strings first, the longest that matches.
  const Learned* best = nullptr;
  bool longer = false;
  for (const Learned& l : learned_) {
    // terminfo gives the arrows of the application mode, which this mode
    // does not send.
    if (normal_cursor_keys_ && IsSs3Arrow(l.bytes)) continue;
    if (bytes.starts_with(l.bytes)) {
      if (best == nullptr || l.bytes.size() > best->bytes.size()) best = &l;
    } else if (std::string_view(l.bytes).starts_with(bytes)) {
      longer = true;
    }
  }
  if (longer && !timed_out) return {0, kNoKey};
  if (best != nullptr) return {best->bytes.size(), best->key};

  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second == ']') return {2, kNoKey, Discarding::kOscString};
  if (second == 'P' || second == 'X' || second == '^' || second == '_')
    return {2, kNoKey, Discarding::kString};  // DCS, SOS, PM, APC
  if (second == '[') {
    const Sequence s = ReadCsi(bytes, timed_out, st_);
    const int key = PcKey(s);
    return {s.length, s.control && key != kNoKey ? ControlKey(key) : key, s.rest};
  }
  if (second == 'O') {
    bool alt_o = false;
    Sequence s = ReadSs3(bytes, timed_out, alt_o);
    if (normal_cursor_keys_ && s.length == 3 && IsArrow(s.key)) s.modifiers = kCtrl;  // PuTTY
    return {s.length, alt_o ? AltCharacter('O') : PcKey(s), s.rest};
  }
  if (second == kEscByte) {
    // Esc before a sequence: the key with Alt (rxvt, and xterm's Meta).
    if (bytes.size() > 2 && (bytes[2] == '[' || bytes[2] == 'O')) {
      bool alt_o = false;
      Sequence s = bytes[2] == '[' ? ReadCsi(bytes.substr(1), false, st_)
                                   : ReadSs3(bytes.substr(1), false, alt_o);
      if (s.length != 0) {
        s.modifiers |= kAlt;
        return {s.length + 1, alt_o ? kNoKey : PcKey(s), s.rest};
      }
    } else if (bytes.size() > 2) {
      return {1, pc::kEsc};
    }
    return {timed_out ? 1u : 0u, pc::kEsc};
  }
  if (IsErase(second)) return {2, Extended(pc::kAltBackspace)};
  if (second >= 0x20 && second < 0x7F) return {2, AltCharacter(second)};
  if (second < 0x20) return {1, pc::kEsc};  // Esc, then the control code on its own
  if (!utf8_) return {2, kNoKey};           // Alt with a character: no PC code
  const Utf8Char c = ReadUtf8(bytes.substr(1));
  if (c.length == 0) return wait;
  if (!c.valid) return {1, pc::kEsc};
  return {1 + c.length, kNoKey};
}

}  // namespace juxo
