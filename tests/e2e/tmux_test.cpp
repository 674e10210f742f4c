// The real juxocfg in a real terminal emulator: a private tmux server types
// the keys by name, and the field row and the cursor are read off its screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace juxo::test {
namespace {

constexpr char kPrompt[] = "Enter Plays per Day: ";
constexpr int kField = sizeof kPrompt - 1;  // the field's first column

// The field row and the cursor column, as the screen shows them.
struct Field {
  std::string row;
  int cursor = -1;
  bool operator==(const Field&) const = default;
};

Field FieldOnScreen(Tmux& tmux) {
  Field field;
  for (const std::string& row : tmux.Screen())
    if (row.starts_with(kPrompt)) field.row = row.substr(kField);
  const std::string x = tmux.Display("#{cursor_x}");
  field.cursor = x.empty() ? -1 : std::atoi(x.c_str()) - kField;
  return field;
}

TEST(TmuxEndToEnd, EditingKeysInThePlaysPerDayField) {
  const std::string binary = FindTmux();
  if (binary.empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir game;
  TempDir run;
  Tmux tmux(binary);
  ASSERT_TRUE(tmux.Start(game.Path(), run.File("status")));
  ASSERT_TRUE(
      Eventually([&] { return ScreenHas(tmux, "  Enter Selection or (Q) to Quit to DOS"); }));

  tmux.Keys({"n"});
  struct Step {
    std::vector<std::string> keys;  // key names; a text of its own when `literal`
    bool literal;
    Field shown;  // the field (from its first column) and the cursor in it
  };
  const Step steps[] = {
      {{}, false, {"_____", 0}},
      {{"1234"}, true, {"1234_", 4}},
      {{"Left"}, false, {"1234_", 3}},
      {{"C-Left"}, false, {"1234_", 0}},
      {{"End"}, false, {"1234_", 4}},
      {{"Home"}, false, {"1234_", 0}},
      {{"DC"}, false, {"234__", 0}},
      {{"IC"}, false, {"234__", 0}},
      {{"9"}, true, {"934__", 1}},  // overwrite
      {{"IC"}, false, {"934__", 1}},
      {{"8"}, true, {"9834_", 2}},  // insert again
      {{"BSpace"}, false, {"934__", 1}},
      // Keys the field does not use change nothing and type nothing; the
      // next visible key shows that.
      {{"F10", "PPage", "NPage"}, false, {"934__", 1}},
      {{"End"}, false, {"934__", 3}},
      {{"Escape"}, false, {"_____", 0}},
      {{"12"}, true, {"12___", 2}},
  };
  for (const Step& step : steps) {
    std::string what;
    for (const std::string& k : step.keys) what += k + " ";
    SCOPED_TRACE(what);
    if (step.literal)
      tmux.Text(step.keys.front());
    else if (!step.keys.empty())
      tmux.Keys(step.keys);
    Field seen;
    EXPECT_TRUE(Eventually([&] { return (seen = FieldOnScreen(tmux)) == step.shown; }))
        << "row \"" << seen.row << "\" cursor " << seen.cursor;
  }

  tmux.Keys({"Enter"});
  EXPECT_TRUE(Eventually([&] { return ScreenHas(tmux, "  (N)umber of plays per day: 12"); }));
  tmux.Keys({"q"});
  EXPECT_TRUE(Eventually([&] { return run.Has("status"); }));
  if (run.Has("status")) {
    EXPECT_EQ(run.Get("status"), "0\n");
  }
  EXPECT_EQ(game.Get("JUXO.KEY"), "\r\n\r\n12\r\n\r\n");
}

}  // namespace
}  // namespace juxo::test
