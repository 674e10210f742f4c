// Files that root creates in the board's own directory belong to the board:
// a node made from node 1 takes node 1's owner, group and bits, any other
// new file the directory's owner and group, before it has its name; and the
// board's user can then change them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/saves_for_test.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

constexpr uid_t kBoard = 65534;  // the board's user: nobody, who can be
constexpr gid_t kBoardGroup = 65534;

struct stat StatOf(const TempDir& dir, const std::string& name) {
  struct stat status {};
  EXPECT_EQ(lstat(dir.File(name).c_str(), &status), 0) << name;
  return status;
}

TEST(RootCreates, NewFilesBelongToTheBoardAndTheBoardCanChangeThem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary files" : "named temporary files");
    TempDir dir;
    dir.Put("JUXO1.CFG", "node one\r\n");
    ASSERT_EQ(chown(dir.Path().c_str(), kBoard, kBoardGroup), 0);
    ASSERT_EQ(chown(dir.File("JUXO1.CFG").c_str(), kBoard, kBoardGroup), 0);
    ASSERT_EQ(chmod(dir.File("JUXO1.CFG").c_str(), 0640), 0);
    PosixSystemCalls real(dir.Path());
    FaultySystemCalls calls(real);
    if (!unnamed) calls.NoUnnamedFiles();
    PosixFiles files(calls);
    FakeClock clock;

    // A node is made from node 1 as read.
    ASSERT_EQ(LoadTextFile(files, clock, "JUXO1.CFG", OpenMode::kReadAppendText).status,
              LoadStatus::kLoaded);
    EXPECT_EQ(
        SaveLinesForTest(files, clock, "JUXO2.CFG", {"node two"}, Making::kCreateOnly, "JUXO1.CFG"),
        SaveStatus::kSaved);
    const struct stat node = StatOf(dir, "JUXO2.CFG");
    EXPECT_EQ(node.st_uid, kBoard);
    EXPECT_EQ(node.st_gid, kBoardGroup);
    EXPECT_EQ(node.st_mode & 07777, 0640u);
    // No model: the directory's owner and group, the bits the umask leaves.
    const mode_t mask = umask(022);
    EXPECT_EQ(SaveLinesForTest(files, clock, "JUXO.KEY", {"", "", "5", "1"}, Making::kCreateOnly),
              SaveStatus::kSaved);
    umask(mask);
    const struct stat key = StatOf(dir, "JUXO.KEY");
    EXPECT_EQ(key.st_uid, kBoard);
    EXPECT_EQ(key.st_gid, kBoardGroup);
    EXPECT_EQ(key.st_mode & 07777, 0644u);
    // The owner came before the first byte: never was the file root's with
    // content in it.
    std::size_t first_chown = calls.Calls().size(), first_write = calls.Calls().size();
    for (std::size_t i = calls.Calls().size(); i-- > 0;) {
      if (calls.Calls()[i].op == FaultySystemCalls::Op::kFchown) first_chown = i;
      if (calls.Calls()[i].op == FaultySystemCalls::Op::kWrite) first_write = i;
    }
    EXPECT_LT(first_chown, first_write);

    // The board's own user changes both files.
    EXPECT_EQ(
        InChild([&]() -> std::string {
          if (std::string why = DropPrivileges(); !why.empty()) return why;
          PosixSystemCalls board_calls(dir.Path());
          PosixFiles board(board_calls);
          FakeClock board_clock;
          if (SaveLinesForTest(board, board_clock, "JUXO2.CFG", {"mine"}) != SaveStatus::kSaved) {
            return "the board cannot save its node";
          }
          if (SaveLinesForTest(board, board_clock, "JUXO.KEY", {"", "", "7", "1"}) !=
              SaveStatus::kSaved) {
            return "the board cannot save JUXO.KEY";
          }
          return "";
        }),
        "");
    EXPECT_EQ(dir.Get("JUXO2.CFG"), "mine\r\n");
  }
}

TEST(RootCreates, AFileThatCannotBeGivenAwayIsNotMade) {
  TempDir dir;
  dir.Put("JUXO1.CFG", "node one\r\n");
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    PosixSystemCalls real(dir.Path());
    FaultySystemCalls calls(real);
    calls.SetEffectiveUser(0);
    if (!unnamed) calls.NoUnnamedFiles();
    calls.Refuse(FaultySystemCalls::Op::kFchown, EPERM);
    PosixFiles files(calls);
    FakeClock clock;
    EXPECT_EQ(
        SaveLinesForTest(files, clock, "JUXO2.CFG", {"two"}, Making::kCreateOnly, "JUXO1.CFG"),
        SaveStatus::kCantWrite);
    EXPECT_EQ(SaveLinesForTest(files, clock, "JUXO.KEY", {"key"}, Making::kCreateOnly),
              SaveStatus::kCantWrite);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"JUXO1.CFG"}));
  }
}

