// The files contract held to the in-memory Files that the portable tests and
// the fuzzers run on: another node's hold and an unreadable file are its own,
// and so are the hooks into its updates, tested here.
#include "support/files_contract.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/memory_files.h"
#include "support/saves_for_test.h"

namespace juxo::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Memory, FilesContract, testing::Values(MemoryPlatform()),
                         [](const auto& test) { return std::string(test.param.name); });

Files::Update Append(const std::string& line) {
  return [line](const std::optional<std::string>& current) -> std::optional<std::string> {
    return current.value_or("") + line;
  };
}

// Under an update's lock another copy's update is held off, unless the files
// keep no locks; then it goes through, and the second read hands its change
// to the update.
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
    EXPECT_EQ(files.Get("JUXO1.CFG"), locks ? "old\r\nmine\r\n" : "old\r\ntheirs\r\nmine\r\n");
    EXPECT_EQ(files.FoundNoLocks(), !locks);
    EXPECT_EQ(files.Count(MemoryFiles::Call::kTryUpdate), 2);
    EXPECT_EQ(files.Calls().size(), 2u);  // the two updates, and no other save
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

// A run that changes nothing opens nothing for writing: the update is handed
// the file first, and only a result makes it open the file for writing, meet
// a hold against writers, and read it again for a second call whose result
// alone is written.
TEST(MemoryUpdates, OnlyAnUpdateThatGivesBytesOpensTheFileForWriting) {
  MemoryFiles files;
  files.Put("JUXO1.CFG", "old\r\n");
  files.Hold("JUXO1.CFG", MemoryFiles::Against::kWriters);
  files.Refuse("JUXO1.CFG", MemoryFiles::Refusal::kWriting);
  int calls = 0;
  auto nothing = [&](const std::optional<std::string>&) -> std::optional<std::string> {
    ++calls;
    return std::nullopt;
  };
  EXPECT_EQ(files.TryUpdate("JUXO1.CFG", 1000, nothing, ""), SaveStatus::kSaved);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(files.WriteOpens(), 0);
  EXPECT_EQ(files.LastFault(), FileFault::kNone);
  EXPECT_EQ(files.TryUpdate("JUXO1.CFG", 1000, Append("x\r\n"), ""), SaveStatus::kCantOpen);
  EXPECT_EQ(files.LastFault(), FileFault::kPermission);
  files.Allow("JUXO1.CFG");
  EXPECT_EQ(files.TryUpdate("JUXO1.CFG", 1000, Append("x\r\n"), ""), SaveStatus::kHeld);
  EXPECT_EQ(files.LastFault(), FileFault::kHeld);
  EXPECT_EQ(files.WriteOpens(), 0);
  files.Hold("JUXO1.CFG", MemoryFiles::Against::kWriters, 0);

  // The game writes between the two calls: the second is handed its change,
  // and only the second's result is written.
  std::vector<std::optional<std::string>> seen;
  files.DuringUpdate("JUXO1.CFG", [&] { files.Put("JUXO1.CFG", "the game's\r\n"); });
  auto tagged = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
    seen.push_back(current);
    return *current + "call " + std::to_string(seen.size()) + "\r\n";
  };
  EXPECT_EQ(files.TryUpdate("JUXO1.CFG", 1000, tagged, ""), SaveStatus::kSaved);
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"old\r\n", "the game's\r\n"}));
  EXPECT_EQ(files.Get("JUXO1.CFG"), "the game's\r\ncall 2\r\n");
  EXPECT_EQ(files.WriteOpens(), 1);
  EXPECT_EQ(files.Writes(), 1);
}

