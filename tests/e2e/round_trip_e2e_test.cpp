// The real program's --get and --set in a pipe, in the C locale that cron
// and env -i give and in UTF-8: a node's setting lines go over byte for
// byte, bytes 128 to 255 included; a terminal is shown only the safe
// display; and standard input that is empty, unreadable or closed stores
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/node_files.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

// A FOSSIL node with a name of bytes that UTF-8 and the 8-bit controls make
// hard: 0x82 (é), 0x9B (the C1 control sequence introducer, ¢ in CP437) and
// 0xFF.
std::vector<std::string> HardNode() {
  return {NodeHeader(1),
          "SystemName The Lantern Caf\x82 \x9b\xff BBS",
          "BBSDir C:\\BBS\\\\DOOR.SYS",
          "DoorDir C:\\DOORS\\TARNWICK",
          "Personality Wildcat",
          "InactivityTimeout 007",
          ";LockedBPS Not Locked",
          ";PortAddress 2E8",
          ";PortIRQ 3",
          ";NoFossil",
          "Reserved10",
          "Reserved11",
          "Reserved12",
          "Reserved13",
          "Reserved14",
          "Reserved15",
          "Reserved16"};
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::vector<std::string> Environment(const std::string& lang, const std::string& term) {
  return {"JUXOCFG=" + std::string(JUXOCFG_BINARY), "LANG=" + lang, "TERM=" + term,
          "PATH=/usr/bin:/bin"};
}

PipedRun Shell(const TempDir& dir, const std::string& script, const std::string& lang,
               const std::string& term = "xterm") {
  const std::string line = "j() { " + EmulatorForShell() + "\"$JUXOCFG\" \"$@\"; }\n" + script;
  return RunPiped(dir.Path(), "", {"-c", line}, Environment(lang, term), 20000, "/bin/sh");
}

TEST(RoundTripE2E, GetIntoSetCopiesTheSettingLinesByteForByteInEveryLocale) {
  for (const std::string lang : {"C", "C.UTF-8"}) {
    for (const std::string term : {"xterm", "dumb"}) {
      SCOPED_TRACE(lang + " " + term);
      TempDir dir;
      dir.Put("JUXO1.CFG", CrLfFile(HardNode()));
      dir.Put("JUXO2.CFG", NodeFile(2, "Second"));
      const PipedRun run = Shell(dir, "j --get 1 | j --set 2 -", lang, term);
      EXPECT_TRUE(run.status.Exited(0)) << run.err;
      EXPECT_EQ(run.err, "");
      const std::vector<std::string> first = Lines(dir.Get("JUXO1.CFG"));
      const std::vector<std::string> second = Lines(dir.Get("JUXO2.CFG"));
      ASSERT_EQ(second.size(), 17u);
      for (std::size_t line = 1; line <= 9; ++line) {
        EXPECT_EQ(Escaped(second[line]), Escaped(first[line])) << "line " << line;
      }
      EXPECT_EQ(second[10], "Reserved10");  // node 2's own lines after the settings
    }
  }
}

TEST(RoundTripE2E, OutsideUtf8EachByteIsItsCp437ByteOnEveryTerminal) {
  for (const std::string term : {"xterm", "dumb", "ansi-bbs"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    dir.Put("JUXO1.CFG", NodeFile(1, "Old"));
    const PipedRun run =
        Shell(dir, "j --set 1 \"$(printf 'SystemName=Caf\\202 \\233')\" && j --get 1 SystemName",
              "C", term);
    EXPECT_TRUE(run.status.Exited(0)) << run.err;
    EXPECT_EQ(Escaped(run.out), Escaped("SystemName=Caf\x82 \x9b\n"));
    EXPECT_EQ(Lines(dir.Get("JUXO1.CFG"))[1], "SystemName Caf\x82 \x9b");
  }
  // In UTF-8 the same bytes are no text, and are refused.
  TempDir dir;
  dir.Put("JUXO1.CFG", NodeFile(1, "Old"));
  const std::string before = dir.Get("JUXO1.CFG");
  const PipedRun run = Shell(dir, "j --set 1 \"$(printf 'SystemName=Caf\\202')\"", "C.UTF-8");
  EXPECT_TRUE(run.status.Exited(1));
  EXPECT_EQ(dir.Get("JUXO1.CFG"), before);
}

TEST(RoundTripE2E, ATerminalGetsTheSafeDisplayBehindAHash) {
  TempDir dir;
  dir.Put("JUXO1.CFG", CrLfFile(HardNode()));
  PtySession session(dir.Path(), {"--get", "1", "SystemName", "Personality"});
  const ExitStatus end = session.WaitExit();
  EXPECT_TRUE(end.Exited(0));
  const std::string& out = session.Output();
  EXPECT_EQ(out.find('\x9b'), std::string::npos) << "no raw C1 byte reaches the terminal";
  EXPECT_NE(out.find("#SystemName=The Lantern Caf? ?\xff BBS"), std::string::npos) << Escaped(out);
  EXPECT_NE(out.find("this terminal shows some of its bytes as ?"), std::string::npos);
  EXPECT_NE(out.find("\r\nPersonality=Wildcat\r\n"), std::string::npos) << Escaped(out);
}

TEST(RoundTripE2E, StandardInputThatIsEmptyUnreadableOrClosedStoresNothing) {
  struct Case {
    std::string redirect;
    int status;
  } cases[] = {
      {"</dev/null", 0},
      {"<comments", 0},
      {"</", 2},
      {"<&-", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirect);
    TempDir dir;
    const std::string node = NodeFile(7, "Kept") + "Line18\r\n";
    dir.Put("JUXO3.CFG", node);
    dir.Put("comments", "# nothing\n\n#SystemName=x\n");
    struct stat before {};
    ASSERT_EQ(stat(dir.File("JUXO3.CFG").c_str(), &before), 0);
    const PipedRun run = Shell(dir, "j --set 3 - " + c.redirect, "C");
    EXPECT_TRUE(run.status.Exited(c.status)) << run.err;
    struct stat after {};
    ASSERT_EQ(stat(dir.File("JUXO3.CFG").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was written";
    EXPECT_EQ(dir.Get("JUXO3.CFG"), node);
  }
}

}  // namespace
}  // namespace juxo::test
