// juxocfg --list and --check end to end: the real program with its output on
// a pipe and its standard input at an end or closed, in a game directory
// that must come out of it exactly as it went in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/emulator.h"
#include "support/node_files.h"
#include "support/other_node.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

// The demo's BBS name comes out with its é only under this locale; the --list run without it
// expects "?" there.
std::vector<std::string> Utf8Environment() {
  return {"TERM=xterm", "LANG=C.UTF-8"};
}

// Every name in the directory with its size, checksum and change times.
using Snapshot = std::map<std::string, std::tuple<std::uintmax_t, std::uint64_t, long, long>>;

// The cast keeps a byte above 127 from being sign-extended where char is signed, which would flip
// the upper bits of the hash and give another result than where char is unsigned. The product
// wraps modulo 2^64, as unsigned arithmetic does.
std::uint64_t Checksum(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// A file added, removed or renamed changes the keys; a rewrite with the same bytes still shows in
// the times. Reading the files for their checksums touches neither recorded time, so one snapshot
// does not disturb the next.
Snapshot Take(const TempDir& dir) {
  Snapshot snapshot;
  for (const std::string& name : Names(dir)) {
    // The word struct is needed: stat alone names the function called on the next line.
    struct stat status {};
    stat(dir.File(name).c_str(), &status);
    const bool file = S_ISREG(status.st_mode);
    snapshot[name] = {file ? static_cast<std::uintmax_t>(status.st_size) : 0,
                      file ? Checksum(dir.Get(name)) : 0, status.st_mtim.tv_nsec + status.st_mtime,
                      status.st_ctim.tv_nsec + status.st_ctime};
  }
  return snapshot;
}

// Needs a directory without these two names, since copy_file throws when its target exists.
void CopyDemo(const TempDir& dir) {
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    std::filesystem::copy_file(std::string(JUXO_SOURCE_DIR) + "/examples/demo/" + name,
                               dir.File(name));
  }
}

// The program with standard input closed altogether, through the shell.
PipedRun RunWithoutInput(const TempDir& dir, const std::string& option) {
  // The shell takes the first word after the script as $0, so the binary's path is never parsed as
  // shell text. Through exec the program replaces the shell, and the status is its own.
  return RunPiped(
      dir.Path(), "",
      {"-c", "exec " + EmulatorForShell() + "\"$0\" " + option + " <&-", JUXOCFG_BINARY},
      Utf8Environment(), 10000, "/bin/sh");
}

TEST(OverviewE2E, TheDemoDirectory) {
  TempDir dir;
  CopyDemo(dir);
  // Taken after the copying and compared after all three runs, so a write by any of them fails the
  // test.
  const Snapshot before = Take(dir);
  const PipedRun list = RunPiped(dir.Path(), "", {"--list"}, Utf8Environment());
  EXPECT_TRUE(list.status.Exited(0));
  EXPECT_EQ(list.err, "");
  EXPECT_EQ(list.out,
            "Global settings  JUXO.KEY\n"
            "  Plays per day     : 5\n"
            "  Multinode support : OFF\n"
            "\n"
            "Node 1  JUXO1.CFG\n"
            "  BBS Name          : The Lantern Caf\u00e9 BBS\n"
            "  Path to Drop File : C:\\BBS\\NODE1\\DOOR.SYS\n"
            "  Path to Tarnwicke : C:\\DOORS\\TARNWICK\n"
            "  Locked Port Speed : 38400\n"
            "  Fossil/Internal   : FOSSIL\n"
            "  Status Line Style : Standard\n"
            "  InactivityTimeout : 300\n");
  const PipedRun check = RunWithoutInput(dir, "--check");
  EXPECT_TRUE(check.status.Exited(0));
  EXPECT_EQ(check.out, "No problems found.\n");
  EXPECT_EQ(check.err, "");
  // Outside UTF-8 the CP437 byte of the é is an eight-bit control code.
  const PipedRun plain = RunPiped(dir.Path(), "", {"--list"});
  EXPECT_TRUE(plain.status.Exited(0));
  EXPECT_NE(plain.out.find("  BBS Name          : The Lantern Caf? BBS\n"), std::string::npos);
  EXPECT_EQ(Take(dir), before);
}