// Another user swapping its own file in under node 1's name after the
// `swap_after`-th close of a descriptor of that name: before the load, or
// between the load and the making of the new node.
class SwappingModel : public FaultySystemCalls {
 public:
  SwappingModel(SystemCalls& real, const TempDir& dir, int swap_after)
      : FaultySystemCalls(real), dir_(dir), left_(swap_after) {}
  int Close(int descriptor) override {
    const int result = FaultySystemCalls::Close(descriptor);
    if (Calls().back().name == "JUXO1.CFG" && --left_ == 0) {
      std::rename(dir_.File("theirs").c_str(), dir_.File("JUXO1.CFG").c_str());
    }
    return result;
  }

 private:
  const TempDir& dir_;
  int left_;
};

// Root makes node 2 from node 1 in the board's directory, where node 1 is
// root's own file with a secret; the board's user swaps in a file of its
// own, readable by all, at each step in turn. Whichever file was read, the
// new node has that file's owner and bits: never root's content under the
// board's owner and bits, nor the board's content as root's.
TEST(RootCreates, ANodeTakesOwnerAndBitsFromTheFileItsContentCameFrom) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  for (int swap_after = 1; swap_after <= 4; ++swap_after) {
    SCOPED_TRACE(testing::Message() << "swapped after close " << swap_after);
    TempDir dir;
    ASSERT_EQ(chown(dir.Path().c_str(), kBoard, kBoardGroup), 0);
    dir.Put("JUXO1.CFG", "SystemName Root's secret\r\n");
    ASSERT_EQ(chmod(dir.File("JUXO1.CFG").c_str(), 0600), 0);
    dir.Put("theirs", "SystemName The board's\r\n");
    ASSERT_EQ(chown(dir.File("theirs").c_str(), kBoard, kBoardGroup), 0);
    ASSERT_EQ(chmod(dir.File("theirs").c_str(), 0644), 0);
    PosixSystemCalls real(dir.Path());
    SwappingModel calls(real, dir, swap_after);
    PosixFiles files(calls);
    FakeClock clock;
    const TextFileContent node1 =
        LoadTextFile(files, clock, "JUXO1.CFG", OpenMode::kReadAppendText);
    ASSERT_EQ(node1.status, LoadStatus::kLoaded);
    ASSERT_EQ(
        SaveLinesForTest(files, clock, "JUXO2.CFG", node1.lines, Making::kCreateOnly, "JUXO1.CFG"),
        SaveStatus::kSaved);
    const struct stat node = StatOf(dir, "JUXO2.CFG");
    if (dir.Get("JUXO2.CFG") == "SystemName Root's secret\r\n") {
      EXPECT_EQ(node.st_uid, 0u);
      EXPECT_EQ(node.st_mode & 07777, 0600u);
    } else {
      EXPECT_EQ(dir.Get("JUXO2.CFG"), "SystemName The board's\r\n");
      EXPECT_EQ(node.st_uid, kBoard);
      EXPECT_EQ(node.st_mode & 07777, 0644u);
    }
  }
}

// Set-id bits of node 1 are never copied to a node that root makes.
TEST(RootCreates, NoSetIdBitsAreCopied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TempDir dir;
  dir.Put("JUXO1.CFG", "node one\r\n");
  ASSERT_EQ(chown(dir.File("JUXO1.CFG").c_str(), kBoard, kBoardGroup), 0);
  ASSERT_EQ(chmod(dir.File("JUXO1.CFG").c_str(), 06755), 0);
  PosixSystemCalls calls(dir.Path());
  PosixFiles files(calls);
  FakeClock clock;
  ASSERT_EQ(LoadTextFile(files, clock, "JUXO1.CFG", OpenMode::kReadText).status,
            LoadStatus::kLoaded);
  ASSERT_EQ(
      SaveLinesForTest(files, clock, "JUXO2.CFG", {"node two"}, Making::kCreateOnly, "JUXO1.CFG"),
      SaveStatus::kSaved);
  EXPECT_EQ(StatOf(dir, "JUXO2.CFG").st_mode & 07777, 0755u);
  EXPECT_EQ(StatOf(dir, "JUXO2.CFG").st_uid, kBoard);
}

}  // namespace
}  // namespace juxo::test