TEST(MemoryFaults, EachCallNamesTheFaultATestChose) {
  MemoryFiles files;
  files.Put("JUXO1.CFG", "old\r\n");
  files.Put("JUXO2.CFG", "old\r\n");
  files.PutUnreadable("JUXO.KEY");
  files.Refuse("JUXO1.CFG", MemoryFiles::Refusal::kWriting, FileFault::kReadOnlyFileSystem);
  files.Refuse("JUXO3.CFG");  // not there: its making is refused
  std::string bytes;
  const struct {
    const char* title;
    std::function<int()> call;  // an Outcome or a SaveStatus, as int
    int expected;
    FileFault fault;
  } cases[] = {
      {"read of a read-only file",
       [&] { return int(files.TryRead("JUXO1.CFG", OpenMode::kReadText, 100, bytes)); },
       int(Outcome::kOpened), FileFault::kNone},
      {"write open of it", [&] { return int(files.TryOpen("JUXO1.CFG", OpenMode::kWriteText)); },
       int(Outcome::kRefused), FileFault::kReadOnlyFileSystem},
      {"save of it", [&] { return int(SaveForTest(files, "JUXO1.CFG", "x")); },
       int(SaveStatus::kCantOpen), FileFault::kReadOnlyFileSystem},
      {"probe of its save", [&] { return int(files.ProbeSave("juxo1.cfg")); },
       int(Outcome::kRefused), FileFault::kReadOnlyFileSystem},
      {"probe of its writers", [&] { return int(files.ProbeWriters("JUXO1.CFG")); },
       int(Outcome::kOpened), FileFault::kNone},
      {"too large", [&] { return int(files.TryRead("JUXO2.CFG", OpenMode::kReadText, 2, bytes)); },
       int(Outcome::kRefused), FileFault::kTooLarge},
      {"update too large", [&] { return int(files.TryUpdate("JUXO2.CFG", 2, Append("x"), "")); },
       int(SaveStatus::kCantOpen), FileFault::kTooLarge},
      {"unreadable", [&] { return int(files.TryOpen("JUXO.KEY", OpenMode::kReadText)); },
       int(Outcome::kRefused), FileFault::kNotRegularFile},
      {"probe of an unreadable save", [&] { return int(files.ProbeSave("JUXO.KEY")); },
       int(Outcome::kRefused), FileFault::kNotRegularFile},
      {"a refused new file", [&] { return int(files.ProbeSave("JUXO3.CFG")); },
       int(Outcome::kRefused), FileFault::kPermission},
      {"its save", [&] { return int(CreateForTest(files, "JUXO3.CFG", "x")); },
       int(SaveStatus::kCantOpen), FileFault::kPermission},
      {"copy made of it", [&] { return int(CreateForTest(files, "JUXO3.CFG", "x", "JUXO2.CFG")); },
       int(SaveStatus::kCantOpen), FileFault::kPermission},
      {"a new file's probe", [&] { return int(files.ProbeSave("JUXO4.CFG")); },
       int(Outcome::kMissing), FileFault::kNone},
      {"a writable file's probe", [&] { return int(files.ProbeSave("JUXO2.CFG")); },
       int(Outcome::kOpened), FileFault::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    files.Put("JUXO2.CFG", "old\r\n");
    EXPECT_EQ(c.call(), c.expected);
    EXPECT_EQ(files.LastFault(), c.fault);
  }
  EXPECT_EQ(files.Count(MemoryFiles::Call::kProbeSave), 5);
  EXPECT_EQ(files.Writes(), 0);
  EXPECT_EQ(files.WriteOpens(), 0);
  EXPECT_EQ(Names(files), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG", "JUXO2.CFG"}));
}

TEST(MemoryFaults, AGivenSaveStatusNamesItsFault) {
  const struct {
    SaveStatus status;
    std::optional<FileFault> given;
    FileFault fault;
  } cases[] = {
      {SaveStatus::kCantWrite, std::nullopt, FileFault::kNoSpace},
      {SaveStatus::kCantSync, std::nullopt, FileFault::kNoSpace},
      {SaveStatus::kCantOpen, std::nullopt, FileFault::kPermission},
      {SaveStatus::kCantWrite, FileFault::kQuota, FileFault::kQuota},
      {SaveStatus::kCantOpen, FileFault::kInputOutput, FileFault::kInputOutput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(static_cast<int>(c.status)));
    MemoryFiles files;
    files.Put("JUXO1.CFG", "old\r\n");
    files.NextSaveGives(c.status, c.given);
    EXPECT_EQ(files.TryUpdate("JUXO1.CFG", 100, Append("x"), ""), c.status);
    EXPECT_EQ(files.LastFault(), c.fault);
    // Given once: the next save is saved, and names nothing.
    EXPECT_EQ(SaveForTest(files, "JUXO1.CFG", "y"), SaveStatus::kSaved);
    EXPECT_EQ(files.LastFault(), FileFault::kNone);
  }
}

TEST(MemoryFaults, AHoldIsNamedAndTheProbeOfASaveCountsAnAttempt) {
  MemoryFiles files;
  files.Put("JUXO1.CFG", "old\r\n");
  files.Hold("JUXO1.CFG", MemoryFiles::Against::kReaders, 2);
  EXPECT_EQ(files.ProbeSave("JUXO1.CFG"), Outcome::kHeld);
  EXPECT_EQ(files.LastFault(), FileFault::kHeld);
  std::string bytes;
  EXPECT_EQ(files.TryRead("JUXO1.CFG", OpenMode::kReadText, 100, bytes), Outcome::kHeld);
  EXPECT_EQ(files.LastFault(), FileFault::kHeld);
  EXPECT_EQ(files.ProbeSave("JUXO1.CFG"), Outcome::kOpened);
  EXPECT_EQ(files.LastFault(), FileFault::kNone);
  EXPECT_EQ(files.Get("JUXO1.CFG"), "old\r\n");
}

// Another copy's replace moves the file aside for a moment: each call that
// looks the name up then finds it missing, for as many calls as hidden;
// the test's own look (Has, Get, Names) still finds it standing.
TEST(MemoryLapses, AHiddenNameIsMissingForTheCallsThatLookItUp) {
  MemoryFiles files;
  EXPECT_FALSE(files.NameCanLapse());
  files.LetNamesLapse();
  EXPECT_TRUE(files.NameCanLapse());
  files.Put("juxo1.cfg", "old\r\n");
  files.HideOnce("JUXO1.CFG", 6);
  std::string bytes;
  std::vector<std::string> listed;
  EXPECT_EQ(files.TryOpen("JUXO1.CFG", OpenMode::kReadText), Outcome::kMissing);
  EXPECT_EQ(files.TryRead("JUXO1.CFG", OpenMode::kReadText, 100, bytes), Outcome::kMissing);
  EXPECT_EQ(files.ProbeWriters("JUXO1.CFG"), Outcome::kMissing);
  EXPECT_EQ(files.ProbeSave("JUXO1.CFG"), Outcome::kMissing);
  EXPECT_TRUE(files.EachName([&](std::string_view name) { listed.emplace_back(name); }));
  EXPECT_TRUE(listed.empty());
  std::vector<std::optional<std::string>> seen;
  auto look = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
    seen.push_back(current);
    return std::nullopt;
  };
  EXPECT_EQ(files.TryUpdate("JUXO1.CFG", 100, look, ""), SaveStatus::kSaved);
  EXPECT_EQ(seen, std::vector<std::optional<std::string>>{std::nullopt});
  // The seventh call finds it again.
  EXPECT_EQ(files.TryRead("JUXO1.CFG", OpenMode::kReadText, 100, bytes), Outcome::kOpened);
  EXPECT_EQ(bytes, "old\r\n");
  files.HideOnce("JUXO1.CFG");
  EXPECT_TRUE(files.Has("juxo1.cfg"));
  EXPECT_EQ(files.Get("juxo1.cfg"), "old\r\n");
  EXPECT_EQ(Names(files), std::vector<std::string>{"juxo1.cfg"});
  EXPECT_EQ(files.TryOpen("JUXO1.CFG", OpenMode::kReadText), Outcome::kMissing);
  files.HideOnce("JUXO1.CFG", 3);
  files.HideOnce("JUXO1.CFG", 0);
  EXPECT_EQ(files.TryOpen("JUXO1.CFG", OpenMode::kReadText), Outcome::kOpened);
}

}  // namespace
}  // namespace juxo::test
