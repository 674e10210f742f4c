/*
 * Drives EditLine with scripted keys and compares the returned text, the screen row, the cursor
 * and the bytes written. A table covers single keys and edge cases with literal expected output.
 * Two small tests cover the mode at the start of a call and input that ends early. The random run
 * has no literal expectations: CheckingConsole applies the keys to a Model as EditLine reads them,
 * and compares the screen with that Model before the next key is handed over.
 */
#include "console/edit_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc_keys.h"
#include "support/scripted_console.h"

namespace juxo::test {
namespace {

constexpr std::string_view kPrompt = "Name: ";
constexpr int kFieldColumn = static_cast<int>(kPrompt.size());

// Queues a key script. Plain bytes are typed; <Name> stands for an editing
// key, <#n> for the raw code n and <Xn> for the extended key 0, n.
void Queue(ScriptedConsole& console, std::string_view script) {
  struct Named {
    std::string_view name;
    int code;
    bool extended;
  };
  static constexpr Named kNames[] = {
      {"Enter", pc::kEnter, false},     {"Esc", pc::kEsc, false},
      {"BS", pc::kBackspace, false},    {"Left", pc::kLeft, true},
      {"Right", pc::kRight, true},      {"Home", pc::kHome, true},
      {"End", pc::kEnd, true},          {"Ins", pc::kIns, true},
      {"Del", pc::kDel, true},          {"CLeft", pc::kCtrlLeft, true},
      {"CRight", pc::kCtrlRight, true}, {"CEnd", pc::kCtrlEnd, true},
      {"CHome", pc::kCtrlHome, true},
  };
  while (!script.empty()) {
    if (script[0] != '<') {
      // Goes through unsigned char so that a byte such as \xC8 is queued as 200, not as -56 where
      // char is signed.
      console.Key(static_cast<unsigned char>(script[0]));
      script.remove_prefix(1);
      continue;
    }
    // Every '<' in a script needs its '>'. To type the character '<' itself, a script has to use
    // its code, <#60>.
    const auto close = script.find('>');
    const std::string_view name = script.substr(1, close - 1);
    script.remove_prefix(close + 1);
    if (name[0] == '#') {
      console.Key(std::stoi(std::string(name.substr(1))));
    } else if (name[0] == 'X') {
      // No entry of kNames begins with X, so this test can come before the lookup: <X72> queues
      // the extended key with second code 72.
      console.Extended(std::stoi(std::string(name.substr(1))));
    } else {
      bool found = false;
      for (const Named& key : kNames) {
        if (key.name != name) continue;
        key.extended ? console.Extended(key.code) : console.Key(key.code);
        found = true;
      }
      // A misspelt name fails the row here; otherwise the key would just be missing and the row
      // would fail for a misleading reason.
      if (!found) ADD_FAILURE() << "unknown key name " << name;
    }
  }
}

// One row of the key table. In "insert inside the text", the field of 5 draws five underscores and
// five backspaces, then "ab" and a backspace for Left. K is then written with the tail b behind it
// and one backspace, which leaves the cursor at position 2 of "aKb".
struct Case {
  const char* what;
  int max_length;
  const char* initial;
  const char* keys;        // Enter is added behind them
  const char* result;      // without the line feed
  const char* line;        // the cursor's row when the field returns
  int position;            // editing position: the cursor's column minus the prompt
  const char* transcript;  // everything written after the prompt, or null
};

// clang-format off
const Case kCases[] = {
  {"untouched field", 5, nullptr, "", "", "Name: _____", 0, "_____\b\b\b\b\b"},
  {"fourth letter in a field of 3", 3, nullptr, "abcd", "abc", "Name: abc", 3, "___\b\b\babc"},
  {"full field, insert inside ignored", 3, nullptr, "abc<Left>x", "abc", "Name: abc", 2,
   "___\b\b\babc\b"},
  {"full field, overwrite after Ins", 3, nullptr, "abc<Left><Ins>x", "abx", "Name: abx", 3,
   "___\b\b\babc\bx"},
  {"overwrite at the maximum ignored", 3, nullptr, "<Ins>abcd", "abc", "Name: abc", 3, nullptr},
  {"overwrite runs past the end", 5, nullptr, "ab<Left><Ins>xyz", "axyz", "Name: axyz_", 4,
   "_____\b\b\b\b\bab\bxyz"},
  {"insert inside the text", 5, nullptr, "ab<Left>K", "aKb", "Name: aKb__", 2,
   "_____\b\b\b\b\bab\bKb\b"},
  {"insert rewrites a longer tail", 6, nullptr, "abcd<Home>xy", "xyabcd", "Name: xyabcd", 2,
   "______\b\b\b\b\b\babcd\b\b\b\bxabcd\b\b\b\byabcd\b\b\b\b"},
  {"extended key codes as plain letters", 10, nullptr, "GKMORSstuw", "GKMORSstuw",
   "Name: GKMORSstuw", 10, nullptr},
  {"Left arrow is no letter", 5, nullptr, "ab<Left>", "ab", "Name: ab___", 1, nullptr},
  {"unknown extended keys ignored", 5, nullptr, "ab<X72><X80><X13><X59><X0>", "ab",
   "Name: ab___", 2, "_____\b\b\b\b\bab"},
  {"control codes refused", 5, nullptr, "a<#1><#7><#9><#10><#12><#26><#31><#127>b", "ab",
   "Name: ab___", 2, "_____\b\b\b\b\bab"},
  {"codes from 128 typed", 4, nullptr, "<#128><#200><#255>", "\x80\xc8\xff",
   "Name: \x80\xc8\xff_", 3, nullptr},
  {"Esc on an empty field", 3, nullptr, "<Esc>", "", "Name: ___", 0, "___\b\b\b"},
  {"Esc behind the text", 4, nullptr, "ab<Esc>", "", "Name: ____", 0,
   "____\b\b\b\bab\b_\b\b_\b"},
  {"Esc inside the text", 5, nullptr, "abc<Left><Left><Esc>", "", "Name: _____", 0,
   "_____\b\b\b\b\babc\b\b__\b_\b\b_\b\b_\b"},
  {"Backspace at position 0", 3, nullptr, "ab<Home><BS>", "ab", "Name: ab_", 0,
   "___\b\b\bab\b\b"},
  {"Backspace at the end", 3, nullptr, "ab<BS>", "a", "Name: a__", 1, "___\b\b\bab\b_\b"},
  {"Backspace inside", 5, nullptr, "abcd<Left><BS>", "abd", "Name: abd__", 2,
   "_____\b\b\b\b\babcd\b\bd_\b\b"},
  {"Del at the end", 3, nullptr, "ab<Del>", "ab", "Name: ab_", 2, "___\b\b\bab"},
  {"Del in the middle", 5, nullptr, "abcd<Left><Left><Del>", "abd", "Name: abd__", 2,
   "_____\b\b\b\b\babcd\b\bd_\b\b"},
  {"Ctrl-End at the end", 3, nullptr, "ab<CEnd>", "ab", "Name: ab_", 2, "___\b\b\bab"},
  {"Ctrl-Home at position 0", 3, nullptr, "ab<Home><CHome>", "ab", "Name: ab_", 0,
   "___\b\b\bab\b\b"},
  {"Home then Ctrl-End", 4, nullptr, "abc<Home><CEnd>", "", "Name: ____", 0,
   "____\b\b\b\babc\b\b\b___\b\b\b"},
  {"End then Ctrl-Home", 4, nullptr, "abc<Home><End><CHome>", "", "Name: ____", 0,
   "____\b\b\b\babc\b\b\babc\b_\b\b_\b\b_\b"},
  {"Ctrl-End inside", 5, nullptr, "abcd<Left><Left><CEnd>", "ab", "Name: ab___", 2,
   "_____\b\b\b\b\babcd\b\b__\b\b"},
  {"Ctrl-Home inside", 5, nullptr, "abcd<Left><Left><CHome>", "cd", "Name: cd___", 0,
   "_____\b\b\b\b\babcd\b\b\bcd_\b\b\b\bcd_\b\b\b"},
  {"Right and End rewrite what they pass", 5, nullptr, "abc<Home><Right><End><Right>", "abc",
   "Name: abc__", 3, "_____\b\b\b\b\babc\b\b\babc"},
  {"Ctrl-Right stops on the blank", 5, nullptr, "ab cd<Home><CRight>", "ab cd", "Name: ab cd",
   2, "_____\b\b\b\b\bab cd\b\b\b\b\bab"},
  {"Ctrl-Right twice reaches the end", 5, nullptr, "ab cd<Home><CRight><CRight>", "ab cd",
   "Name: ab cd", 5, nullptr},
  {"Ctrl-Right from a word's last letter", 12, nullptr, "ab  cd ef<Home><Right><CRight>",
   "ab  cd ef", "Name: ab  cd ef___", 6, nullptr},
  {"Ctrl-Right at the end", 5, nullptr, "ab<CRight>", "ab", "Name: ab___", 2,
   "_____\b\b\b\b\bab"},
  {"Ctrl-Left stops on the blank", 5, nullptr, "ab cd<CLeft>", "ab cd", "Name: ab cd", 2,
   "_____\b\b\b\b\bab cd\b\b\b"},
  {"Ctrl-Left twice reaches position 0", 5, nullptr, "ab cd<CLeft><CLeft>", "ab cd",
   "Name: ab cd", 0, nullptr},
  {"Ctrl-Left at position 0", 5, nullptr, "ab<Home><CLeft>", "ab", "Name: ab___", 0,
   "_____\b\b\b\b\bab\b\b"},
  {"codes from 128 are word characters", 8, nullptr, "a<#200>b c<Home><CRight>",
   "a\xc8" "b c", "Name: a\xc8" "b c___", 3, nullptr},
  {"initial text shown, cursor behind it", 5, "ab", "", "ab", "Name: ab___", 2,
   "ab___\b\b\b"},
  {"tab in an initial text is white space", 6, "ab\tcd", "<CLeft>", "ab\tcd", "Name: ab\tcd_",
   2, "ab\tcd_\b\b\b\b"},
  {"initial text cut to the field", 3, "abcdef", "<BS>", "ab", "Name: ab_", 2,
   "abc\b_\b"},
};
// clang-format on

TEST(EditLine, KeyTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptedConsole console;
    console.Write(kPrompt);
    Queue(console, c.keys);
    console.Key(13);
    const std::string result = EditLine(console, c.max_length, c.initial);
    EXPECT_EQ(result, std::string(c.result) + "\n");
    EXPECT_EQ(console.KeysLeft(), 0u);
    EXPECT_EQ(console.CursorRow(), 0);
    EXPECT_EQ(console.CursorLine(), c.line);
    // The prompt takes columns 0 to 5, so position 2 is column 8.
    EXPECT_EQ(console.CursorColumn(), kFieldColumn + c.position);
    if (c.transcript != nullptr) {
      EXPECT_EQ(console.TranscriptSince(kPrompt.size()), c.transcript);
    }
    // Rows with an initial text are left out, because their first drawing mixes that text with
    // underscores, as in "ab___".
    if (c.initial == nullptr) {
      // The first row of underscores is program text; everything after it,
      // typed characters included, goes out as data.
      const auto width = static_cast<std::size_t>(c.max_length);
      // For a field of 3 the fixed part is the prompt, "___" and three backspaces. The data must
      // supply exactly the rest, so an underscore that Backspace redraws as program text would
      // fail here.
      EXPECT_EQ(console.Transcript(), std::string(kPrompt) + std::string(width, '_') +
                                          std::string(width, '\b') + console.DataTranscript());
    }
  }
}

// In the first call Ins turns overwrite on, so x replaces a and gives "xb". The same keys without
// Ins give "xab" in the second call, which shows that the mode does not carry over.
TEST(EditLine, EveryCallStartsInInsertMode) {
  ScriptedConsole console;
  Queue(console, "<Ins>ab<Home>x<Enter>ab<Home>x<Enter>");
  EXPECT_EQ(EditLine(console, 5), "xb\n");
  EXPECT_EQ(EditLine(console, 5), "xab\n");
}

// The script holds no Enter, so the read after b finds nothing queued. The exception has to reach
// the caller; a half-typed "ab" must not come back as if it had been entered.
TEST(EditLine, LostKeyboardDropsTheField) {
  ScriptedConsole console;
  Queue(console, "ab");
  EXPECT_THROW(EditLine(console, 5), EndOfInput);
}

// A key of the random run: a plain code, or the second code of an extended key.
struct RandomKey {
  int code;
  bool extended;
};

// What the field should hold: the text, the editing position and the mode.
struct Model {
  int max;
  std::string text;
  int cursor = 0;
  bool insert = true;

