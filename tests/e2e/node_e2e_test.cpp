// The node setup menu end to end: the real program on a pseudo-terminal, in a
// game directory of its own, checked by the bytes of the node files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/node_files.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

constexpr const char* kMainPrompt = "Enter Selection or (Q) to Quit to DOS";
constexpr const char* kNodePrompt = "Enter selection to change or (Q) to Quit.";
constexpr const char* kScreenPrompt = "Enter Selection or (Q) to Quit to Node Setup Menu";

// Drives one session key by key, each time waiting for the screen it leads to.
class Driver {
 public:
  explicit Driver(const TempDir& dir) : session_(dir.Path()) {}

  // Sends `keys` and waits until `text` appears in what follows.
  ::testing::AssertionResult Press(const std::string& keys, const std::string& text,
                                   int timeout_ms = 10000) {
    std::size_t mark = session_.Size();
    session_.Send(keys);
    if (session_.WaitFor(Crlf(text), timeout_ms, mark)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "after " << Escaped(keys) << " no " << Escaped(text)
                                         << " in " << Escaped(session_.Output().substr(mark));
  }

  ::testing::AssertionResult Start() {
    if (session_.WaitFor(kMainPrompt)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no main menu: " << Escaped(session_.Output());
  }

  // Q from the node setup menu, Q from the main menu, exit status 0.
  void QuitAll() {
    EXPECT_TRUE(Press("Q", kMainPrompt));
    session_.Send("Q");
    EXPECT_TRUE(session_.WaitExit().Exited(0));
  }

  const std::string& Output() const { return session_.Output(); }

 private:
  PtySession session_;
};

std::string NodeNumberShown(int node) {
  return "\n  (1) Node Number       : " + std::to_string(node) + "\n";
}

TEST(NodeSetupE2E, LockedSpeedOfNodeTwo) {
  TempDir dir;
  std::string first = NodeFile(1, "First Board");
  dir.Put("JUXO1.CFG", first);
  dir.Put("JUXO2.CFG", NodeFile(2, "Second Board"));
  Driver run(dir);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.Press("S", NodeNumberShown(1) + "  (2) BBS Name          : First Board\n"));
  ASSERT_TRUE(run.Press("]", NodeNumberShown(2) + "  (2) BBS Name          : Second Board\n"));
  ASSERT_TRUE(run.Press("5", kScreenPrompt));
  ASSERT_TRUE(run.Press("F", "\n  (5) Locked Port Speed : 9600\n"));
  run.QuitAll();
  EXPECT_EQ(dir.Get("JUXO2.CFG"), NodeFile(2, "Second Board", "LockedBPS 9600"));
  EXPECT_EQ(dir.Get("JUXO1.CFG"), first);
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"JUXO1.CFG", "JUXO2.CFG"}));
}

TEST(NodeSetupE2E, ForwardFromTheLastNodeCreatesTheNextFromNodeOne) {
  TempDir dir;
  dir.Put("JUXO1.CFG", NodeFile(1, "First Board"));
  dir.Put("JUXO2.CFG", NodeFile(2, "Second Board"));
  Driver run(dir);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.Press("S", kNodePrompt));
  ASSERT_TRUE(run.Press("]", NodeNumberShown(2)));
  ASSERT_TRUE(run.Press("]", NodeNumberShown(3) + "  (2) BBS Name          : First Board\n"));
  run.QuitAll();
  EXPECT_EQ(dir.Get("JUXO3.CFG"), NodeFile(3, "First Board"));
  EXPECT_EQ(run.Output().find("Creating"), std::string::npos);
}

TEST(NodeSetupE2E, BackwardFromNodeOneWrapsToTheLast) {
  TempDir dir;
  dir.Put("JUXO1.CFG", NodeFile(1, "First Board"));
  dir.Put("JUXO2.CFG", NodeFile(2, "Second Board"));
  dir.Put("JUXO3.CFG", NodeFile(3, "Third Board"));
  Driver run(dir);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.Press("S", kNodePrompt));
  ASSERT_TRUE(run.Press("[", NodeNumberShown(3) + "  (2) BBS Name          : Third Board\n"));
  ASSERT_TRUE(run.Press("[", NodeNumberShown(2)));
  run.QuitAll();
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"JUXO1.CFG", "JUXO2.CFG", "JUXO3.CFG"}));
}

TEST(NodeSetupE2E, TypedNumberKeepsItsText) {
  TempDir dir;
  dir.Put("JUXO1.CFG", NodeFile(1, "First Board"));
  Driver run(dir);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.Press("S", kNodePrompt));
  ASSERT_TRUE(run.Press("1", "Enter Node Number: "));
  // The creation message stands for 8 seconds before the menu comes back.
  ASSERT_TRUE(run.Press("007\r", NodeNumberShown(7), 20000));
  EXPECT_NE(run.Output().find(Crlf("\n\nCreating JUXO007.CFG by coping JUXO1.CFG\n\n")),
            std::string::npos);
  run.QuitAll();
  EXPECT_EQ(dir.Get("JUXO007.CFG"), NodeFile(7, "First Board"));
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"JUXO1.CFG", "JUXO007.CFG"}));
}

TEST(NodeSetupE2E, ALowerCaseNodeFileIsEditedUnderItsOwnName) {
  TempDir dir;
  dir.Put("juxo1.cfg", NodeFile(1, "First Board"));
  Driver run(dir);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.Press("S", "  (2) BBS Name          : First Board\n"));
  ASSERT_TRUE(run.Press("2", "Enter System Name: "));
  ASSERT_TRUE(run.Press("New Name\r", "  (2) BBS Name          : New Name\n"));
  run.QuitAll();
  EXPECT_EQ(dir.Get("juxo1.cfg"), NodeFile(1, "New Name"));
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{"juxo1.cfg"});
}

// Under a file size limit a save that would pass it is refused as a full
// disk is: the program is not killed, the terminal is given back, and the
// file keeps its old content.
TEST(NodeSetupE2E, AFileSizeLimitIsReportedAndLeavesTheTerminalUsable) {
  TempDir dir;
  std::vector<std::string> lines{NodeHeader(1)};
  for (const std::string& line : NodeSettings("B")) lines.push_back(line);
  lines[10] += " " + std::string(4090 - CrLfFile(lines).size() - 1, 'r');
  const std::string old = CrLfFile(lines);
  ASSERT_EQ(old.size(), 4090u);
  dir.Put("JUXO1.CFG", old);
  // The program inherits the limit; this process lifts it again at once.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limit{4100, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::optional<PtySession> session;
  session.emplace(dir.Path());
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_TRUE(session->WaitFor(kMainPrompt));
  session->Send("s");
  ASSERT_TRUE(session->WaitFor(kNodePrompt));
  session->Send("2");
  ASSERT_TRUE(session->WaitFor("Enter System Name: "));
  std::size_t mark = session->Size();
  session->Send(std::string(40, 'n') + "\r");
  EXPECT_TRUE(session->WaitFor("Can't write JUXO1.CFG", 10000, mark));
  EXPECT_TRUE(session->WaitFor(kNodePrompt, 10000, mark));
  session->Send("qq");
  const ExitStatus end = session->WaitExit();
  EXPECT_TRUE(end.Exited(0)) << "code " << end.code << " signal " << end.signal;
  EXPECT_TRUE(SameSettings(session->Settings(), session->InitialSettings()));
  EXPECT_EQ(dir.Get("JUXO1.CFG"), old);
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{"JUXO1.CFG"});
}

}  // namespace
}  // namespace juxo::test
