// The texts that --help and --version print.
#include "app/program.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace juxo::test
