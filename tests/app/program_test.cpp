// The program's own directory.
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

TEST(ProgramText, TheVersionIsTheProjectsAndTheHelpNamesEveryCommand) {
  // The version of project() in CMakeLists.txt, through app/version.h.
  EXPECT_EQ(VersionText(), std::string("juxocfg (JuxoCfg) ") + kVersion + "\n");
  const std::string help = HelpText();
  EXPECT_TRUE(help.starts_with("Usage: juxocfg [-C DIR] [COMMAND]\n"));
  for (const char* word : {"--list", "--check", "--get", "--set", "--create", "--directory=DIR",
                           "-h, --help", "-V, --version", "PlaysPerDay", "Multinode"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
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
