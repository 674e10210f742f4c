// The real program makes a whole board from nothing with a script, in an
// empty directory; --check passes it; its export, imported into another
// empty directory, gives the same files; and a second import, a --set of
// values that are there and a dry run write nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

PipedRun Shell(const TempDir& dir, const std::string& script) {
  const std::string line =
      "set -e\nj() { " + EmulatorForShell() + "\"$JUXOCFG\" \"$@\"; }\n" + script;
  return RunPiped(dir.Path(), "", {"-c", line},
                  {"JUXOCFG=" + std::string(JUXOCFG_BINARY), "LANG=C.UTF-8", "PATH=/usr/bin:/bin"},
                  30000, "/bin/sh");
}

// Each file's inode and change time: a file written again shows in both.
std::vector<std::string> Stamps(const TempDir& dir) {
  std::vector<std::string> stamps;
  for (const std::string& name : Names(dir)) {
    struct stat status {};
    EXPECT_EQ(stat(dir.File(name).c_str(), &status), 0);
    stamps.push_back(name + " " + std::to_string(status.st_ino) + " " +
                     std::to_string(status.st_ctim.tv_sec) + "." +
                     std::to_string(status.st_ctim.tv_nsec));
  }
  return stamps;
}

TEST(BoardScriptE2E, ABoardFromNothingGoesOutAndComesBackTheSame) {
  TempDir dir;
  const PipedRun made =
      Shell(dir,
            "j --create 1 'SystemName=The Lantern' 'BBSDir=C:\\BBS\\NODE%N\\DOOR.SYS' "
            "'DoorDir=C:\\DOORS\\TARNWICK'\n"
            "j --set global PlaysPerDay=5 Multinode=on\n"
            "j --create 2-4\n"
            "j --set 2-4 'BBSDir=C:\\BBS\\NODE%N\\DOOR.SYS' 'SystemName=Node %N'\n"
            "j --check\n"
            "j --export > board.txt\n");
  ASSERT_TRUE(made.status.Exited(0)) << made.out << made.err;
  EXPECT_EQ(made.out, "No problems found.\n");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG", "JUXO2.CFG", "JUXO3.CFG",
                                                  "JUXO4.CFG", "board.txt"}));
  EXPECT_NE(dir.Get("JUXO3.CFG").find("\r\nBBSDir C:\\BBS\\NODE3\\DOOR.SYS\r\n"),
            std::string::npos);

  TempDir other;
  other.Put("board.txt", dir.Get("board.txt"));
  const PipedRun imported = Shell(other, "j --import board.txt\n");
  ASSERT_TRUE(imported.status.Exited(0)) << imported.err;
  for (const std::string& name : Names(dir)) EXPECT_EQ(other.Get(name), dir.Get(name)) << name;

  // Again: nothing is written, by the import, by a --set of what is there,
  // or by a dry run, which says what it would change.
  const std::vector<std::string> before = Stamps(other);
  const PipedRun again = Shell(other,
                               "j --import board.txt\n"
                               "j --set 2 'SystemName=Node 2' PortIRQ=4\n"
                               "j --create --if-missing 1-4\n"
                               "j --set -n 3 InactivityTimeout=60\n");
  EXPECT_TRUE(again.status.Exited(0)) << again.err;
  EXPECT_EQ(again.out, "JUXO3.CFG line 6: InactivityTimeout 300 -> InactivityTimeout 60\n");
  EXPECT_EQ(Stamps(other), before);
}

}  // namespace
}  // namespace juxo::test
