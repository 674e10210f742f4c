// The real program driven by a script: a board of four nodes set up with
// --create and --set alone, -C, and words the command line refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

// Runs the real program with pipes in place of a terminal and checks its exit status, both output
// streams and the files left behind. One test lets a shell script build up the board and compares
// the complete listing, while the other passes faulty words and expects an unchanged directory.
// Both begin with PutDemo, which copies the demo's two files into the test's directory. The copy
// throws if a file of that name is already there, so it can be done once per directory.
void PutDemo(const TempDir& dir) {
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    std::filesystem::copy_file(std::string(JUXO_SOURCE_DIR) + "/examples/demo/" + name,
                               dir.File(name));
  }
}

TEST(ScriptedSetupE2E, FourNodesFromAShellScript) {
  TempDir dir;
  PutDemo(dir);
  const std::string game = dir.File("game");
  std::filesystem::create_directory(game);
  // Once moved, the files can be found only through -C game, since the script runs in the
  // directory above.
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    std::filesystem::rename(dir.File(name), game + "/" + name);
  }
  // With set -e a failing step ends the script, though in a pipe only the last command counts and
  // the one under `if` is meant to fail. Quoting "$@" in j keeps a word with blanks whole.
  // Backslashes are halved twice, by C++ and by the shell's double quotes, so node 3 gets
  // C:\BBS\NODE3\DOOR.SYS.
  const std::string script =
      "set -e\n"
      "j() { " +
      EmulatorForShell() +
      "\"$JUXOCFG\" -C game \"$@\"; }\n"
      "j --set global PlaysPerDay=8 Multinode=on\n"
      "j --set 1 NoFossil=internal PortAddress=3F8 PortIRQ=4 LockedBPS=57600\n"
      "for n in 2 3 4; do\n"
      "  j --create $n\n"
      "  j --set $n \"BBSDir=C:\\\\BBS\\\\NODE$n\\\\DOOR.SYS\" \"SystemName=Node $n of the "
      "Lantern\"\n"
      "done\n"
      "j --set 4 Personality=wildcat 'LockedBPS=Not Locked' NoFossil=FOSSIL\n"
      "j --get 3 | j --set 2 -\n"
      "if j --set 3 PortIRQ=16 2>err; then exit 9; fi\n"
      "j --list\n";
  const PipedRun run =
      RunPiped(dir.Path(), "", {"-c", script},
               {"JUXOCFG=" + std::string(JUXOCFG_BINARY), "LANG=C.UTF-8", "PATH=/usr/bin:/bin"},
               20000, "/bin/sh");
  EXPECT_TRUE(run.status.Exited(0)) << run.err;
  // The one expected complaint goes to a file through 2>err, so anything here comes from a step
  // that should have been silent.
  EXPECT_EQ(run.err, "");
  // The shell opens err and stays in the outer directory, as -C moves only the program. The file
  // therefore lies beside game, not in it.
  EXPECT_EQ(dir.Get("err"),
            "juxocfg: JUXO3.CFG PortIRQ=16: Your Number is out of range. No change was made to "
            "the IRQ number.\n");
  const std::string node = "  Path to Tarnwicke : C:\\DOORS\\TARNWICK\n";
  // Node 2 carries node 3's name and drop file because --get 3 was piped into --set 2. Node 3 has
  // speed 57600 although the script sets that on node 1 alone, so a created node takes over
  // settings that exist already. Its IRQ is still 4 after the refused 16.
  EXPECT_EQ(run.out,
            "Global settings  JUXO.KEY\n"
            "  Plays per day     : 8\n"
            "  Multinode support : ON\n"
            "\n"
            "Node 1  JUXO1.CFG\n"
            "  BBS Name          : The Lantern Café BBS\n"
            "  Path to Drop File : C:\\BBS\\NODE1\\DOOR.SYS\n" +
                node +
                "  Locked Port Speed : 57600\n"
                "  Fossil/Internal   : INTERNAL: 3F8,4\n"
                "  Status Line Style : Standard\n"
                "  InactivityTimeout : 300\n"
                "\n"
                "Node 2  JUXO2.CFG\n"
                "  BBS Name          : Node 3 of the Lantern\n"
                "  Path to Drop File : C:\\BBS\\NODE3\\DOOR.SYS\n" +
                node +
                "  Locked Port Speed : 57600\n"
                "  Fossil/Internal   : INTERNAL: 3F8,4\n"
                "  Status Line Style : Standard\n"
                "  InactivityTimeout : 300\n"
                "\n"
                "Node 3  JUXO3.CFG\n"
                "  BBS Name          : Node 3 of the Lantern\n"
                "  Path to Drop File : C:\\BBS\\NODE3\\DOOR.SYS\n" +
                node +
                "  Locked Port Speed : 57600\n"
                "  Fossil/Internal   : INTERNAL: 3F8,4\n"
                "  Status Line Style : Standard\n"
                "  InactivityTimeout : 300\n"
                "\n"
                "Node 4  JUXO4.CFG\n"
                "  BBS Name          : Node 4 of the Lantern\n"
                "  Path to Drop File : C:\\BBS\\NODE4\\DOOR.SYS\n" +
                node +
                "  Locked Port Speed : Not Locked\n"
                "  Fossil/Internal   : FOSSIL\n"
                "  Status Line Style : Wildcat\n"
                "  InactivityTimeout : 300\n");
  // The header line is 34 characters and its line end 2, which makes 36. It must name node 4 even
  // though other settings were carried over.
  EXPECT_EQ(dir.Get("game/JUXO4.CFG").substr(0, 36), "; Tarnwicke's Node Info for Node 4\r\n");
}

// Words a script might mistype end the run at once: status 2, a line naming
// the word, nothing read or written, and no menu.
TEST(ScriptedSetupE2E, RefusedWordsTouchNothing) {
  TempDir dir;
  PutDemo(dir);
  const std::string key = dir.Get("JUXO.KEY");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--lst"}, "juxocfg: unknown option '--lst'; see 'juxocfg --help'\n"},
      {{"--Help"}, "juxocfg: unknown option '--Help'; see 'juxocfg --help'\n"},
      {{"/?"}, "juxocfg: unexpected word '/?'; see 'juxocfg --help'\n"},
      {{"-C", "nowhere", "--list"},
       "juxocfg: cannot enter the directory 'nowhere': No such file or directory\n"},
      {{"--set", "1", "SystemName"},
       "juxocfg: 'SystemName' is no KEYWORD=VALUE pair; see 'juxocfg --help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The m on standard input is bait: a run that went on to the menus would take it and change
    // JUXO.KEY.
    const PipedRun run = RunPiped(dir.Path(), "m", c.args);
    EXPECT_TRUE(run.status.Exited(2));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(dir.Get("JUXO.KEY"), key) << "the menus ran and took the M";
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG"}));
  }
  // -C with the menus.
  TempDir other;
  const PipedRun menus = RunPiped(other.Path(), "mq", {"-C", dir.Path()});
  EXPECT_TRUE(menus.status.Exited(0));
  // The same m does change the file once the menus run, which shows that the check above can fail.
  // The change lands in the directory named by -C, and the one the program was started in stays
  // empty.
  EXPECT_NE(dir.Get("JUXO.KEY"), key);
  EXPECT_TRUE(Names(other).empty());
}

}  // namespace
}  // namespace juxo::test
