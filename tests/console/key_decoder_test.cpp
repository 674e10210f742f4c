/*
 * Feeds KeyDecoder the bytes that various terminals send and compares the keys it gives with the
 * codes of a PC keyboard, where an extended key is 0 followed by its scan code. Most tests
 * describe a terminal as a Family and its input as a table of Case rows, and CheckTable runs each
 * row through fresh decoders made by Make(), with the bytes cut up in different ways. Expected
 * codes are written as single ints and spread into pairs by Keys(). The tests about the escape
 * delay drive one decoder by hand instead, because there the time passed to it and the state left
 * by the previous step matter.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/pc_keys.h"
#include "support/decoded_keys.h"

namespace juxo::test {
namespace {

using Codes = std::vector<int>;

// An extended key in the expected codes: 0 and then its scan code.
constexpr int E(int scan_code) {
  // One int stands for the pair until Keys() splits it, which lets the same value serve in a list
  // of expected keys and as the key of a learned string in Family.
  return KeyDecoder::kExtended + scan_code;
}

// Fn alone and with Shift, Ctrl or Alt; Alt with a character.
constexpr int F(int n) {
  return E(pc::FunctionKey(n));
}
constexpr int ShiftF(int n) {
  return E(pc::ShiftFunctionKey(n));
}
constexpr int CtrlF(int n) {
  return E(pc::CtrlFunctionKey(n));
}
constexpr int AltF(int n) {
  return E(pc::AltFunctionKey(n));
}
constexpr int Alt(char c) {
  return E(pc::AltCode(c));
}

// Turns a readable list into the flat codes that the decoder gives: E(75) becomes 0, 75, while 'a'
// stays one code. Values from kInterruptKey on are kept whole, so the signal keys are not mistaken
// for extended ones.
Codes Keys(std::initializer_list<int> keys) {
  Codes codes;
  for (int k : keys) {
    if (k >= KeyDecoder::kExtended && k < KeyDecoder::kInterruptKey) {
      codes.push_back(0);
      codes.push_back(k - KeyDecoder::kExtended);
    } else {
      codes.push_back(k);
    }
  }
  return codes;
}

// One row of a table: the bytes a terminal sends and all the codes they must give, in order. An
// empty list of keys means that the bytes are used up without a trace.
struct Case {
  const char* what;
  std::string bytes;
  Codes keys;
};

// The settings of one terminal. Tables that pass {} get the defaults: DEL as the erase character,
// a charset other than UTF-8, no learned strings and no terminal name.
struct Family {
  // The byte that is read as Backspace, code 8, even if it would otherwise be a key of its own,
  // such as the letter e in RunsOfPlainBytesAroundOtherKeys.
  unsigned char erase = 127;
  bool utf8 = false;
  // Byte strings with the key each stands for, an extended key being in the packed form of E().
  // Make() hands them to AddSequence().
  std::vector<std::pair<std::string, int>> learned;
  bool signal_keys = false;  // Ctrl-C, Ctrl-\ and Ctrl-Z, as a terminal's driver has them
  std::string term;          // $TERM
  // When set, "ESC O D" is Ctrl-Left and not Left, since plain arrows then come as "ESC [ D".
  bool normal_cursor_keys = false;
};

Family WithErase(unsigned char erase) {
  Family family;
  family.erase = erase;
  return family;
}

Family InUtf8() {
  Family family;
  family.utf8 = true;
  return family;
}

// The charset is given after construction, as the terminal gives it once
// its first key read has looked it up.
KeyDecoder Make(const Family& family) {
  // The constructor gets the opposite charset on purpose: if SetUtf8() had no effect, the rows
  // with bytes beyond ASCII would come out wrong.
  KeyDecoder decoder(family.erase, !family.utf8);
  decoder.SetUtf8(family.utf8);
  // The learned strings go in before the terminal's name and cursor mode, so the PuTTY test covers
  // a mode that has to overrule arrows already learned.
  for (const auto& [bytes, key] : family.learned) decoder.AddSequence(bytes, key);
  if (family.signal_keys) decoder.SetSignalKeys(3, 28, 26);
  decoder.SetTerminal(family.term, family.normal_cursor_keys);
  return decoder;
}

// Builds parameter lists that are too long for a sequence: "1;" taken 15 times is 30 bytes.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Makes a control string readable in a failure message: the bytes ESC and > are shown as "ESC >".
std::string Escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += c == '\033' ? std::string("ESC ") : std::string(1, c);
  return out;
}

void Append(Codes& to, const Codes& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The bytes arrive in the given pieces, each read at once after the one
// before (no time passes); then the input ends.
Codes DecodePieces(const Family& family, const std::vector<std::string>& pieces) {
  KeyDecoder decoder = Make(family);
  Codes codes;
  for (const std::string& piece : pieces) {
    decoder.Feed(piece);
    // With no time passed, an ESC or a half sequence at the end of a piece has to be held until
    // the next piece completes it.
    Append(codes, Decoded(decoder, 0));
  }
  // The end of input settles what is still held: a lone ESC becomes the key 27, whereas an
  // unfinished "ESC [ 1 ; 5" gives nothing.
  Append(codes, Finished(decoder));
  return codes;
}

// The same, with the codes appended to one buffer that already holds keys
// read before, as a console keeps it; only the codes after those count.
Codes AppendPieces(const Family& family, const std::vector<std::string>& pieces) {
  // A plain key and an extended pair, so that a decoder which changed or reinterpreted the end of
  // the buffer while adding to it would be noticed.
  const Codes before = {'x', 0, 75};
  KeyDecoder decoder = Make(family);
  Codes codes = before;
  for (const std::string& piece : pieces) {
    decoder.Feed(piece);
    decoder.Decode(0, codes);
  }
  decoder.Finish(codes);
  // No row expects -1, so damage to the earlier keys fails the comparison in CheckTable instead of
  // being cut off unseen with them.
  if (!std::equal(before.begin(), before.end(), codes.begin())) return {-1};
  return Codes(codes.begin() + static_cast<std::ptrdiff_t>(before.size()), codes.end());
}

// Every vector decodes the same whole, byte by byte, and split in two at
// every point; whole and byte by byte also into a buffer that holds keys.
void CheckTable(const Family& family, const std::vector<Case>& table) {
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodePieces(family, {c.bytes}), c.keys) << "whole";
    // Single bytes make the decoder stop after every prefix of a sequence, so each prefix must be
    // kept as unfinished and not be taken for a shorter key.
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(DecodePieces(family, bytes), c.keys) << "byte by byte";
    EXPECT_EQ(AppendPieces(family, {c.bytes}), c.keys) << "whole, appended";
    EXPECT_EQ(AppendPieces(family, bytes), c.keys) << "byte by byte, appended";
    // Starts at 1 so that neither piece is empty. The three bytes "ESC [ A" are cut after ESC and
    // after [, while a row of one byte has no cut at all.
    for (std::size_t at = 1; at < c.bytes.size(); ++at)
      EXPECT_EQ(DecodePieces(family, {c.bytes.substr(0, at), c.bytes.substr(at)}), c.keys)
          << "split at " << at;
  }
}

// The modifier parameter of xterm is 1 plus a sum of Shift 1, Alt 2 and Ctrl 4. So "ESC [ 1 ; 5 D"
// is Ctrl-Left, and 6, Ctrl+Shift, gives the same code because the PC has none of its own for it.
// With the arrows Shift is ignored, with function keys it selects another code.
TEST(KeyDecoderTest, XtermNormalAndApplicationCursorMode) {
  // In the last row five sequences have no PC code, among them Ctrl-Up and Alt-Left. Each must
  // still be consumed to its final byte, so that only a, the space and b remain and no stray
  // letter is typed.
  CheckTable(
      {},
      {
          {"arrows", "\033[A\033[B\033[C\033[D",
           Keys({E(pc::kUp), E(pc::kDown), E(pc::kRight), E(pc::kLeft)})},
          {"Home, End", "\033[H\033[F", Keys({E(pc::kHome), E(pc::kEnd)})},
          {"Ins, Del, PgUp, PgDn", "\033[2~\033[3~\033[5~\033[6~",
           Keys({E(pc::kIns), E(pc::kDel), E(pc::kPgUp), E(pc::kPgDn)})},
          {"F1 to F4", "\033OP\033OQ\033OR\033OS", Keys({F(1), F(2), F(3), F(4)})},
          {"F5 to F12", "\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~\033[23~\033[24~",
           Keys({F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12)})},
          {"Ctrl with the modifier parameter",
           "\033[1;5D\033[1;5C\033[1;5H\033[1;5F\033[5;5~\033[6;5~",
           Keys({E(pc::kCtrlLeft), E(pc::kCtrlRight), E(pc::kCtrlHome), E(pc::kCtrlEnd),
                 E(pc::kCtrlPgUp), E(pc::kCtrlPgDn)})},
          {"old Ctrl form", "\033O5D\033O5C", Keys({E(pc::kCtrlLeft), E(pc::kCtrlRight)})},
          {"Ctrl+Shift as Ctrl, Shift as the plain key", "\033[1;6D\033[1;2C\033[1;2H",
           Keys({E(pc::kCtrlLeft), E(pc::kRight), E(pc::kHome)})},
          {"Shift, Ctrl, Alt with F keys",
           "\033[1;2P\033[15;2~\033[1;5Q\033[21;5~\033[1;3P\033[21;3~",
           Keys({ShiftF(1), ShiftF(5), CtrlF(2), CtrlF(10), AltF(1), AltF(10)})},
          {"modified F11, F12", "\033[23;2~\033[24;5~\033[23;3~",
           Keys({ShiftF(11), CtrlF(12), AltF(11)})},
          {"old F key modifier", "\033O2P", Keys({ShiftF(1)})},
          {"Shift-Tab", "\033[Z", Keys({E(pc::kShiftTab)})},
          {"application cursor keys", "\033OA\033OB\033OC\033OD\033OH\033OF",
           Keys(
               {E(pc::kUp), E(pc::kDown), E(pc::kRight), E(pc::kLeft), E(pc::kHome), E(pc::kEnd)})},
          {"application keypad", "\033OM\033Oq\033Ow\033On\033Ok", Keys({13, '1', '7', '.', '+'})},
          {"keys the PC has no code for", "a\033[1;5A\033[1;3D\033[3;5~\033[E\033[1;7P b",
           Keys({'a', ' ', 'b'})},
      });
}

// The same byte plays different parts here. After "ESC [" a second [ does not end the sequence,
// since the Linux console sends one more letter for F1 to F5, but after "ESC O" it is the final
// byte of PuTTY's F12.
TEST(KeyDecoderTest, Vt220LinuxConsoleTmuxScreenPutty) {
  // "ESC [ 1 ~" and "ESC [ 4 ~" are Home and End in all of these terminals, so these rows need no
  // terminal name. The Ctrl-Left row depends on normal_cursor_keys being false, and the next test
  // has the opposite case.
  CheckTable(
      {},
      {
          {"VT220 Find, Select and the editing keypad",
           "\033[1~\033[4~\033[2~\033[3~\033[5~\033[6~",
           Keys({E(pc::kHome), E(pc::kEnd), E(pc::kIns), E(pc::kDel), E(pc::kPgUp), E(pc::kPgDn)})},
          {"Linux console F1 to F5", "\033[[A\033[[B\033[[C\033[[D\033[[E",
           Keys({F(1), F(2), F(3), F(4), F(5)})},
          {"Linux console F6 and the rest", "\033[17~\033[1~\033[4~",
           Keys({F(6), E(pc::kHome), E(pc::kEnd)})},
          {"tmux and screen",
           "\033[1~\033[4~\033OP\033[1;5D\033[1;5C\033[1;5H\033[1;5F\033[5;5~\033[6;5~",
           Keys({E(pc::kHome), E(pc::kEnd), F(1), E(pc::kCtrlLeft), E(pc::kCtrlRight),
                 E(pc::kCtrlHome), E(pc::kCtrlEnd), E(pc::kCtrlPgUp), E(pc::kCtrlPgDn)})},
          {"PuTTY F1 to F4", "\033[11~\033[12~\033[13~\033[14~", Keys({F(1), F(2), F(3), F(4)})},
          // PuTTY sends Ctrl-arrows in normal mode as the application cursor
          // keys of xterm; where the program could not set that mode they can
          // only be taken as the arrows they also are.
          {"PuTTY Ctrl-Left", "\033OD", Keys({E(pc::kLeft)})},
          {"PuTTY VT100+ F5 to F12", "\033OT\033OU\033OV\033OW\033OX\033OY\033OZ\033O[",
           Keys({F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12)})},
          {"PuTTY SCO Insert", "\033[L", Keys({E(pc::kIns)})},
      });
}

// TERM=xterm, as PuTTY sets it, with the normal cursor key mode set: the
// description's application-mode arrows do not make PuTTY's Ctrl+arrows
// plain arrows again.
TEST(KeyDecoderTest, PuttyCtrlArrowsInTheNormalCursorMode) {
  Family family;
  family.normal_cursor_keys = true;
  family.term = "xterm";
  // These are the strings of the application cursor mode. Only the arrows among them lose their
  // learned meaning in the normal mode: "ESC O H" is still Home and "ESC O P" still F1.
  family.learned = {{"\033OA", E(pc::kUp)},   {"\033OB", E(pc::kDown)}, {"\033OC", E(pc::kRight)},
                    {"\033OD", E(pc::kLeft)}, {"\033OH", E(pc::kHome)}, {"\033OP", F(1)}};
  // Ctrl-Up and Ctrl-Down must give nothing rather than fall back to the learned Up and Down. The
  // x after them shows that both sequences were consumed whole.
  CheckTable(
      family,
      {
          {"Ctrl-Left, Ctrl-Right", "\033OD\033OC", Keys({E(pc::kCtrlLeft), E(pc::kCtrlRight)})},
          {"Ctrl-Up, Ctrl-Down have no code", "\033OA\033OBx", Keys({'x'})},
          {"arrows", "\033[D\033[C\033[A\033[B",
           Keys({E(pc::kLeft), E(pc::kRight), E(pc::kUp), E(pc::kDown)})},
          {"the other learned strings", "\033OH\033OP", Keys({E(pc::kHome), F(1)})},
          {"xterm's old Ctrl form", "\033O5D", Keys({E(pc::kCtrlLeft)})},
          {"urxvt's Ctrl-arrows", "\033Od\033Oc", Keys({E(pc::kCtrlLeft), E(pc::kCtrlRight)})},
      });
}

// The description's own strings win over the built-in forms: putty-sco's
// Shift-F6 is rxvt's Shift-Left.
TEST(KeyDecoderTest, LearnedShiftedFunctionKeysWin) {
  Family family;
  // Learned strings replace built-in forms one at a time. "ESC [ d" is Shift-F6 here but Left in
  // RxvtAndUrxvt, while "ESC [ c", which is not learned, still gives Right by its built-in form.
  family.learned = {{"\033[d", ShiftF(6)}, {"\033[Y", ShiftF(1)}};
  CheckTable(family,
             {{"putty-sco Shift-F6 and a Shift-F1", "\033[d\033[Y", Keys({ShiftF(6), ShiftF(1)})},
              {"built-in Shift-Left elsewhere", "\033[c", Keys({E(pc::kRight)})}});
}

// st outside keypad-transmit mode, read only where TERM names st.
TEST(KeyDecoderTest, StNormalModeKeys) {
  Family st;
  st.term = "st-256color";
  // Several of these strings mean something else without the name: "ESC [ P" is Delete here and F1
  // for xterm, and "ESC [ L" is Insert elsewhere but has no code here. The usual forms such as
  // "ESC [ 3 ~" have to keep working beside them.
  const std::vector<Case> keys = {
      {"Delete, Insert, Ctrl-End", "\033[P\033[4h\033[J",
       Keys({E(pc::kDel), E(pc::kIns), E(pc::kCtrlEnd)})},
      {"Shift with Home, End, Insert, Delete", "\033[2J\033[K\033[4l\033[2K",
       Keys({E(pc::kHome), E(pc::kEnd), E(pc::kIns), E(pc::kDel)})},
      {"Ctrl-Insert, Ctrl-Delete have no code", "\033[L\033[Mx", Keys({'x'})},
      {"Home, End", "\033[H\033[4~", Keys({E(pc::kHome), E(pc::kEnd)})},
      {"keypad-transmit forms", "\033[3~\033[2~\033[1;5F\033[1~",
       Keys({E(pc::kDel), E(pc::kIns), E(pc::kCtrlEnd), E(pc::kHome)})},
  };
  CheckTable(st, keys);
  // The bare name must choose the same meanings as the name with a suffix, so the table is run
  // again unchanged.
  st.term = "st";
  CheckTable(st, keys);
  // Elsewhere the same bytes are F1, PuTTY SCO's Insert, or nothing.
  Family xterm;
  xterm.term = "xterm";
  // Of the five sequences only "ESC [ P" and "ESC [ L" name a key here. The other three are
  // dropped whole, and the x after them is read as itself.
  CheckTable(xterm,
             {{"elsewhere", "\033[P\033[4h\033[J\033[L\033[2Kx", Keys({F(1), E(pc::kIns), 'x'})}});
}

// The name must be exactly st or begin with "st-". Without the hyphen in the rule stterm and
// st256color would match, and a search anywhere in the name would take xterm-st.
TEST(KeyDecoderTest, NamesSt) {
  for (const char* name : {"st", "st-256color", "st-meta", "st-direct"})
    EXPECT_TRUE(KeyDecoder::NamesSt(name)) << name;
  for (const char* name : {"", "s", "stterm", "xterm", "screen", "xterm-st", "st256color"})
    EXPECT_FALSE(KeyDecoder::NamesSt(name)) << name;
}

// Only a keypad-off string that sets the normal cursor key mode makes "ESC O
// D" PuTTY's Ctrl-Left: urxvt's "ESC >" leaves the application cursor mode
// that a program may have left, in which its Left is "ESC O D".
TEST(KeyDecoderTest, NormalCursorKeysOnlyWhereTheKeypadOffStringSetsThem) {
  for (const char* rmkx : {"\033[?1l\033>", "\033[?1l"})
    EXPECT_TRUE(KeyDecoder::SetsNormalCursorKeys(rmkx)) << Escaped(rmkx);
  // None of these resets private mode 1: "ESC >" concerns only the keypad, ?1h sets the mode
  // instead of resetting it, and ?12l is mode 12, which a mere search for "?1" would confuse with
  // it.
  for (const char* rmkx : {"", "\033>", "\033[?1h\033>", "\033[?12l"})
    EXPECT_FALSE(KeyDecoder::SetsNormalCursorKeys(rmkx)) << Escaped(rmkx);
  Family urxvt = WithErase(8);
  urxvt.term = "rxvt-unicode-256color";
  // Gives false for this string, so "ESC O D" stays the plain Left. The lower-case "ESC O d" is
  // Ctrl-Left in either mode and does not depend on this setting.
  urxvt.normal_cursor_keys = KeyDecoder::SetsNormalCursorKeys("\033>");
  CheckTable(urxvt, {{"application cursor arrows", "\033OD\033OC\033OA\033OB",
                      Keys({E(pc::kLeft), E(pc::kRight), E(pc::kUp), E(pc::kDown)})},
                     {"Ctrl-arrows", "\033Od\033Oc", Keys({E(pc::kCtrlLeft), E(pc::kCtrlRight)})}});
}

// In these terminals the last byte carries the modifier: ~ is none, ^ is Ctrl, $ is Shift and @ is
// both. In standard control sequences $ is only an intermediate byte and does not end anything, so
// "ESC [ 7 $" must be recognised as complete by itself. Ctrl-Up and Ctrl-Down are known forms
// without a PC code and give nothing.
TEST(KeyDecoderTest, RxvtAndUrxvt) {
  CheckTable(
      WithErase(8),
      {
          {"Home, End", "\033[7~\033[8~", Keys({E(pc::kHome), E(pc::kEnd)})},
          {"F1 to F4", "\033[11~\033[12~\033[13~\033[14~", Keys({F(1), F(2), F(3), F(4)})},
          {"Ctrl-arrows", "\033Od\033Oc", Keys({E(pc::kCtrlLeft), E(pc::kCtrlRight)})},
          {"Ctrl forms", "\033[7^\033[8^\033[5^\033[6^\033[11^",
           Keys({E(pc::kCtrlHome), E(pc::kCtrlEnd), E(pc::kCtrlPgUp), E(pc::kCtrlPgDn), CtrlF(1)})},
          {"Shift forms", "\033[7$\033[2$\033[3$\033[12$\033[a\033[d",
           Keys({E(pc::kHome), E(pc::kIns), E(pc::kDel), ShiftF(2), E(pc::kUp), E(pc::kLeft)})},
          {"Ctrl+Shift forms", "\033[7@\033[8@", Keys({E(pc::kCtrlHome), E(pc::kCtrlEnd)})},
          {"Ctrl-Up, Ctrl-Down", "\033Oa\033Ob", Keys({})},
          {"Backspace", "\b", Keys({8})},
      });
}

// A 0 in the output announces a scan code, so passing on the NUL in a, NUL, b would turn the b
// into the second half of an extended key. The length 3 given to std::string is needed because the
// literal would otherwise end at the NUL.
TEST(KeyDecoderTest, WindowsTerminal) {
  CheckTable(
      {}, {
              {"editing keys", "\033[H\033[F\033[1;5D\033[1;5C\033[1;5H\033[1;5F\033[5;5~\033[6;5~",
               Keys({E(pc::kHome), E(pc::kEnd), E(pc::kCtrlLeft), E(pc::kCtrlRight),
                     E(pc::kCtrlHome), E(pc::kCtrlEnd), E(pc::kCtrlPgUp), E(pc::kCtrlPgDn)})},
              {"Backspace and Ctrl-Backspace", "\x7f\b", Keys({8, 8})},
              {"Ctrl-Space sends a NUL, which must not start an extended key",
               std::string("a\0b", 3), Keys({'a', 'b'})},
          });
}

// The erase character is 0x17 here to show that 8 and 127 remain Backspace whatever it is. Alt has
// one code for both cases of a letter, so "ESC Z" equals Alt('z'). Alt with a character that has
// no code, such as the comma, consumes both bytes and gives nothing, not even Esc.
TEST(KeyDecoderTest, PlainBytesEscAndAlt) {
  // "ESC O" is both Alt-O and the start of a sequence, so it is settled only by what follows: a
  // carriage return cannot continue it and leaves Alt-O and 13. In "ESC ESC O P" the first ESC
  // adds Alt to F1. The middle key of that row is Alt-Up, which has no code, so only Alt-F1 and
  // Alt-F10 come out.
  CheckTable(
      WithErase(0x17),
      {
          {"printable, Enter, Ctrl-Enter, Tab", "Ks\r\n\t", Keys({'K', 's', 13, 10, 9})},
          {"erase character, 8 and 127 are Backspace", "\x17\b\x7f", Keys({8, 8, 8})},
          {"NUL dropped", std::string("a\0b", 3), Keys({'a', 'b'})},
          {"lone Esc at the end of input", "\033", Keys({27})},
          {"Alt with letters and digits", "\033x\033Z\033q\0331\0330\033=",
           Keys({Alt('x'), Alt('z'), Alt('q'), Alt('1'), Alt('0'), Alt('=')})},
          {"Alt with other characters", "\033,\033 \033~", Keys({})},
          {"Alt-O when nothing follows", "\033O", Keys({Alt('O')})},
          {"Alt-O before a character that ends no sequence", "\033O\r", Keys({Alt('O'), 13})},
          {"Alt-Backspace", "\033\x7f", Keys({E(pc::kAltBackspace)})},
          {"Esc before a control code", "\033\r", Keys({27, 13})},
          {"Esc Esc", "\033\033", Keys({27, 27})},
          {"Esc before a key is the key with Alt", "\033\033OP\033\033[A\033\033[21~",
           Keys({AltF(1), AltF(10)})},
          {"Esc Esc before a letter", "\033\033x", Keys({27, Alt('x')})},
      });
}

// A paste is mostly runs of bytes that are keys as they are; whatever
// else comes in a run, or right at its start or end, is read as it would be
// on its own.
TEST(KeyDecoderTest, RunsOfPlainBytesAroundOtherKeys) {
  // Holds no letters, because the table below makes e the erase character. Its bytes therefore
  // come out unchanged, as run_keys lists them.
  const std::string run = "0123456789 !~";
  const Codes run_keys = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ' ', '!', '~'};
  struct Inside {
    const char* what;
    std::string bytes;
    Codes keys;
  };
  // The e inside the title of the terminal string must not give a Backspace either: bytes within
  // such a string are dropped before they could be keys.
  const Inside others[] = {
      {"a sequence", "\033[1;5D", Keys({E(pc::kCtrlLeft)})},
      {"Alt with a letter", "\033x", Keys({Alt('x')})},
      {"Esc before a control code", "\033\t", Keys({27, 9})},
      {"NUL", std::string(1, '\0'), Keys({})},
      {"8 and 127", "\b\x7f", Keys({8, 8})},
      {"the erase character, a letter here", "e", Keys({8})},
      {"control codes", "\r\x01\x1f", Keys({13, 1, 31})},
      {"bytes from 128 on", "\x80\xe9\xff", Keys({0x80, 0xE9, 0xFF})},
      {"a terminal string", "\033]0;title\a", Keys({})},
      {"a sequence broken off by a control code", "\033[1;\r", Keys({13})},
  };
  std::vector<Case> table;
  // Each input is tried between two runs, where it has to end one run and let the next begin, and
  // also alone, where it is the very first and last thing read.
  for (const Inside& inside : others) {
    Codes keys = run_keys;
    Append(keys, inside.keys);
    Append(keys, run_keys);
    table.push_back({inside.what, run + inside.bytes + run, keys});
    table.push_back({inside.what, inside.bytes, inside.keys});
  }
  CheckTable(WithErase('e'), table);

  // In UTF-8, a character beyond ASCII between runs.
  Codes keys = run_keys;
  // The two bytes of U+00E9 give the single code 0x82. The splits of CheckTable also fall between
  // these two bytes, so the run before them must not hide an unfinished character.
  keys.push_back(0x82);
  Append(keys, run_keys);
  CheckTable(InUtf8(), {{"a character beyond ASCII", run + "\u00e9" + run, keys}});
}

// Dropping whole means that the digits and final letters of an unknown sequence are never typed. A
// control code is different: it breaks the sequence off and is still a key, so "ESC [ 1 ; CR"
// gives 13.
TEST(KeyDecoderTest, UnknownAndUnfinishedSequencesAreDroppedWhole) {
  // An overlong sequence is followed to its end without being looked up: thirty zeros before
  // "1;5D" would otherwise still read as Ctrl-Left. After the intermediate ! no parameter may
  // follow, so in "1;1;...!1" the last 1 breaks the sequence off and is typed. The bracketed paste
  // markers vanish, while the text between them is read as if typed.
  CheckTable({}, {
                     {"bracketed paste markers", "\033[200~pa\rste\033[201~",
                      Keys({'p', 'a', 13, 's', 't', 'e'})},
                     {"unknown numbers and finals", "a\033[99~\033[27;5~\033[I\033[O\033[13;3ub",
                      Keys({'a', 'b'})},
                     {"private parameters and intermediates", "\033[?1;2c\033[1 q\033[>0;1;2cz",
                      Keys({'z'})},
                     {"Linux form with an unknown letter", "\033[[Zx", Keys({'x'})},
                     {"unfinished at the end of input", "\033[1;5", Keys({})},
                     {"broken off by a control code", "\033[1;\r\033O5\r", Keys({13, 13})},
                     {"overlong sequence", "\033[" + std::string(60, '1') + "~x", Keys({'x'})},
                     {"overlong even if it would name a key",
                      "\033[" + std::string(30, '0') + "1;5D", Keys({})},
                     {"overlong, broken off after an intermediate",
                      "\033[" + Repeat("1;", 15) + "!1", Keys({'1'})},
                     {"overlong old form", "\033O" + std::string(40, '5') + "D?", Keys({'?'})},
                 });
}

// Two forms carry a character and its modifiers. "ESC [ 27 ; 2 ; 65 ~" already names the shifted
// A. "ESC [ 97 ; 2 u" names the unshifted a, which must be raised to A here. That works for
// letters only: what Shift makes of 1 depends on the keyboard layout, so "49;2u" gives nothing
// unless the sub-parameter tells, as 49:33 does with the exclamation mark.
TEST(KeyDecoderTest, ModifyOtherKeysAndCsiUGiveTheCharacterTyped) {
  // The modifier number is again 1 plus a bit sum, now with Hyper 16, Caps Lock 64 and Num Lock
  // 128. So 65 leaves no modifier and gives a, while 130 is Num Lock with Shift and gives A. After
  // a colon comes the event: 1 is a press, 2 a repeat and 3 a release, which must not type the key
  // again. 1114112 is one past the last Unicode code point, U+10FFFF.
  CheckTable(
      {},
      {
          {"Shift and a letter, modifyOtherKeys", "\033[27;2;65~b\033[27;2;67~",
           Keys({'A', 'b', 'C'})},
          {"Shift and a letter, CSI u", "\033[97;2ub\033[99;2u\033[120:88;2u",
           Keys({'A', 'b', 'C', 'X'})},
          {"the shifted sub-parameter wins", "\033[49:33;2u\033[97:66;2u", Keys({'!', 'B'})},
          {"a shifted non-letter without it is ignored", "\033[49;2u\033[59;2ux", Keys({'x'})},
          {"modifyOtherKeys gives the shifted character itself", "\033[27;2;33~\033[27;2;32~",
           Keys({'!', ' '})},
          {"unmodified, kitty's every-key mode", "\033[97u\033[49u\033[97;1u",
           Keys({'a', '1', 'a'})},
          {"Ctrl and a letter is its control code",
           "\033[27;5;97~\033[97;5u\033[27;6;65~\033[122:90;6u\033[92;5u\033[27;5;91~",
           Keys({1, 1, 1, 26, 28, 27})},
          {"Ctrl-H is the Backspace a plain terminal sends", "\033[104;5u", Keys({8})},
          {"Ctrl with a digit or a sign has no code", "\033[49;5u\033[27;5;46~x", Keys({'x'})},
          {"Alt and a letter, digit, - or =",
           "\033[27;3;120~\033[120;3u\033[120;4u\033[27;4;88~\033[49;3u\033[45;3u\033[61;3u",
           Keys({Alt('x'), Alt('x'), Alt('x'), Alt('x'), Alt('1'), Alt('-'), Alt('=')})},
          {"Alt with another character has no code", "\033[46;3u\033[27;3;46~x", Keys({'x'})},
          {"Enter, Esc, Tab, Backspace", "\033[13u\033[27u\033[9u\033[127u\033[8u",
           Keys({13, 27, 9, 8, 8})},
          {"Ctrl-Enter, Shift-Tab, Alt-Backspace",
           "\033[13;5u\033[27;5;13~\033[9;2u\033[27;2;9~\033[127;3u\033[27;3;127~",
           Keys({10, 10, E(pc::kShiftTab), E(pc::kShiftTab), E(pc::kAltBackspace),
                 E(pc::kAltBackspace)})},
          {"other combinations of those are ignored",
           "\033[13;2u\033[13;3u\033[27;2u\033[27;5;27~\033[9;5u\033[127;5u\033[27;2;13~z",
           Keys({'z'})},
          {"key repeat counts, key release does not", "\033[97;1:2u\033[97;1:3u\033[97;1:1u",
           Keys({'a', 'a'})},
          {"Caps Lock and Num Lock are no modifiers", "\033[97;65u\033[97;130u", Keys({'a', 'A'})},
          {"Ctrl+Alt and Hyper have no code", "\033[97;7u\033[97;17u\033[27;7;97~x", Keys({'x'})},
          {"the text parameter is not needed", "\033[97;2;65u", Keys({'A'})},
          {"impossible codes", "\033[0u\033[1114112u\033[;2u\033[97:1:2:3u\033[27;2;0~x",
           Keys({'x'})},
          {"Esc before the form adds Alt, which has no code", "\033\033[97u\033\033[27;2;65~",
           Keys({})},
      });
}

TEST(KeyDecoderTest, SignalKeysInExtendedFormsAreToldApart) {
  Family family;
  // With signals on, the terminal driver acts on the plain bytes before a program reads them, but
  // it does not know the extended forms. The decoder must therefore report these as signal keys.
  // Without this setting "ESC [ 92 ; 5 u" is just the control code 28, as the previous test has
  // it.
  family.signal_keys = true;
  CheckTable(
      family,
      {
          {"Ctrl-C, Ctrl-\\, Ctrl-Z", "\033[27;5;99~\033[99;5u\033[92;5u\033[122;5u\033[27;6;90~",
           Keys({KeyDecoder::kInterruptKey, KeyDecoder::kInterruptKey, KeyDecoder::kQuitKey,
                 KeyDecoder::kSuspendKey, KeyDecoder::kSuspendKey})},
          // Only a driver without these signals lets the bytes through.
          {"the plain bytes stay keys", "\x03\x1c\x1a", Keys({3, 28, 26})},
          {"other control codes", "\033[97;5u", Keys({1})},
      });
}

// The > after "ESC [" is skipped only when the rest is a cursor or editing key. With other finals,
// as in "ESC [ > 0 ; 1 ; 2 c", the sequence stays unknown and is dropped. Ctrl-Del and Alt-Left
// have no code in this form either, so only the space and the x follow Ctrl-PgUp.
TEST(KeyDecoderTest, ModifyCursorKeysMarkedForm) {
  CheckTable(
      {},
      {
          {"Ctrl-Left, Ctrl-Right, Ctrl-Home, Ctrl-End", "\033[>1;5D\033[>1;5C\033[>1;5H\033[>1;5F",
           Keys({E(pc::kCtrlLeft), E(pc::kCtrlRight), E(pc::kCtrlHome), E(pc::kCtrlEnd)})},
          {"relatives", "\033[>1;2A\033[>5;5~\033[>3;5~\033[>1;3D x",
           Keys({E(pc::kUp), E(pc::kCtrlPgUp), ' ', 'x'})},
      });
}

// A string runs until ST, which is ESC and a backslash, or until CAN or SUB; BEL ends only the OSC
// kind, so in a DCS it is dropped like the rest. Any other byte after ESC means that the string
// was abandoned: "ESC ] 0 ; x ESC [ D" must still give Left.
TEST(KeyDecoderTest, TerminalStringsAreDroppedWhole) {
  // The literals are divided after \x18 and \x1a because a hexadecimal escape would take the
  // following a or b as another of its digits. In the 0x9C row the y is dropped as well, since the
  // string goes on until the BEL.
  CheckTable(
      {},
      {
          {"OSC ended by BEL, as pasted", "a\033]0;x\ab", Keys({'a', 'b'})},
          {"a colour answer ended by ST", "\033]11;rgb:0000/0000/0000\033\\z", Keys({'z'})},
          {"DCS, SOS, PM and APC with ST",
           "\033P1$r0m\033\\a\033Xs\033\\b\033^p\033\\c\033_q\033\\d", Keys({'a', 'b', 'c', 'd'})},
          {"BEL ends only OSC", "\033P\ax\033\\y\033_\a\033\\z", Keys({'y', 'z'})},
          {"CAN and SUB end a string",
           "\033]0;x\x18"
           "a\033P1\x1a"
           "b",
           Keys({'a', 'b'})},
          {"an ESC that is not ST ends it and begins the next key", "\033]0;x\033[Dq\033P1\033x",
           Keys({E(pc::kLeft), 'q', Alt('x')})},
          {"a bare 0x9C is no ST", "\033]0;x\x9cy\az", Keys({'z'})},
          {"control codes inside", "\033P\r\n\t\x7f\033\\k", Keys({'k'})},
          {"open at the end of input", "\033]0;abc", Keys({})},
          {"open with an ESC last", "\033P1\033", Keys({})},
      });
}

// Hostile lengths: the rest of a long string is dropped as it comes, in
// pieces of any size, and nothing of it is held.
TEST(KeyDecoderTest, LongTerminalStringsAreDroppedToTheirEnd) {
  for (const char* start : {"\033]", "\033P", "\033X", "\033^", "\033_"}) {
    // Pieces of one byte part the ESC of the closing ST from its backslash, and the large ones
    // bring thousands of bytes at once. With 5000, the 20005 bytes leave a last piece of five: two
    // x, the ST and the k.
    for (std::size_t piece : {1u, 7u, 4096u, 5000u}) {
      SCOPED_TRACE(testing::Message() << Escaped(start) << " in pieces of " << piece);
      const std::string bytes = std::string(start) + std::string(20000, 'x') + "\033\\k";
      std::vector<std::string> pieces;
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        pieces.push_back(bytes.substr(at, piece));
      EXPECT_EQ(DecodePieces({}, pieces), Keys({'k'}));
    }
  }
}

TEST(KeyDecoderTest, StringOpenAtTheDelayIsDroppedNeverTyped) {
  // One decoder is used for all the steps, so anything left over from an abandoned string would
  // spoil the next expectation.
  KeyDecoder decoder(127, false);
  decoder.Feed("a\033]0;ti");
  EXPECT_EQ(Decoded(decoder, 0), Codes{'a'});
  EXPECT_TRUE(decoder.Waiting());
  // Once the delay is reached the string is given up, and its bytes are not typed in its place.
  // The x fed afterwards is a key again and no longer part of the title.
  EXPECT_EQ(Decoded(decoder, KeyDecoder::kDefaultEscapeDelay), Codes{});
  EXPECT_FALSE(decoder.Waiting());
  decoder.Feed("x");
  EXPECT_EQ(Decoded(decoder, 0), Codes{'x'});

  // An ESC that may begin the ST goes with the string.
  decoder.Feed("\033P1\033");
  EXPECT_EQ(Decoded(decoder, 0), Codes{});
  EXPECT_EQ(Decoded(decoder, KeyDecoder::kDefaultEscapeDelay), Codes{});
  EXPECT_FALSE(decoder.Waiting());

  // Within the delay the string goes on.
  decoder.Feed("\033]0;");
  EXPECT_EQ(Decoded(decoder, 20), Codes{});
  decoder.Feed("x\033");
  EXPECT_EQ(Decoded(decoder, 20), Codes{});
  // The backslash completes the ST whose ESC came in the piece before. Had the string been
  // forgotten in between, Alt with a backslash would be looked up instead.
  decoder.Feed("\\y");
  EXPECT_EQ(Decoded(decoder, 0), Codes{'y'});
}

TEST(KeyDecoderTest, TerminalKeyStringsAreLearned) {
  Family family;
  family.learned = {{"\033[M", F(1)},              // F1 of a console with keys of its own
                    {"\033OD", E(pc::kCtrlLeft)},  // wins over the built-in form
                    {"\x7f", E(pc::kDel)},         // a single byte stays what it is
                    {"\033[[[Q", F(2)},            // longer than any built-in form
                    {"\033P", F(3)}};              // a VT52's F3, not the start of a string
  // Learned strings are also compared before the built-in rules decide where a sequence ends. "ESC
  // P" is F3 at once and the x after it is typed, where otherwise it would vanish in a DCS string.
  // "ESC [ [ [ Q" must not be cut after the third bracket as an unknown Linux console key.
  CheckTable(family,
             {
                 {"learned F1", "\033[M", Keys({F(1)})},
                 {"learned over built-in", "\033OD\033[D", Keys({E(pc::kCtrlLeft), E(pc::kLeft)})},
                 {"single byte not learned", "\x7f", Keys({8})},
                 {"long learned string", "\033[[[Q", Keys({F(2)})},
                 {"learned over a string's start", "\033Px", Keys({F(3), 'x'})},
             });
}

// Characters that CP437 shows only as glyphs of control codes count as lacking: U+263A sits at 1,
// which is already Ctrl-A. Ill-formed input includes overlong forms such as C0 80 and the
// surrogate ED A0 80, and none of their bytes may be typed. A character cut off by an ordinary
// byte is dropped, but that byte remains a key.
TEST(KeyDecoderTest, Utf8CharactersBecomeCp437) {
  CheckTable(InUtf8(),
             {
                 {"characters CP437 has", "\u00e9\u00c7\u00ff\u2593\u00a0",
                  Keys({0x82, 0x80, 0x98, 0xB2, 0xFF})},
                 {"characters CP437 lacks", "a\u20ac\u263a\u2302\U0001F600b", Keys({'a', 'b'})},
                 {"ill-formed bytes", "\xff\xc0\x80\xe0\x80\x80\xed\xa0\x80z", Keys({'z'})},
                 {"cut off by another byte", "\xc3z\xe2\x94y", Keys({'z', 'y'})},
                 {"cut off by the end of input", "x\xe2\x94", Keys({'x'})},
                 {"Alt with a character", "\033\u00e9x", Keys({'x'})},
                 {"terminal string with UTF-8 in it", "\033]0;caf\u00e9 \u2593\ax", Keys({'x'})},
                 {"CSI u with a character CP437 has", "\033[233u\033[233:201;2u\033[8364u",
                  Keys({0x82, 0x90})},
                 {"Esc before an ill-formed byte", "\033\xffx", Keys({27, 'x'})},
             });
  // Without UTF-8 each byte from 128 on is a code by itself, so C3 A9 stays two keys and does not
  // become the single 0x82.
  CheckTable({}, {{"other locales: bytes as they come", "\xc3\xa9\x82", Keys({0xC3, 0xA9, 0x82})}});
}

TEST(KeyDecoderTest, LoneEscWaitsForTheDelay) {
  KeyDecoder decoder(127, false);
  decoder.Feed("\033");
  EXPECT_EQ(Decoded(decoder, 0), Codes{});
  // One unit short of the delay the ESC must still be held, and exactly at the delay it becomes a
  // key, so the limit itself counts as expired.
  EXPECT_EQ(Decoded(decoder, KeyDecoder::kDefaultEscapeDelay - 1), Codes{});
  EXPECT_TRUE(decoder.Waiting());
  EXPECT_EQ(Decoded(decoder, KeyDecoder::kDefaultEscapeDelay), Codes{27});
  EXPECT_FALSE(decoder.Waiting());

  // A key that comes after the delay is a key of its own.
  decoder.Feed("\033[D");
  EXPECT_EQ(Decoded(decoder, 0), Keys({E(pc::kLeft)}));
  decoder.Feed("\033");
  EXPECT_EQ(Decoded(decoder, 60), Codes{27});
  decoder.Feed("x");
  EXPECT_EQ(Decoded(decoder, 0), Codes{'x'});

  // Within the delay, Esc and a letter are Alt and the letter.
  decoder.Feed("\033");
  EXPECT_EQ(Decoded(decoder, 20), Codes{});
  decoder.Feed("x");
  EXPECT_EQ(Decoded(decoder, 0), Keys({Alt('x')}));
}

TEST(KeyDecoderTest, UnfinishedSequenceIsDroppedAtTheDelay) {
  // The third argument sets the delay, here 10 in place of the default, which makes 9 and 10 the
  // two sides of the limit.
  KeyDecoder decoder(127, false, 10);
  decoder.Feed("a\033[1;5");
  // The a is given at once although an unfinished sequence stands behind it: only the bytes from
  // the ESC on are held back.
  EXPECT_EQ(Decoded(decoder, 0), Codes{'a'});
  EXPECT_EQ(Decoded(decoder, 9), Codes{});
  EXPECT_EQ(Decoded(decoder, 10), Codes{});
  EXPECT_FALSE(decoder.Waiting());
  // Unlike the start of a longer sequence, "ESC O" is a key in its own right, so at the delay it
  // becomes Alt-O and is not dropped.
  decoder.Feed("\033O");
  EXPECT_EQ(Decoded(decoder, 10), Keys({Alt('O')}));

  // An overlong sequence is dropped as it comes, up to its end.
  decoder.Feed("\033[" + std::string(40, '1'));
  EXPECT_EQ(Decoded(decoder, 0), Codes{});
  // The decoder must remember between calls that it is skipping: the further digits and the ~
  // still belong to the overlong sequence, and only the y after them is typed.
  decoder.Feed("111~y");
  EXPECT_EQ(Decoded(decoder, 0), Codes{'y'});
}

}  // namespace
}  // namespace juxo::test
