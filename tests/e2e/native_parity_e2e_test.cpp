// A cross-built juxocfg under the emulator against the host's own build:
// the same keys and directories give the same bytes, on the terminal, on
// the pipes and in the files. Runs in the ARM stages of the tests, which
// name the host's build in JUXO_NATIVE_BINARY; skipped elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/main_menu_screen.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

std::string NativeBinary() {
  const char* value = std::getenv("JUXO_NATIVE_BINARY");
  return value == nullptr ? std::string() : value;
}

// What one run left: the bytes the program wrote and the files' bytes.
struct Outcome {
  std::string out, err, key;
  ExitStatus status;
};

// On a terminal: the main menu, N 12, Q.
Outcome OnTerminal(const std::string& binary) {
  TempDir dir;
  PtySession session(dir.Path(), {}, DefaultEnvironment(), binary);
  EXPECT_TRUE(session.WaitFor(Crlf(MainMenuScreen(5, false)))) << Escaped(session.Output());
  session.Send("n");
  EXPECT_TRUE(session.WaitFor("\r\n", 10000, session.Size()));
  session.Send("12\r");
  EXPECT_TRUE(session.WaitFor(Crlf(MainMenuScreen(12, false)))) << Escaped(session.Output());
  session.Send("q");
  Outcome outcome;
  outcome.status = session.WaitExit();
  outcome.out = session.Output();
  outcome.key = dir.Get("JUXO.KEY");
  return outcome;
}

// `args` in a copy of the demo directory, `input` on a pipe.
Outcome InDemo(const std::string& binary, const std::string& input, std::vector<std::string> args,
               std::vector<std::string> environment) {
  TempDir dir;
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    std::filesystem::copy_file(std::string(JUXO_SOURCE_DIR) + "/examples/demo/" + name,
                               dir.File(name));
  }
  const PipedRun run =
      RunPiped(dir.Path(), input, std::move(args), std::move(environment), 20000, binary);
  return Outcome{run.out, run.err, dir.Get("JUXO.KEY"), run.status};
}

void ExpectSame(const Outcome& cross, const Outcome& native) {
  EXPECT_TRUE(cross.status.exited && native.status.exited);
  EXPECT_EQ(cross.status.code, native.status.code);
  EXPECT_EQ(Escaped(cross.out), Escaped(native.out));
  EXPECT_EQ(Escaped(cross.err), Escaped(native.err));
  EXPECT_EQ(Escaped(cross.key), Escaped(native.key));
}

TEST(CrossBuildEndToEnd, SameBytesAsTheHostsBuild) {
  const std::string native = NativeBinary();
  if (native.empty()) GTEST_SKIP() << "only in the ARM stages";
  ASSERT_TRUE(IsTargetProgram(JUXOCFG_BINARY));
  ASSERT_FALSE(IsTargetProgram(native)) << native << " is no program of the host";
  {
    SCOPED_TRACE("main menu, N 12, Q on a terminal");
    const Outcome cross = OnTerminal(JUXOCFG_BINARY);
    EXPECT_TRUE(cross.status.Exited(0));
    EXPECT_EQ(cross.key, "\r\n\r\n12\r\n\r\n");  // CR LF lines
    ExpectSame(cross, OnTerminal(native));
  }
  const std::vector<std::string> plain{"TERM=xterm", "LANG=C"};
  const std::vector<std::string> utf8{"TERM=xterm", "LANG=C.UTF-8"};
  struct Case {
    const char* title;
    std::string input;
    std::vector<std::string> args;
    std::vector<std::string> environment;
  } cases[] = {
      {"--list, UTF-8", "", {"--list"}, utf8},
      {"--list, eight-bit", "", {"--list"}, plain},
      {"--check", "", {"--check"}, utf8},
      {"piped keys", "n12\rmq", {}, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const Outcome cross = InDemo(JUXOCFG_BINARY, c.input, c.args, c.environment);
    EXPECT_TRUE(cross.status.Exited(0)) << cross.err;
    EXPECT_NE(cross.out, "");
    ExpectSame(cross, InDemo(native, c.input, c.args, c.environment));
  }
}

}  // namespace
}  // namespace juxo::test