  int Length() const { return static_cast<int>(text.size()); }
  // White space is the blank and the codes 9 to 13, whatever the locale. The unsigned cast keeps
  // codes from 128 up positive, and they count as word characters.
  bool Space(int at) const {
    const auto code = static_cast<unsigned char>(text[static_cast<std::size_t>(at)]);
    return code == ' ' || (code >= 9 && code <= 13);
  }

  // Works out the effect of one key on text, cursor and mode alone, without any drawing. It keeps
  // 0 <= cursor <= Length() <= max, which CheckScreen relies on when it fills the rest of the
  // field with underscores.
  void Apply(RandomKey key) {
    const auto at = static_cast<std::size_t>(cursor);
    if (!key.extended) {
      if (key.code == pc::kBackspace) {
        // Erases the character before the cursor, hence the decrement first: in "ab" with the
        // cursor at 2, index 1 goes and the cursor ends at 1.
        if (cursor > 0) text.erase(static_cast<std::size_t>(--cursor), 1);
      } else if (key.code == pc::kEsc) {
        text.clear();
        cursor = 0;
      } else if ((key.code >= 32 && key.code != 127) && cursor < max) {
        // Insert mode with the cursor behind the text takes the other branch, since inserting and
        // overwriting both append there.
        if (insert && cursor < Length()) {
          // A full field refuses an insert but not an overwrite: with max 3, "abc" and the cursor
          // at 2, x is dropped here, while after Ins it gives "abx".
          if (Length() == max) return;
          text.insert(at, 1, static_cast<char>(key.code));
          ++cursor;
        } else {
          // Grows the text by one when the cursor is behind it (size 2, at 2, new size 3) and
          // leaves the size alone inside it.
          text.resize(std::max(text.size(), at + 1));
          text[at] = static_cast<char>(key.code);
          ++cursor;
        }
      }
      return;
    }
    switch (key.code) {
      case pc::kLeft:
        cursor = std::max(cursor - 1, 0);
        break;
      case pc::kRight:
        cursor = std::min(cursor + 1, Length());
        break;
      case pc::kHome:
        cursor = 0;
        break;
      case pc::kEnd:
        cursor = Length();
        break;
      case pc::kIns:
        insert = !insert;
        break;
      case pc::kDel:
        if (cursor < Length()) text.erase(at, 1);
        break;
      case pc::kCtrlEnd:
        text.resize(at);
        break;
      case pc::kCtrlHome:
        text.erase(0, at);
        cursor = 0;
        break;
      case pc::kCtrlRight:
        // Moves one character, then over white space, then to the end of the word. In "ab cd" it
        // goes from 0 to 2, the blank, and from there to 5. The first step is what gets it off a
        // blank it stopped on.
        if (cursor < Length()) ++cursor;
        while (cursor < Length() && Space(cursor)) ++cursor;
        while (cursor < Length() && !Space(cursor)) ++cursor;
        break;
      case pc::kCtrlLeft:
        // The mirror of Ctrl-Right, stopping on the blank before a word and not on its first
        // letter: in "ab cd" it goes from 5 to 2, then to 0.
        if (cursor > 0) --cursor;
        while (cursor > 0 && Space(cursor)) --cursor;
        while (cursor > 0 && !Space(cursor)) --cursor;
        break;
      default:
        break;
    }
  }
};

// Checks the screen against the model each time the field asks for a new key.
class CheckingConsole : public ScriptedConsole {
 public:
  // Queues the keys and a closing Enter. The vector is kept by reference, so it has to outlive the
  // console.
  CheckingConsole(const std::vector<RandomKey>& keys, int max) : keys_(keys), model_{max, {}} {
    for (RandomKey key : keys) key.extended ? Extended(key.code) : Key(key.code);
    Key(13);
  }

