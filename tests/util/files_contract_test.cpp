// The files contract held to the in-memory Files that the portable tests and
// the fuzzers run on: another node's hold and an unreadable file are its own,
// and so are the hooks into its updates, tested here.
#include "support/files_contract.h"

#include <optional>
#include <string>

#include "support/memory_files.h"

namespace juxo::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Memory, FilesContract, testing::Values(MemoryPlatform()),
                         [](const auto& test) { return std::string(test.param.name); });

Files::Update Append(const std::string& line) {
  return [line](const std::optional<std::string>& current) -> std::optional<std::string> {
    return current.value_or("") + line;
  };
}

// Inside an update another copy's update is held off, unless the files keep
// no locks; the game's write (a Put) is replaced by the update's result.
TEST(MemoryUpdates, AnotherUpdateMidwayIsHeldOffWhereLocksAreKept) {
  for (const bool locks : {true, false}) {
    SCOPED_TRACE(locks ? "locks kept" : "no locks");
    MemoryFiles files;
    files.KeepNoLocks(!locks);
    files.Put("JUXO1.CFG", "old\r\n");
    std::optional<SaveStatus> midway;
    files.DuringUpdate("JUXO1.CFG", [&] {
      midway = files.TryUpdate("JUXO1.CFG", 1000, Append("theirs\r\n"), "");
    });
    EXPECT_EQ(files.TryUpdate("JUXO1.CFG", 1000, Append("mine\r\n"), ""), SaveStatus::kSaved);
    EXPECT_EQ(midway, locks ? SaveStatus::kHeld : SaveStatus::kSaved);
    // Without locks the other copy's change is lost: this update read first.
    EXPECT_EQ(files.Get("JUXO1.CFG"), "old\r\nmine\r\n");
    EXPECT_EQ(files.FoundNoLocks(), !locks);
    EXPECT_EQ(files.Count(MemoryFiles::Call::kTryUpdate), 2);
    EXPECT_EQ(files.Count(MemoryFiles::Call::kTrySave), 0);
  }
}

TEST(MemoryUpdates, AFileMadeMidwayAndAGivenSaveStatusAreHonoured) {
  MemoryFiles files;
  files.DuringUpdate("JUXO2.CFG", [&] { files.Put("JUXO2.CFG", "made\r\n"); });
  EXPECT_EQ(files.TryUpdate("JUXO2.CFG", 1000, Append("mine\r\n"), ""), SaveStatus::kExists);
  EXPECT_EQ(files.Get("JUXO2.CFG"), "made\r\n");
  files.NextSaveGives(SaveStatus::kCantWrite);
  EXPECT_EQ(files.TryUpdate("JUXO2.CFG", 1000, Append("mine\r\n"), ""), SaveStatus::kCantWrite);
  EXPECT_EQ(files.Get("JUXO2.CFG"), "made\r\n");
  files.NextSaveGives(SaveStatus::kCantSync);  // written, its flush failed
  EXPECT_EQ(files.TryUpdate("JUXO2.CFG", 1000, Append("mine\r\n"), ""), SaveStatus::kCantSync);
  EXPECT_EQ(files.Get("JUXO2.CFG"), "made\r\nmine\r\n");
  bool after = false;
  files.After(MemoryFiles::Call::kTryUpdate, "JUXO2.CFG", [&] { after = true; });
  files.Refuse("JUXO2.CFG", MemoryFiles::Refusal::kWriting);
  EXPECT_EQ(files.TryUpdate("JUXO2.CFG", 1000, Append("x\r\n"), ""), SaveStatus::kCantOpen);
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace juxo::test
