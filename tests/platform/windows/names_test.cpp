// The names the Windows files allow, and the leftovers of their saves.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/windows/windows_files.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

TEST(WindowsNames, OnlyNamesThatNameAFileOfTheirOwnAreAllowed) {
  TempDir dir;
  const WindowsFiles files(dir.Path());
  struct Case {
    const char* name;
    bool allowed;
  };
  // A device name is refused in either case and with an extension, as nul.CFG and lpt9.CFG show,
  // and also with a space before the dot. COM10.CFG and LPTX.CFG pass, because only a single digit
  // after COM or LPT makes a device.
  const Case cases[] = {
      {"JUXO1.CFG", true},     {"JUXO007.CFG", true},
      {"juxo.key", true},      {"CONFIG.CFG", true},
      {"COM10.CFG", true},     {"LPTX.CFG", true},
      {"JUXO1:x.CFG", false},  // a stream of the file JUXO1
      {"JUXO*.CFG", false},    {"JUXO?.CFG", false},
      {"JUXO<.CFG", false},    {"JUXO>.CFG", false},
      {"JUXO|.CFG", false},    {"JUXO\".CFG", false},
      {"JUXO/.CFG", false},    {"JUXO\\.CFG", false},
      {"JUXO\x01.CFG", false}, {"JUXO1.CFG.", false},  // the dot would be dropped
      {"JUXO1.CFG ", false},   {"", false},
      {"CON", false},          {"nul.CFG", false},
      {"COM1.CFG", false},     {"lpt9.CFG", false},
      {"COM0.CFG", false},     {"COM\xFD.CFG", false},
      {"CONIN$.CFG", false},   {"AUX .CFG", false},
  };
  for (const Case& c : cases) {
    // The quotes in the message make an empty name or a trailing space visible.
    EXPECT_EQ(files.AllowsName(c.name), c.allowed) << "\"" << c.name << "\"";
  }
}

// A leftover is a tilde, the file's name, a dot, two numbers joined by a hyphen, and .new;
// LeftoverOf gives back the name between.
TEST(WindowsNames, LeftoversAreKnownByTheirOwnForm) {
  TempDir dir;
  const WindowsFiles files(dir.Path());
  EXPECT_EQ(files.LeftoverOf("~JUXO1.CFG.1234-5.new"), std::optional<std::string>("JUXO1.CFG"));
  EXPECT_EQ(files.LeftoverOf("~JUXO.KEY.7-0.new"), std::optional<std::string>("JUXO.KEY"));
  // Each of these breaks the form somewhere: no numbers at all, a letter in the first number, an
  // empty second one, another ending, or no name after the tilde.
  for (const char* other :
       {"JUXO1.CFG", "~JUXO1.CFG.new", "~JUXO1.CFG.12x-5.new", "~JUXO1.CFG.1234-.new",
        "~JUXO1.CFG.1234-5.tmp", ".JUXO1.CFG.K3Q9ZT0A", "~.1234-5.new"}) {
    EXPECT_EQ(files.LeftoverOf(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace juxo::test
