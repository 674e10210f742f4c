// Copies of the real program that change one file at the same moment: each
// change that a copy reports as done is in the file afterwards, for a node
// file, a hard-linked one and JUXO.KEY, for --set against --set and for the
// menus against --set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

PipedRun Shell(const TempDir& dir, const std::string& script) {
  // has LINE FILE: the file holds the line, CR LF and all.
  const std::string line = "j() { " + EmulatorForShell() +
                           "\"$JUXOCFG\" \"$@\"; }\n"
                           "has() { tr -d '\\r' < \"$2\" | grep -qxF \"$1\"; }\n" +
                           script;
  return RunPiped(dir.Path(), "", {"-c", line},
                  {"JUXOCFG=" + std::string(JUXOCFG_BINARY), "LANG=C", "PATH=/usr/bin:/bin"},
                  120000, "/bin/sh");
}

// Rounds of three --set runs at once on `file`, each of one keyword; a
// change that reported status 0 and is not in the file afterwards is lost.
// Prints "lost N of M".
std::string ThreeAtOnce(const std::string& target, const std::string& file, int rounds) {
  return "lost=0; done=0; i=0\n"
         "while [ $i -lt " +
         std::to_string(rounds) +
         " ]; do\n"
         "  irq=$((i % 16)); t=$((i % 1000))\n"
         "  j --set " +
         target +
         " SystemName=Board$i & a=$!\n"
         "  j --set " +
         target +
         " PortIRQ=$irq & b=$!\n"
         "  j --set " +
         target +
         " InactivityTimeout=$t & c=$!\n"
         "  wait $a && { done=$((done+1)); has \"SystemName Board$i\" " +
         file +
         " || lost=$((lost+1)); }\n"
         "  wait $b && { done=$((done+1)); has \"PortIRQ $irq\" " +
         file +
         " || lost=$((lost+1)); }\n"
         "  wait $c && { done=$((done+1)); has \"InactivityTimeout $t\" " +
         file +
         " || lost=$((lost+1)); }\n"
         "  i=$((i+1))\n"
         "done\n"
         "echo \"lost $lost of $done\"\n";
}

TEST(LostUpdatesE2E, ThreeSetsAtOnceOnANodeFileLoseNoChange) {
  TempDir dir;
  dir.Put("JUXO1.CFG", NodeFile(1, "Start"));
  const int rounds = Rounds(150);
  const PipedRun run = Shell(dir, ThreeAtOnce("1", "JUXO1.CFG", rounds));
  EXPECT_EQ(run.out, "lost 0 of " + std::to_string(3 * rounds) + "\n") << run.err;
}

TEST(LostUpdatesE2E, ThreeSetsAtOnceOnAHardLinkedNodeFileLoseNoChange) {
  TempDir dir;
  dir.Put("JUXO1.CFG", NodeFile(1, "Start"));
  const int rounds = Rounds(100);
  const PipedRun run =
      Shell(dir, "ln JUXO1.CFG other-name\n" + ThreeAtOnce("1", "other-name", rounds));
  EXPECT_EQ(run.out, "lost 0 of " + std::to_string(3 * rounds) + "\n") << run.err;
}

// Rounds of two --set runs at once on JUXO.KEY, one keyword each, read
// back through `file`.
std::string TwoOnTheKey(const std::string& file, int rounds) {
  return "lost=0; done=0; i=0\n"
         "while [ $i -lt " +
         std::to_string(rounds) +
         " ]; do\n"
         "  p=$((i % 100 + 1)); if [ $((i % 2)) = 0 ]; then m=on; v=1; else m=off; v=0; fi\n"
         "  j --set global PlaysPerDay=$p & a=$!\n"
         "  j --set global Multinode=$m & b=$!\n"
         "  wait $a && { done=$((done+1)); [ \"$(sed -n 3p " +
         file +
         ")\" = \"$p$(printf '\\r')\" ] || lost=$((lost+1)); }\n"
         "  wait $b && { done=$((done+1)); [ \"$(sed -n 4p " +
         file +
         ")\" = \"$v$(printf '\\r')\" ] || lost=$((lost+1)); }\n"
         "  i=$((i+1))\n"
         "done\n"
         "echo \"lost $lost of $done\"\n";
}

