// The command line.
#include "app/program.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace juxo::test {
namespace {

TEST(CommandLine, TheFirstKnownOptionIsTheCommand) {
  struct Case {
    std::vector<const char*> args;
    Command command;
    std::optional<std::string> starts_with;  // the answer printed at once
  } cases[] = {
      {{}, Command::kMenus, std::nullopt},
      {{"JUXO.KEY"}, Command::kMenus, std::nullopt},
      {{"-h"}, Command::kMenus, std::nullopt},
      {{"--helpme"}, Command::kMenus, std::nullopt},
      {{"--lists", "-l", "check"}, Command::kMenus, std::nullopt},
      {{"--version"}, Command::kVersion, "juxocfg (JuxoCfg) 1.00\n"},
      {{"x", "--version", "--help"}, Command::kVersion, "juxocfg (JuxoCfg) 1.00\n"},
      {{"--help"}, Command::kHelp, "Usage: juxocfg [--help | --version | --list | --check]\n"},
      {{"--list"}, Command::kList, std::nullopt},
      {{"x", "--check", "--list"}, Command::kCheck, std::nullopt},
      {{"--list", "--help"}, Command::kList, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"juxocfg"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const int argc = static_cast<int>(argv.size());
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
    EXPECT_EQ(CommandOf(argc, argv.data()), c.command);
    auto answer = CommandLineAnswer(argc, argv.data());
    ASSERT_EQ(answer.has_value(), c.starts_with.has_value());
    if (answer) {
      EXPECT_EQ(answer->substr(0, c.starts_with->size()), *c.starts_with);
    }
  }
}

}  // namespace
}  // namespace juxo::test
