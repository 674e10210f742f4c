// Turns the bytes that a terminal sends into PC key codes.
//
// A plain key is its byte; an extended key is 0 followed by its PC scan code
// (Left is 0, 75). The decoder knows the forms of the common terminal
// families (xterm in normal and application cursor mode, VT220, the Linux
// console, rxvt, tmux and screen, PuTTY in its keyboard modes, st, Windows
// Terminal) and takes further
// key strings from the terminal's description, and the extended forms that
// report modified keys as characters: xterm's modifyOtherKeys
// ("ESC [ 27 ; 2 ; 88 ~") and the CSI u form ("ESC [ 120 ; 2 u"). Terminal
// strings (OSC, DCS, SOS, PM, APC), such as the answers to queries, are
// dropped whole. It is a pure function of the bytes and of the time since
// the last of them came: an Esc is told from the start of a sequence only
// by waiting a short while for more.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace juxo {

class KeyDecoder {
 public:
  static constexpr int kDefaultEscapeDelay = 50;  // milliseconds
  // Added to a scan code to name an extended key in AddSequence.
  static constexpr int kExtended = 0x100;
  // What Decode gives for a signal key of the terminal that came in an
  // extended form, where the terminal's driver raised no signal for it.
  static constexpr int kInterruptKey = 0x200;
  static constexpr int kQuitKey = 0x201;
  static constexpr int kSuspendKey = 0x202;

  // `erase` is the terminal's erase character, decoded as Backspace (8)
  // beside 8 and 127. With `utf8` the terminal sends UTF-8 and typed
  // characters become their CP437 bytes.
  KeyDecoder(unsigned char erase, bool utf8, int escape_delay = kDefaultEscapeDelay);

  // Whether the terminal sends UTF-8, for a console that learns it only
  // before the first byte is fed.
  void SetUtf8(bool utf8);

  // Teaches a key string of the terminal, such as terminfo's, for a key: a
  // plain code, or kExtended + a scan code. It wins over the built-in forms.
  // Only strings that begin with Esc are taken; a single byte stays what it
  // is (127 is Backspace whatever a description says).
  void AddSequence(std::string_view bytes, int key);

  // The terminal's interrupt, quit and suspend characters (-1: none). A
  // control code that an extended form names and that is one of them is
  // given as kInterruptKey, kQuitKey or kSuspendKey instead.
  void SetSignalKeys(int interrupt, int quit, int suspend);

  // What is known of the terminal beyond its key strings. `name` is $TERM:
  // st's editing keys outside keypad-transmit mode ("ESC [ P" is Delete)
  // are other keys elsewhere (F1), so they are read only where it names st.
  // With `normal_cursor_keys` the program has set the normal cursor key
  // mode, in which arrows are "ESC [ A" and "ESC O A" to "ESC O D" are
  // PuTTY's Ctrl+arrows, also over learned key strings; without it they
  // stay the arrows of the application cursor mode.
  void SetTerminal(std::string_view name, bool normal_cursor_keys);
  // $TERM names st: "st", "st-256color" and the other "st-" entries.
  static bool NamesSt(std::string_view name);
  // The description's `rmkx` string sets the normal cursor key mode ("ESC [
  // ? 1 l"), so that it may be passed as `normal_cursor_keys`. urxvt's is
  // "ESC >", the keypad alone: the cursor keys stay as a program left them,
  // and "ESC O D" may be Left there.
  static bool SetsNormalCursorKeys(std::string_view keypad_off);

  void Feed(std::string_view bytes);

  // Appends to `keys` the key codes that the bytes received so far
  // complete: a console that decodes read after read keeps one buffer for
  // them instead of a new one for each read. Bytes that may still begin a
  // longer key are held back until `idle` (milliseconds since the last byte
  // came) reaches the Esc delay; then a lone Esc is Esc and an unfinished
  // sequence or terminal string is dropped.
  void Decode(int idle, std::vector<int>& keys);
  // At the end of input nothing more can come: everything held is decoded,
  // appended to `keys`.
  void Finish(std::vector<int>& keys);

  // Bytes are held back, waiting for the rest of a key.
  bool Waiting() const { return !pending_.empty() || discarding_ != Discarding::kNone; }
  int escape_delay() const { return escape_delay_; }

  // Where a sequence too long to be a key, or a terminal string, stands
  // while the rest of it is dropped as it comes.
  enum class Discarding { kNone, kCsiParameters, kCsiIntermediates, kSs3, kString, kOscString };

 private:
  struct Step;
  struct Learned {
    std::string bytes;
    int key;
  };

  std::size_t Discard(std::size_t at, bool timed_out);
  int ControlKey(int code) const;
  Step Next(std::string_view bytes, bool timed_out) const;
  Step Escape(std::string_view bytes, bool timed_out) const;
  Step Character(std::string_view bytes, bool timed_out) const;
  bool IsErase(unsigned char byte) const { return byte == erase_ || byte == 8 || byte == 127; }

  unsigned char erase_;
  bool utf8_ = false;
  int escape_delay_;
  // The bytes that are keys of their own and stay what they are, as Next
  // takes them: all but Esc, NUL, the erase characters and, in UTF-8, the
  // bytes of characters beyond ASCII.
  std::array<bool, 256> plain_{};
  std::vector<Learned> learned_;
  int interrupt_ = -1;
  int quit_ = -1;
  int suspend_ = -1;
  bool st_ = false;
  bool normal_cursor_keys_ = false;
  std::string pending_;
  Discarding discarding_ = Discarding::kNone;  // inside a sequence too long to be a key
};

}  // namespace juxo
