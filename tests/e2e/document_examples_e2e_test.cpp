// The setup scripts that the README, the manual and the man page print, run
// as they stand, twice, at the path they name (/srv/bbs/tarnwicke, in a
// mount namespace of the test's own), on a copy of the demo board and in an
// empty directory: each run succeeds, and the second writes no file of the
// board.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

std::string Read(const std::string& path) {
  std::ifstream file(std::string(JUXO_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The first ```sh block after `heading`.
std::string ShellBlock(const std::string& document, const std::string& heading) {
  const std::string text = Read(document);
  const std::size_t at = text.find(heading);
  EXPECT_NE(at, std::string::npos) << heading;
  const std::size_t from = text.find("```sh\n", at) + 6;
  return text.substr(from, text.find("```\n", from) - from);
}

// The man page's EXAMPLES, each .nf block, as the shell reads them.
std::string ManPageExamples() {
  const std::string text = Read("doc/juxocfg.1.in");
  std::string script;
  std::size_t at = text.find(".SH EXAMPLES");
  const std::size_t end = text.find(".SH ", at + 1);
  while ((at = text.find(".nf\n.RS\n", at)) < end) {
    at += 8;
    script += text.substr(at, text.find(".RE\n", at) - at);
  }
  script = std::regex_replace(script, std::regex(R"(\\-)"), "-");
  script = std::regex_replace(script, std::regex(R"(\\\(aq)"), "'");
  return std::regex_replace(script, std::regex(R"(\\e)"), "\\");
}

struct Twice {
  bool skipped = false;
  std::string why;
  std::string log;    // both runs' status, output and errors
  bool same = false;  // the second run left every file of the board as it was
};

// Runs `script` twice in /srv/bbs/tarnwicke, which holds the demo board or,
// with `empty`, nothing at all.
Twice RunTwice(const std::string& script, bool empty) {
  TempDir dir;
  dir.Put("example.sh", script);
  dir.Put("juxocfg", "#!/bin/sh\nexec " + EmulatorForShell() + "\"$JUXOCFG\" \"$@\"\n");
  const std::string demo = std::string(JUXO_SOURCE_DIR) + "/examples/demo";
  const std::string inside =
      "mount -t tmpfs tmpfs /srv 2>/dev/null || { echo NO-SRV; exit 0; }; "
      "mkdir -p /srv/bbs/tarnwicke && " +
      (empty ? std::string() : "cp '" + demo + "'/* /srv/bbs/tarnwicke/ && ") +
      "chmod +x bin/juxocfg && export PATH=\"$PWD/bin:$PATH\" && "
      "for run in 1 2; do "
      "  (cd work && sh -e ../example.sh) >out 2>&1; echo \"run $run status $?\"; cat out; "
      "  stat -c '%n %i %z' /srv/bbs/tarnwicke/JUXO* > stamps$run; "
      "done; cmp -s stamps1 stamps2 && echo SAME-FILES";
  const std::string outer =
      "mkdir work bin && mv juxocfg bin/; "
      "if [ \"$(id -u)\" = 0 ] && unshare -m true 2>/dev/null; then flag=-m; "
      "elif unshare -Urm true 2>/dev/null; then flag=-Urm; "
      "else echo NO-NAMESPACE; exit 0; fi; "
      "[ -d /srv ] || { echo NO-SRV; exit 0; }; "
      "exec unshare $flag sh -c \"$0\"";
  const PipedRun run = RunPiped(dir.Path(), "", {"-c", outer, inside},
                                {"JUXOCFG=" + std::string(JUXOCFG_BINARY), "LANG=C.UTF-8",
                                 "PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                                60000, "/bin/sh");
  Twice twice;
  if (run.out.starts_with("NO-")) {
    twice.skipped = true;
    twice.why = run.out;
    return twice;
  }
  twice.log = run.out + run.err;
  twice.same = run.out.find("SAME-FILES") != std::string::npos;
  return twice;
}

TEST(DocumentExamplesE2E, EachSetupScriptRunsTwiceAndTheSecondRunWritesNothing) {
  const struct {
    const char* where;
    std::string script;
  } documents[] = {
      {"README.md", ShellBlock("README.md", "### Setting up a board from a script")},
      {"doc/manual.md", ShellBlock("doc/manual.md", "## Scripting")},
      {"the man page", ManPageExamples()},
  };
  for (const auto& document : documents) {
    for (const bool empty : {false, true}) {
      SCOPED_TRACE(std::string(document.where) + (empty ? ", in an empty directory" : ""));
      ASSERT_NE(document.script.find("juxocfg"), std::string::npos) << document.script;
      const Twice twice = RunTwice(document.script, empty);
      if (twice.skipped)
        GTEST_SKIP() << "no mount namespace with /srv can be had here: " << twice.why;
      EXPECT_NE(twice.log.find("run 1 status 0"), std::string::npos) << twice.log;
      EXPECT_NE(twice.log.find("run 2 status 0"), std::string::npos) << twice.log;
      EXPECT_TRUE(twice.same) << "the second run wrote a file of the board\n" << twice.log;
    }
  }
}

}  // namespace
}  // namespace juxo::test