  // A request for a key means that EditLine has finished drawing the one before, so the screen is
  // checked first. Only then does the model take the next key, and the real code is handed out
  // last.
  int ReadKey() override {
    // An extended key takes two reads. At the second one the model is already a key ahead of the
    // screen, so a check there would fail.
    if (second_code_) {
      second_code_ = false;
      return ScriptedConsole::ReadKey();
    }
    CheckScreen();
    // Behind the last key comes the Enter, which the model is not told about because it edits
    // nothing.
    if (next_ < keys_.size()) {
      model_.Apply(keys_[next_]);
      second_code_ = keys_[next_].extended;
      ++next_;
    }
    return ScriptedConsole::ReadKey();
  }

  void CheckScreen() const {
    // Trailing blanks come off the expected row before the comparison. They can end it only when
    // the text fills the field, since otherwise an underscore stands last.
    std::string expected = "P> " + model_.text +
                           std::string(static_cast<std::size_t>(model_.max - model_.Length()), '_');
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    ASSERT_EQ(CursorRow(), 0);
    ASSERT_EQ(Row(0), expected) << "after key " << next_;
    // The 3 is the length of the prompt "P> ".
    ASSERT_EQ(CursorColumn(), 3 + model_.cursor) << "after key " << next_;
  }

  const Model& model() const { return model_; }