TEST(OverviewE2E, OnePlantedProblemOfEachKind) {
  TempDir dir;
  dir.Put("JUXO.KEY", "Board\r\nSERIAL\r\nfive\r\n0\r\n");
  auto node = [](int number, std::size_t line, const std::string& text) {
    std::vector<std::string> lines{NodeHeader(number)};
    for (const std::string& setting : NodeSettings("Board")) lines.push_back(setting);
    lines[line - 1] = text;
    return CrLfFile(lines);
  };
  // "SystemName " is 11 characters, and 60 more make the 71 that the report names.
  dir.Put("JUXO1.CFG", node(1, 2, "SystemName " + std::string(60, 'L')));
  // Needs a file system that tells case apart; elsewhere this would overwrite the file above
  // instead of adding a second spelling.
  dir.Put("juxo1.cfg", node(1, 2, "SystemName Other"));
  dir.Put("JUXO2.CFG", node(2, 3, "BBSDir C:\\BBS\\DOOR.SY"));
  dir.Put("JUXO3.CFG", node(3, 4, "DoorDir"));
  dir.Put("JUXO4.CFG", node(4, 5, "Personality Fancy"));
  dir.Put("JUXO5.CFG", node(5, 6, "InactivityTimeout soon"));
  dir.Put("JUXO6.CFG", node(6, 7, "LockedBPS 14400"));
  dir.Put("JUXO7.CFG", node(7, 8, "PortAddress 3F8H"));
  dir.Put("JUXO8.CFG", node(8, 9, "PortIRQ 16"));
  dir.Put("JUXO9.CFG", "; Tarnwicke's Node Info for Node 9\r\nSystemName Short\r\n");
  // One byte more than 1 MiB, which --check reports as a file that cannot be read.
  dir.Put("JUXO10.CFG", std::string(1048577, 'x'));
  dir.Put("JUXO11.CFG", node(11, 1, NodeHeader(2)));               // a note
  dir.Put("JUXO13.CFG", node(13, 2, "SystemName After The Gap"));  // a note
  dir.Put("JUXO14.CFG", node(14, 2, "SystemName Held"));
  // Lives to the end of the test, so the lock is held during both runs below.
  OtherNode other(dir.File("JUXO14.CFG"), &kWholeFileWriteLock, -1);
  ASSERT_TRUE(other.Holding());
  const Snapshot before = Take(dir);

  const auto start = std::chrono::steady_clock::now();
  const PipedRun check = RunWithoutInput(dir, "--check");
  const PipedRun list = RunPiped(dir.Path(), "", {"--list"}, Utf8Environment());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // no waiting
  EXPECT_TRUE(check.status.Exited(1));
  EXPECT_EQ(check.err, "");
  for (const char* named : {
           "problem: JUXO.KEY line 3 plays per day: ",
           "problem: JUXO.KEY line 4 multinode: ",
           "problem: JUXO1.CFG: the name stands here in 2 spellings (JUXO1.CFG, juxo1.cfg)",
           "problem: JUXO1.CFG line 2 SystemName: the line has 71 characters",
           "problem: JUXO2.CFG line 3 BBSDir: the drop file DOOR.SY is not one of the six names",
           "problem: JUXO3.CFG line 4 DoorDir: ",
           "problem: JUXO4.CFG line 5 Personality: ",
           "problem: JUXO5.CFG line 6 InactivityTimeout: ",
           "problem: JUXO6.CFG line 7 LockedBPS: ",
           "problem: JUXO7.CFG line 8 PortAddress: ",
           "problem: JUXO8.CFG line 9 PortIRQ: ",
           "problem: JUXO9.CFG line 3 BBSDir: the file ends after 2 lines",
           "problem: JUXO10.CFG: the file cannot be read",
           "note: JUXO11.CFG line 1 header: the header names node 2",
           "note: JUXO13.CFG: a gap in the node numbering: there is no file for node 12.",
           "note: JUXO14.CFG: another process (the game, perhaps) holds the file",
       }) {
    // The newline put before both strings ties each match to the start of a line, the first line
    // of the output included.
    EXPECT_NE(("\n" + check.out).find(std::string("\n") + named), std::string::npos)
        << named << " in\n"
        << check.out;
  }
  // Two problems for JUXO.KEY, two for node 1 and one each for nodes 2 to 10 make 13. The total
  // catches surplus findings, which the searches above would let pass.
  EXPECT_TRUE(check.out.ends_with("\n13 problems, 3 notes.\n")) << check.out;

  // Unlike --check, --list ends with 0 although one file is unreadable and another held.
  EXPECT_TRUE(list.status.Exited(0));
  // The blank line right after node 10's heading shows that no settings are listed for it. Node 14
  // still counts as after the gap, though only node 13 gets the note.
  for (const char* shown : {"\nNode 10  JUXO10.CFG  (unreadable)\n\n",
                            "\nNode 13  JUXO13.CFG  (after a gap)\n  BBS Name          : After",
                            "\nNode 14  JUXO14.CFG  (after a gap; held by another process)\n"}) {
    EXPECT_NE(list.out.find(shown), std::string::npos) << shown << " in\n" << list.out;
  }
  EXPECT_EQ(Take(dir), before);
}

TEST(OverviewE2E, AnUnreadableDirectoryGivesStatusTwo) {
  TempDir dir;
  CopyDemo(dir);
  // Search permission without read: the program can start here and reach files by name, but cannot
  // list them. The demo is copied first because nothing can be created afterwards without write
  // permission.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0111), 0);
  // Root reads any directory: as root the program runs as nobody, from a
  // copy in a directory of its own, since nobody may not reach the build
  // tree (a clone in a private home directory).
  const std::string as = getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  TempDir own;
  const std::string program = own.File("juxocfg");
  std::filesystem::copy_file(JUXOCFG_BINARY, program);
  // Opens the directory to other users, so that nobody can reach the copy.
  ASSERT_EQ(chmod(own.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const PipedRun run = RunPiped(
      dir.Path(), "", {"-c", "exec " + as + EmulatorForShell() + "\"$0\" --check", program},
      Utf8Environment(), 10000, "/bin/sh");
  // Stands before the skip, which leaves the test: an ordinary user could neither list nor empty
  // the directory at 0111.
  chmod(dir.Path().c_str(), 0700);
  // 127 is the shell's status for a command it cannot find.
  if (run.status.Exited(127)) GTEST_SKIP() << "no setpriv: " << run.err;
  // Status 2 sets a failed check apart from status 1, which means that problems were found.
  EXPECT_TRUE(run.status.Exited(2)) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("juxocfg: the current directory cannot be read")) << run.err;
}

}  // namespace
}  // namespace juxo::test
