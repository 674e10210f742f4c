// The command line and the program's own directory.
#include "app/program.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/program_dir.h"
#include "app/version.h"

namespace juxo::test {
namespace {

TEST(CommandLine, TheFirstKnownOptionIsTheCommand) {
  // The version of project() in CMakeLists.txt, through app/version.h.
  const std::string version = std::string("juxocfg (JuxoCfg) ") + kVersion + "\n";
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
      {{"--version"}, Command::kVersion, version},
      {{"x", "--version", "--help"}, Command::kVersion, version},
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

TEST(ProgramDir, DirectoryOfAPath) {
  struct Case {
    const char* path;
    const char* directory;
  } cases[] = {
      {"/usr/local/games/juxocfg", "/usr/local/games"},
      {"/home/bbs/tarnwicke/JUXOCFG.EXE", "/home/bbs/tarnwicke"},  // any name length
      {"/a//b/./c/../juxocfg", "/a/b"},
      {"/juxocfg", "/"},
      {"juxocfg", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
}

TEST(ProgramDir, ProgramPathFromFirstWord) {
  const std::set<std::string> programs{"/opt/tw/juxocfg", "/home/s/bin/juxocfg"};
  auto is_program = [&](const std::string& path) { return programs.count(path) > 0; };
  struct Case {
    const char* argv0;
    const char* path_variable;
    const char* found;
  } cases[] = {
      {"/opt/tw/juxocfg", "", "/opt/tw/juxocfg"},
      {"./bin/juxocfg", "/opt/tw", "/home/s/bin/juxocfg"},  // a separator: against the cwd
      {"juxocfg", "/usr/bin:/opt/tw:/home/s/bin", "/opt/tw/juxocfg"},
      {"juxocfg", "/usr/bin::bin", "/home/s/bin/juxocfg"},  // relative PATH entry
      {"juxocfg", "/usr/bin", ""},
      {"", "/opt/tw", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchProgramPath(c.argv0, "/home/s", c.path_variable, is_program), c.found)
        << c.argv0 << " with PATH " << c.path_variable;
  }
}

}  // namespace
}  // namespace juxo::test
