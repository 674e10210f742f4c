// Other nodes holding a file, end to end: the real juxocfg on a terminal while
// a child process of the test holds JUXO.KEY or JUXO1.CFG under each kind of
// lock that DOS emulators take. A lock that stands in the way of the open is
// waited for and the file is then used; one that does not, or a file that is
// merely held open, is used at once.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/main_menu_screen.h"
#include "support/node_files.h"
#include "support/other_node.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

constexpr const char* kMainPrompt = "Enter Selection or (Q) to Quit to DOS";
constexpr const char* kNodePrompt = "Enter selection to change or (Q) to Quit.";
constexpr const char* kScreenPrompt = "Enter Selection or (Q) to Quit to Node Setup Menu";
const std::string kKey = "a\r\nb\r\n7\r\n1\r\n";
const std::string kNode = NodeFile(1, "First Board");

// How long the other node holds a lock that the program has to wait for.
constexpr int kHoldMs = 300;
// A wait for a screen that must come without the 20-second wait.
constexpr int kPromptMs = 5000;

// One use of a file by the program.
struct Use {
  const char* title;
  const char* file;  // the file the other node holds
  bool writes;       // opened for writing: any lock stands in the way
  std::vector<std::pair<std::string, std::string>> before;  // keys and the screen they lead to
  std::string keys;    // typed while the file is held; none: held from the start
  std::string screen;  // what shows once the file has been used
  std::string quit;    // the keys that end the program from there
  std::string key_after, node_after;
};

const Use kUses[] = {
    {"JUXO.KEY read at the start",
     "JUXO.KEY",
     false,
     {},
     "",
     MainMenuScreen(7, true),
     "q",
     kKey,
     kNode},
    {"JUXO.KEY saved by M",
     "JUXO.KEY",
     true,
     {},
     "m",
     MainMenuScreen(7, false),
     "q",
     "a\r\nb\r\n7\r\n0\r\n",
     kNode},
    // Counted with "rb", then loaded with "a+t", a writer's mode.
    {"JUXO1.CFG counted and loaded by S",
     "JUXO1.CFG",
     true,
     {},
     "s",
     "\n  (2) BBS Name          : First Board\n",
     "qq",
     kKey,
     kNode},
    {"JUXO1.CFG saved by the port speed screen",
     "JUXO1.CFG",
     true,
     {{"s", kNodePrompt}, {"5", kScreenPrompt}},
     "f",
     "\n  (5) Locked Port Speed : 9600\n",
     "qq",
     kKey,
     NodeFile(1, "First Board", "LockedBPS 9600")},
};

// Runs `use` while another node holds its file under `lock` (none: held open
// only), and checks that the program waited exactly when the lock stands in
// the way of its open, and what the files hold afterwards.
void CheckUse(const Use& use, const LockKind* lock) {
  SCOPED_TRACE(testing::Message() << use.title << " while another node holds it "
                                  << (lock != nullptr ? lock->title : "open without a lock"));
  TempDir dir;
  dir.Put("JUXO.KEY", kKey);
  dir.Put("JUXO1.CFG", kNode);
  const std::string held_bytes = dir.Get(use.file);
  const bool waits = lock != nullptr && (use.writes || lock->type == F_WRLCK);
  // A hold that must not be waited for lasts longer than the program's limit.
  const int hold_ms = waits ? kHoldMs : -1;

  std::optional<OtherNode> node;
  std::optional<PtySession> session;
  if (use.keys.empty()) {
    node.emplace(dir.File(use.file), lock, hold_ms);
    ASSERT_TRUE(node->Holding());
    session.emplace(dir.Path());
  } else {
    session.emplace(dir.Path());
    ASSERT_TRUE(session->WaitFor(kMainPrompt)) << Escaped(session->Output());
    for (const auto& [keys, screen] : use.before) {
      std::size_t mark = session->Size();
      session->Send(keys);
      ASSERT_TRUE(session->WaitFor(Crlf(screen), 10000, mark)) << Escaped(session->Output());
    }
    node.emplace(dir.File(use.file), lock, hold_ms);
    ASSERT_TRUE(node->Holding());
  }
  std::size_t mark = session->Size();
  session->Send(use.keys);
  ASSERT_TRUE(session->WaitFor(Crlf(use.screen), waits ? 10000 : kPromptMs, mark))
      << Escaped(session->Output().substr(mark));
  // The screen came only once the other node was letting go: it had said so
  // before it did.
  EXPECT_EQ(node->Released(), waits);
  if (waits) {
    EXPECT_EQ(node->BytesAtRelease(), held_bytes) << "written while the lock stood";
  }
  session->Send(use.quit);
  EXPECT_TRUE(session->WaitExit().Exited(0));
  EXPECT_EQ(dir.Get("JUXO.KEY"), use.key_after);
  EXPECT_EQ(dir.Get("JUXO1.CFG"), use.node_after);
}

// One test per use, so that they run side by side.
class HeldFile : public testing::TestWithParam<std::size_t> {};

TEST_P(HeldFile, IsWaitedForWhileALockStandsInTheWayThenUsed) {
  for (const LockKind& lock : kLockKinds) CheckUse(kUses[GetParam()], &lock);
}

TEST_P(HeldFile, IsUsedAtOnceWhenOnlyHeldOpen) {
  CheckUse(kUses[GetParam()], nullptr);
}

INSTANTIATE_TEST_SUITE_P(OtherNodesEndToEnd, HeldFile, testing::Range<std::size_t>(0, 4));

// The one test that waits out the real 20-second limit (about 23 seconds in
// all), since only a run of the program itself shows that its own clock keeps
// the limit: the other node holds JUXO.KEY for longer than that. The tests in
// the process wait it out on a fake clock.
TEST(SlowRealWait, SaveOfAFileLockedPastTheLimitIsGivenUpAfterTwentySeconds) {
  TempDir dir;
  dir.Put("JUXO.KEY", kKey);
  PtySession session(dir.Path());
  ASSERT_TRUE(session.WaitFor(kMainPrompt));
  OtherNode node(dir.File("JUXO.KEY"), &kWholeFileWriteLock, 23'000);
  ASSERT_TRUE(node.Holding());

  std::size_t mark = session.Size();
  const auto start = std::chrono::steady_clock::now();
  session.Send("m");
  ASSERT_TRUE(session.WaitFor("Can't open JUXO.KEY", 25'000, mark))
      << Escaped(session.Output().substr(mark));
  const auto waited = std::chrono::steady_clock::now() - start;
  RecordProperty(
      "waited_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
  EXPECT_GT(waited, std::chrono::seconds(20));
  EXPECT_FALSE(node.Released()) << "the program waited for the other node instead";
  // The change stands in memory only.
  ASSERT_TRUE(session.WaitFor(Crlf(MainMenuScreen(7, false)), 10000, mark));
  EXPECT_EQ(dir.Get("JUXO.KEY"), kKey);
  // Once the other node lets go, nothing is written either.
  EXPECT_EQ(node.BytesAtRelease(), kKey);
  session.Send("q");
  EXPECT_TRUE(session.WaitExit().Exited(0));
  EXPECT_EQ(dir.Get("JUXO.KEY"), kKey);
}

}  // namespace
}  // namespace juxo::test