 private:
  const std::vector<RandomKey>& keys_;
  Model model_;
  std::size_t next_ = 0;
  bool second_code_ = false;
};

TEST(EditLine, RandomKeysKeepTheScreenInStep) {
  // clang-format off
  static constexpr RandomKey kPool[] = {
      {'a', false},            {'b', false},            {' ', false},
      {'K', false},            {'w', false},            {200, false},
      {pc::kBackspace, false}, {pc::kEsc, false},       {10, false},
      {26, false},             {127, false},            {pc::kLeft, true},
      {pc::kRight, true},      {pc::kHome, true},       {pc::kEnd, true},
      {pc::kIns, true},        {pc::kDel, true},        {pc::kCtrlLeft, true},
      {pc::kCtrlRight, true},  {pc::kCtrlEnd, true},    {pc::kCtrlHome, true},
      {pc::kUp, true},         {13, true},              {27, true},
  };
  // clang-format on
  constexpr auto kPoolSize = sizeof(kPool) / sizeof(kPool[0]);
  // With a fixed seed, a failing run number can be repeated on the same standard library.
  std::mt19937 random(20240611);
  for (int run = 0; run < 3000; ++run) {
    // Narrow fields make the refusals at the maximum come up often.
    const int max = std::uniform_int_distribution<int>(1, 9)(random);
    // Half the keys type letters, so the text fills and empties often.
    std::vector<RandomKey> keys(std::uniform_int_distribution<std::size_t>(0, 40)(random));
    for (RandomKey& key : keys) {
      const bool letter = std::bernoulli_distribution(0.5)(random);
      // Indices 0 to 5 are the typed characters of the pool, so those must stay its first six
      // entries. The other half of the draws takes the whole pool, characters included.
      key =
          kPool[std::uniform_int_distribution<std::size_t>(0, letter ? 5 : kPoolSize - 1)(random)];
    }
    CheckingConsole console(keys, max);
    console.Write("P> ");
    const std::string result = EditLine(console, max);
    ASSERT_EQ(result, console.model().text + "\n") << "run " << run;
    // A failed ASSERT in CheckScreen leaves just that function, and EditLine runs on. This ends
    // the test at the first run that failed.
    ASSERT_FALSE(::testing::Test::HasFailure()) << "run " << run;
  }
}

}  // namespace
}  // namespace juxo::test
