// Copies of the real program that create one node at the same moment:
// exactly one of them makes the file and says so with status 0; the others
// find the node made and end with status 1, and none writes onto the file
// that another made. Kept as a soak test of many rounds.
#include <gtest/gtest.h>

#include <string>

#include "support/emulator.h"
#include "support/node_files.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

// Fewer rounds where every copy runs under an emulator, which is slow to start.
int Rounds(int native) {
  return EmulatorForShell().empty() ? native : native / 5;
}

TEST(RacingCreatesE2E, OfFourCreatesOfOneNodeExactlyOneMakesIt) {
  TempDir dir;
  dir.Put("JUXO1.CFG", NodeFile(1, "First"));
  const int rounds = Rounds(60);
  // Each round: four --create 5 at once, each with a board name of its own;
  // the file must then hold the name of the one copy that said status 0.
  const std::string script =
      "j() { " + EmulatorForShell() +
      "\"$JUXOCFG\" \"$@\"; }\n"
      "bad=0; i=0\n"
      "while [ $i -lt " +
      std::to_string(rounds) +
      " ]; do\n"
      "  rm -f JUXO5.CFG\n"
      "  j --create 5 SystemName=A$i 2>/dev/null & a=$!\n"
      "  j --create 5 SystemName=B$i 2>/dev/null & b=$!\n"
      "  j --create 5 SystemName=C$i 2>/dev/null & c=$!\n"
      "  j --create 5 SystemName=D$i 2>/dev/null & d=$!\n"
      "  made=''; n=0\n"
      "  wait $a && { made=A; n=$((n+1)); }\n"
      "  wait $b && { made=B; n=$((n+1)); }\n"
      "  wait $c && { made=C; n=$((n+1)); }\n"
      "  wait $d && { made=D; n=$((n+1)); }\n"
      "  if [ $n -ne 1 ] || ! tr -d '\\r' < JUXO5.CFG | grep -qxF \"SystemName $made$i\"; then\n"
      "    bad=$((bad+1)); echo \"round $i: $n made it\" >&2\n"
      "  fi\n"
      "  i=$((i+1))\n"
      "done\n"
      "echo \"bad $bad\"\n";
  const PipedRun run =
      RunPiped(dir.Path(), "", {"-c", script},
               {"JUXOCFG=" + std::string(JUXOCFG_BINARY), "LANG=C", "PATH=/usr/bin:/bin"}, 120000,
               "/bin/sh");
  EXPECT_EQ(run.out, "bad 0\n") << run.err;
}

}  // namespace
}  // namespace juxo::test