TEST(LostUpdatesE2E, TwoSetsAtOnceOnJuxoKeyPlainAndHardLinkedLoseNoChange) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "hard-linked" : "plain");
    TempDir dir;
    dir.Put("JUXO.KEY", "Board\r\nSERIAL\r\n5\r\n0\r\n");
    const int rounds = Rounds(150);
    const PipedRun run =
        Shell(dir, linked ? "ln JUXO.KEY other-name\n" + TwoOnTheKey("other-name", rounds)
                          : TwoOnTheKey("JUXO.KEY", rounds));
    EXPECT_EQ(run.out, "lost 0 of " + std::to_string(2 * rounds) + "\n") << run.err;
  }
}

// The menus hold node 1 on screen while a --set changes another line of
// it; the menus' save of their own line keeps the --set's change.
TEST(LostUpdatesE2E, TheMenusSaveKeepsASetMadeWhileTheyShowedTheNode) {
  TempDir dir;
  dir.Put("JUXO.KEY", "Board\r\nSERIAL\r\n5\r\n0\r\n");
  dir.Put("JUXO1.CFG", NodeFile(1, "Start"));
  PtySession menus(dir.Path());
  ASSERT_TRUE(menus.WaitFor("Enter Selection or (Q) to Quit to DOS"));
  menus.Send("s");
  ASSERT_TRUE(menus.WaitFor("Enter selection to change or (Q) to Quit."));
  const int rounds = Rounds(40);
  int lost = 0;
  for (int i = 0; i < rounds; ++i) {
    const std::size_t mark = menus.Size();
    menus.Send("2");
    ASSERT_TRUE(menus.WaitFor("Enter System Name: ", 10000, mark));
    const std::string irq = std::to_string(i % 16);
    const PipedRun set = RunPiped(dir.Path(), "", {"--set", "1", "PortIRQ=" + irq});
    ASSERT_TRUE(set.status.Exited(0)) << set.err;
    const std::size_t typed = menus.Size();
    menus.Send("Name" + std::to_string(i) + "\r");
    ASSERT_TRUE(menus.WaitFor("Enter selection to change or (Q) to Quit.", 10000, typed));
    const std::string file = dir.Get("JUXO1.CFG");
    if (file.find("\r\nPortIRQ " + irq + "\r\n") == std::string::npos) ++lost;
    EXPECT_NE(file.find("\r\nSystemName Name" + std::to_string(i) + "\r\n"), std::string::npos);
  }
  EXPECT_EQ(lost, 0) << "of " << rounds;
  menus.Send("qq");
  EXPECT_TRUE(menus.WaitExit().Exited(0));
}

// Two copies of the menus on node 1, each setting its own line in turn:
// neither save takes back the other's.
TEST(LostUpdatesE2E, TwoMenusOnOneNodeKeepEachOthersChanges) {
  TempDir dir;
  dir.Put("JUXO.KEY", "Board\r\nSERIAL\r\n5\r\n1\r\n");
  dir.Put("JUXO1.CFG", NodeFile(1, "Start"));
  PtySession first(dir.Path());
  PtySession second(dir.Path());
  for (PtySession* menus : {&first, &second}) {
    ASSERT_TRUE(menus->WaitFor("Enter Selection or (Q) to Quit to DOS"));
    menus->Send("s");
    ASSERT_TRUE(menus->WaitFor("Enter selection to change or (Q) to Quit."));
  }
  const int rounds = Rounds(30);
  int lost = 0;
  for (int i = 0; i < rounds; ++i) {
    // Both open their screens on the node as it stands, then each saves.
    const std::size_t a = first.Size();
    const std::size_t b = second.Size();
    first.Send("2");
    second.Send("8");
    ASSERT_TRUE(first.WaitFor("Enter System Name: ", 10000, a));
    ASSERT_TRUE(second.WaitFor("Inactivity Timeout in seconds: ", 10000, b));
    const std::string name = "Name" + std::to_string(i);
    const std::string timeout = std::to_string(i % 1000);
    const std::size_t a2 = first.Size();
    const std::size_t b2 = second.Size();
    first.Send(name + "\r");
    second.Send(timeout + "\r");
    ASSERT_TRUE(first.WaitFor("Enter selection to change or (Q) to Quit.", 10000, a2));
    ASSERT_TRUE(second.WaitFor("Enter selection to change or (Q) to Quit.", 10000, b2));
    const std::string file = dir.Get("JUXO1.CFG");
    if (file.find("\r\nSystemName " + name + "\r\n") == std::string::npos) ++lost;
    if (file.find("\r\nInactivityTimeout " + timeout + "\r\n") == std::string::npos) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of " << 2 * rounds;
  for (PtySession* menus : {&first, &second}) {
    menus->Send("qq");
    EXPECT_TRUE(menus->WaitExit().Exited(0));
  }
}

}  // namespace
}  // namespace juxo::test
