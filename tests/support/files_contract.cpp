// The files contract's tests (see files_contract.h).
#include "support/files_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/saves_for_test.h"

namespace juxo::test {
namespace {

// An update that records what it was handed and gives `result`.
struct Recorder {
  std::optional<std::string> result;
  std::vector<std::optional<std::string>> seen;
  Files::Update update() {
    return [this](const std::optional<std::string>& current) {
      seen.push_back(current);
      return result;
    };
  }
};

constexpr std::size_t kLimit = 1 << 20;

Files::Update Append(const std::string& line) {
  return [line](const std::optional<std::string>& current) -> std::optional<std::string> {
    return current.value_or("") + line;
  };
}

// What an update that gave bytes was handed, with nothing changing the file
// meanwhile: the file once, or twice where the platform reads it first and
// again under its lock.
void ExpectUpdateSaw(const std::vector<std::optional<std::string>>& seen,
                     const std::optional<std::string>& content) {
  EXPECT_TRUE(seen.size() == 1 || seen.size() == 2) << seen.size() << " calls";
  for (const std::optional<std::string>& each : seen) EXPECT_EQ(each, content);
}

}  // namespace

TEST_P(FilesContract, AMissingFileIsMissingAndNoAttemptCreatesIt) {
  for (OpenMode mode : {OpenMode::kReadText, OpenMode::kWriteText, OpenMode::kReadAppendText,
                        OpenMode::kReadBinary}) {
    // The modes that write are tried as well; a file created by one of them would turn the next
    // attempt's kMissing into something else and show up in the final listing.
    EXPECT_EQ(files->TryOpen("JUXO2.CFG", mode), Outcome::kMissing);
    std::string bytes;
    EXPECT_EQ(files->TryRead("JUXO2.CFG", mode, 100, bytes), Outcome::kMissing);
  }
  EXPECT_TRUE(Names().empty());
}

TEST_P(FilesContract, ASaveReplacesTheWholeFile) {
  dir->Put("JUXO.KEY", "a much longer old content\r\n0\r\n");
  EXPECT_EQ(SaveForTest(*files, "JUXO.KEY", "new\r\n"), SaveStatus::kSaved);
  EXPECT_EQ(Read("JUXO.KEY", Outcome::kOpened), "new\r\n");
  EXPECT_EQ(dir->Get("JUXO.KEY"), "new\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"JUXO.KEY"});  // nothing left beside it
}

TEST_P(FilesContract, AHeldFileIsReportedAsHeldAndLeftAlone) {
  dir->Put("JUXO1.CFG", "old\r\n");
  std::shared_ptr<void> holder = dir->Hold("JUXO1.CFG");
  ASSERT_NE(holder, nullptr) << "the platform's holder could not hold the file";
  std::string bytes;
  EXPECT_EQ(files->TryRead("JUXO1.CFG", OpenMode::kReadText, 100, bytes), Outcome::kHeld);
  EXPECT_EQ(files->TryOpen("JUXO1.CFG", OpenMode::kWriteText), Outcome::kHeld);
  EXPECT_EQ(SaveForTest(*files, "JUXO1.CFG", "new\r\n"), SaveStatus::kHeld);
  holder.reset();
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "old\r\n");
  EXPECT_EQ(SaveForTest(*files, "JUXO1.CFG", "new\r\n"), SaveStatus::kSaved);
}

TEST_P(FilesContract, AnUnreadableFileIsNeverOverwritten) {
  dir->MakeUnreadable("JUXO.KEY");
  Read("JUXO.KEY", Outcome::kRefused);
  EXPECT_EQ(files->TryOpen("JUXO.KEY", OpenMode::kReadBinary), Outcome::kRefused);
  for (const auto save : {SaveForTest, CreateForTest}) {
    const SaveStatus status = save(*files, "JUXO.KEY", "new\r\n", "");
    EXPECT_TRUE(status == SaveStatus::kCantOpen || status == SaveStatus::kExists);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"JUXO.KEY"});
}

TEST_P(FilesContract, ACreatedFileNeverReplacesOneThatExists) {
  dir->Put("JUXO2.CFG", "the game's own\r\n");
  EXPECT_EQ(CreateForTest(*files, "JUXO2.CFG", "copy\r\n"), SaveStatus::kExists);
  EXPECT_EQ(dir->Get("JUXO2.CFG"), "the game's own\r\n");
  EXPECT_EQ(CreateForTest(*files, "JUXO3.CFG", "copy\r\n"), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("JUXO3.CFG"), "copy\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"JUXO2.CFG", "JUXO3.CFG"}));
}

TEST_P(FilesContract, NamesMatchWithoutRegardToCase) {
  dir->Put("juxo1.cfg", "lower\r\n");
  EXPECT_EQ(Read("JUXO1.CFG", Outcome::kOpened), "lower\r\n");
  EXPECT_EQ(files->TryOpen("Juxo1.Cfg", OpenMode::kReadBinary), Outcome::kOpened);
  EXPECT_EQ(CreateForTest(*files, "JUXO1.CFG", "saved\r\n"), SaveStatus::kExists);
  EXPECT_EQ(SaveForTest(*files, "JUXO1.CFG", "saved\r\n"), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("juxo1.cfg"), "saved\r\n");  // its own spelling kept
  EXPECT_EQ(Names(), std::vector<std::string>{"juxo1.cfg"});
}

TEST_P(FilesContract, AProbeForWritersTellsAHoldAgainstThemAndChangesNothing) {
  EXPECT_EQ(files->ProbeWriters("JUXO1.CFG"), Outcome::kMissing);
  dir->Put("JUXO1.CFG", "old\r\n");
  EXPECT_EQ(files->ProbeWriters("juxo1.cfg"), Outcome::kOpened);
  {
    std::shared_ptr<void> holder = dir->Hold("JUXO1.CFG");
    ASSERT_NE(holder, nullptr) << "the platform's holder could not hold the file";
    EXPECT_EQ(files->ProbeWriters("JUXO1.CFG"), Outcome::kHeld);
  }
  EXPECT_EQ(files->ProbeWriters("JUXO1.CFG"), Outcome::kOpened);
  // Held against writers only, where the platform can hold it so: readers
  // go ahead, writers and the probe find it held.
  if (std::shared_ptr<void> holder = dir->Hold("JUXO1.CFG", HeldAgainst::kWriters)) {
    EXPECT_EQ(files->ProbeWriters("JUXO1.CFG"), Outcome::kHeld);
    EXPECT_EQ(Read("JUXO1.CFG", Outcome::kOpened), "old\r\n");
    EXPECT_EQ(files->TryOpen("JUXO1.CFG", OpenMode::kWriteText), Outcome::kHeld);
    EXPECT_EQ(SaveForTest(*files, "JUXO1.CFG", "new\r\n"), SaveStatus::kHeld);
  }
  dir->MakeUnreadable("JUXO.KEY");
  EXPECT_EQ(files->ProbeWriters("JUXO.KEY"), Outcome::kRefused);
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "old\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG"}));
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
}

// A probe of a save tells what the save would meet, and writes, creates
// and keeps open nothing: the save after it goes through.
TEST_P(FilesContract, AProbeOfASaveTellsWhatTheSaveWouldMeetAndChangesNothing) {
  EXPECT_EQ(files->ProbeSave("JUXO2.CFG"), Outcome::kMissing);
  EXPECT_EQ(files->LastFault(), FileFault::kNone);
  EXPECT_TRUE(Names().empty());
  dir->Put("juxo1.cfg", "old\r\n");
  const std::uint64_t before = dir->Identity("juxo1.cfg");
  EXPECT_EQ(files->ProbeSave("JUXO1.CFG"), Outcome::kOpened);
  EXPECT_EQ(files->LastFault(), FileFault::kNone);
  {
    std::shared_ptr<void> holder = dir->Hold("juxo1.cfg");
    ASSERT_NE(holder, nullptr) << "the platform's holder could not hold the file";
    EXPECT_EQ(files->ProbeSave("JUXO1.CFG"), Outcome::kHeld);
  }
  if (std::shared_ptr<void> holder = dir->Hold("juxo1.cfg", HeldAgainst::kWriters)) {
    EXPECT_EQ(files->ProbeSave("JUXO1.CFG"), Outcome::kHeld);
  }
  dir->MakeUnreadable("JUXO.KEY");
  EXPECT_EQ(files->ProbeSave("JUXO.KEY"), Outcome::kRefused);
  EXPECT_EQ(dir->Get("juxo1.cfg"), "old\r\n");
  EXPECT_EQ(dir->Identity("juxo1.cfg"), before);
  EXPECT_EQ(Names(), (std::vector<std::string>{"JUXO.KEY", "juxo1.cfg"}));
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
  EXPECT_EQ(files->ProbeSave("JUXO1.CFG"), Outcome::kOpened);
  EXPECT_EQ(SaveForTest(*files, "JUXO1.CFG", "new\r\n"), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("juxo1.cfg"), "new\r\n");
}

// Each call names what it met, anew: a fault of an earlier call never
// lingers. A platform that names no faults gives kNone throughout, as the
// seam allows; one that names the hold is held to the rest.
TEST_P(FilesContract, TheLastFaultNamesWhatTheLastCallMet) {
  dir->Put("JUXO1.CFG", "old\r\n");
  std::string bytes;
  {
    std::shared_ptr<void> holder = dir->Hold("JUXO1.CFG");
    ASSERT_NE(holder, nullptr) << "the platform's holder could not hold the file";
    EXPECT_EQ(files->TryRead("JUXO1.CFG", OpenMode::kReadText, kLimit, bytes), Outcome::kHeld);
    if (files->LastFault() == FileFault::kNone) GTEST_SKIP() << "the platform names no faults";
    EXPECT_EQ(files->LastFault(), FileFault::kHeld);
    EXPECT_EQ(files->TryOpen("JUXO1.CFG", OpenMode::kWriteText), Outcome::kHeld);
    EXPECT_EQ(files->LastFault(), FileFault::kHeld);
    EXPECT_EQ(SaveForTest(*files, "JUXO1.CFG", "new\r\n"), SaveStatus::kHeld);
    EXPECT_EQ(files->LastFault(), FileFault::kHeld);
    EXPECT_EQ(files->TryUpdate("JUXO1.CFG", kLimit, Append("new\r\n"), ""), SaveStatus::kHeld);
    EXPECT_EQ(files->LastFault(), FileFault::kHeld);
    EXPECT_EQ(files->ProbeSave("JUXO1.CFG"), Outcome::kHeld);
    EXPECT_EQ(files->LastFault(), FileFault::kHeld);
  }
  EXPECT_EQ(files->TryRead("JUXO1.CFG", OpenMode::kReadText, kLimit, bytes), Outcome::kOpened);
  EXPECT_EQ(files->LastFault(), FileFault::kNone);
  dir->MakeUnreadable("JUXO.KEY");
  const struct {
    const char* title;
    std::function<bool()> refused;
    FileFault fault;
  } cases[] = {
      {"a read of a directory",
       [&] {
         return files->TryRead("JUXO.KEY", OpenMode::kReadText, kLimit, bytes) == Outcome::kRefused;
       },
       FileFault::kNotRegularFile},
      {"a probe of its save", [&] { return files->ProbeSave("JUXO.KEY") == Outcome::kRefused; },
       FileFault::kNotRegularFile},
      {"an update of it",
       [&] {
         return files->TryUpdate("JUXO.KEY", kLimit, Append("x\r\n"), "") == SaveStatus::kCantOpen;
       },
       FileFault::kNotRegularFile},
      {"a read of a file too large",
       [&] {
         return files->TryRead("JUXO1.CFG", OpenMode::kReadText, 3, bytes) == Outcome::kRefused;
       },
       FileFault::kTooLarge},
      {"an update of it",
       [&] {
         return files->TryUpdate("JUXO1.CFG", 3, Append("x\r\n"), "") == SaveStatus::kCantOpen;
       },
       FileFault::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_TRUE(c.refused());
    EXPECT_EQ(files->LastFault(), c.fault);
    // Cleared by the next call that succeeds.
    EXPECT_EQ(SaveForTest(*files, "JUXO2.CFG", "saved\r\n"), SaveStatus::kSaved);
    EXPECT_EQ(files->LastFault(), FileFault::kNone);
  }
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "old\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG", "JUXO2.CFG"}));
}

TEST_P(FilesContract, ACopyIsCreatedOnlyWhereNoFileStands) {
  dir->Put("JUXO1.CFG", "model\r\n");
  dir->Put("juxo3.cfg", "its own\r\n");
  EXPECT_EQ(CreateForTest(*files, "JUXO2.CFG", "copy\r\n", "JUXO1.CFG"), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("JUXO2.CFG"), "copy\r\n");
  EXPECT_EQ(CreateForTest(*files, "JUXO2.CFG", "again\r\n", "JUXO1.CFG"), SaveStatus::kExists);
  EXPECT_EQ(CreateForTest(*files, "JUXO3.CFG", "copy\r\n", "juxo1.cfg"), SaveStatus::kExists);
  // Without its model the copy is made as any new file.
  EXPECT_EQ(CreateForTest(*files, "JUXO4.CFG", "alone\r\n", "JUXO9.CFG"), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "model\r\n");
  EXPECT_EQ(dir->Get("JUXO2.CFG"), "copy\r\n");
  EXPECT_EQ(dir->Get("juxo3.cfg"), "its own\r\n");
  EXPECT_EQ(dir->Get("JUXO4.CFG"), "alone\r\n");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"JUXO1.CFG", "JUXO2.CFG", "JUXO4.CFG", "juxo3.cfg"}));
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
}

// Which odd names a platform takes is its own; a name it takes must work as
// a file's name: saved, read back and listed in exactly that spelling.
TEST_P(FilesContract, EveryNameThatIsAllowedWorksAsAFilesName) {
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG", "JUXO65535.CFG", "juxo2.cfg"}) {
    EXPECT_TRUE(files->AllowsName(name)) << name;
  }
  for (const std::string& name :
       {std::string(), std::string("."), std::string(".."), std::string("A/B"),
        std::string("JUXO1.CFG/"), std::string("A\0B", 3)}) {
    EXPECT_FALSE(files->AllowsName(name)) << testing::PrintToString(name);
  }
  const std::string odd[] = {"a b.cfg", "x.y.z", "-n",  " lead",  "trail ",
                             "trail.",  "a\\b",  "a:b", "CON",    "nul.txt",
                             "~x.new",  ".hid",  "A*B", "q?.cfg", "\x82.CFG",
                             "\t.cfg",  "a\"b",  "a|b", "<a>",    std::string(100, 'L')};
  std::vector<std::string> expected;
  for (const std::string& name : odd) {
    if (!files->AllowsName(name)) continue;
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_EQ(CreateForTest(*files, name, name + "\r\n"), SaveStatus::kSaved);
    EXPECT_EQ(Read(name, Outcome::kOpened), name + "\r\n");
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
}

TEST_P(FilesContract, WhatACutShortSaveLeavesIsKnownForItsFileAndNothingElseIs) {
  for (const char* name : {"JUXO1.CFG", "JUXO.KEY", "", ".", "..", "JUXO1.CFG.BAK", ".JUXO1.CFG",
                           "~JUXO1.CFG", "JUXO1.CFG~"}) {
    EXPECT_EQ(files->LeftoverOf(name), std::nullopt) << name;
  }
  dir->Put("JUXO1.CFG", "old\r\n");
  const std::string left = dir->CutShortSave("JUXO1.CFG", "new\r\n");
  if (left.empty()) GTEST_SKIP() << "the platform cannot cut a save short";
  EXPECT_EQ(files->LeftoverOf(left), "JUXO1.CFG") << left;
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "old\r\n");
  std::vector<std::string> expected{"JUXO1.CFG", left};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
  // The next save of the file goes ahead beside it.
  EXPECT_EQ(SaveForTest(*files, "JUXO1.CFG", "newer\r\n"), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "newer\r\n");
}

TEST_P(FilesContract, AnUpdateOfAMissingFileCreatesItOnlyWhenItGivesBytes) {
  Recorder nothing{std::nullopt, {}};
  EXPECT_EQ(files->TryUpdate("JUXO2.CFG", kLimit, nothing.update(), ""), SaveStatus::kSaved);
  EXPECT_EQ(nothing.seen, std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_TRUE(Names().empty());

  dir->Put("JUXO1.CFG", "model\r\n");
  EXPECT_EQ(Read("JUXO1.CFG", Outcome::kOpened), "model\r\n");
  Recorder made{"made\r\n", {}};
  EXPECT_EQ(files->TryUpdate("JUXO2.CFG", kLimit, made.update(), "JUXO1.CFG"), SaveStatus::kSaved);
  EXPECT_EQ(made.seen, std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_EQ(dir->Get("JUXO2.CFG"), "made\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"JUXO1.CFG", "JUXO2.CFG"}));
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
}

// Another copy makes the file between the update's finding it missing and
// its write: nothing is replaced, and the caller is told to update that one.
TEST_P(FilesContract, AnUpdateOfAFileMadeMeanwhileGivesExistsAndReplacesNothing) {
  int calls = 0;
  auto update = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
    ++calls;
    EXPECT_EQ(current, std::nullopt);
    dir->Put("juxo2.cfg", "the other copy's\r\n");
    return "mine\r\n";
  };
  EXPECT_EQ(files->TryUpdate("JUXO2.CFG", kLimit, update, ""), SaveStatus::kExists);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dir->Get("juxo2.cfg"), "the other copy's\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"juxo2.cfg"});
  // The next attempt updates the file that now stands.
  Recorder again{"merged\r\n", {}};
  EXPECT_EQ(files->TryUpdate("JUXO2.CFG", kLimit, again.update(), ""), SaveStatus::kSaved);
  ExpectUpdateSaw(again.seen, "the other copy's\r\n");
  EXPECT_EQ(dir->Get("juxo2.cfg"), "merged\r\n");
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
}

TEST_P(FilesContract, AnUpdateIsHandedTheWholeFileAndWritesItsResultWhole) {
  const struct {
    const char* title;
    std::string old_bytes, new_bytes;
  } cases[] = {
      {"longer", "a\r\n", "a\r\nb much longer\r\nc\r\n"},
      {"shorter", "a long first line\r\nsecond\r\n", "a\r\n"},
      {"empty to some", "", "x\r\n"},
      {"some to empty", "x\r\n", ""},
      {"odd bytes", std::string("\0\x1a\xff\n", 4), std::string("\x1a\0", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    dir->Put("juxo1.cfg", c.old_bytes);
    Recorder recorder{c.new_bytes, {}};
    EXPECT_EQ(files->TryUpdate("JUXO1.CFG", kLimit, recorder.update(), ""), SaveStatus::kSaved);
    ExpectUpdateSaw(recorder.seen, c.old_bytes);
    EXPECT_EQ(dir->Get("juxo1.cfg"), c.new_bytes);  // its own spelling kept
    EXPECT_EQ(Read("JUXO1.CFG", Outcome::kOpened), c.new_bytes);
    EXPECT_EQ(Names(), std::vector<std::string>{"juxo1.cfg"});  // nothing left beside it
    EXPECT_FALSE(files->FoundNoLocks());
  }
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
}

TEST_P(FilesContract, AnUpdateThatGivesNothingLeavesTheFileAsItStands) {
  dir->Put("JUXO.KEY", "key\r\n");
  const std::uint64_t before = dir->Identity("JUXO.KEY");
  Recorder nothing{std::nullopt, {}};
  EXPECT_EQ(files->TryUpdate("JUXO.KEY", kLimit, nothing.update(), ""), SaveStatus::kSaved);
  EXPECT_EQ(nothing.seen, std::vector<std::optional<std::string>>{"key\r\n"});
  EXPECT_EQ(dir->Get("JUXO.KEY"), "key\r\n");
  EXPECT_EQ(dir->Identity("JUXO.KEY"), before);  // the very file, never rewritten
  EXPECT_EQ(files->LastFault(), FileFault::kNone);
  // Held against writers, an update that reads the file and changes nothing
  // has nothing to wait for.
  if (std::shared_ptr<void> holder = dir->Hold("JUXO.KEY", HeldAgainst::kWriters)) {
    Recorder held{std::nullopt, {}};
    const SaveStatus status = files->TryUpdate("JUXO.KEY", kLimit, held.update(), "");
    if (!held.seen.empty()) {
      EXPECT_EQ(status, SaveStatus::kSaved);
    }
    EXPECT_LE(held.seen.size(), 1u);
  }
  EXPECT_EQ(dir->Get("JUXO.KEY"), "key\r\n");
  EXPECT_EQ(dir->Identity("JUXO.KEY"), before);
  EXPECT_EQ(Names(), std::vector<std::string>{"JUXO.KEY"});
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
}

TEST_P(FilesContract, AnUpdateOfAHeldUnreadableOrTooLargeFileDoesNothing) {
  Recorder recorder{"new\r\n", {}};
  dir->Put("JUXO1.CFG", "old\r\n");
  {
    std::shared_ptr<void> holder = dir->Hold("JUXO1.CFG");
    ASSERT_NE(holder, nullptr) << "the platform's holder could not hold the file";
    EXPECT_EQ(files->TryUpdate("JUXO1.CFG", kLimit, recorder.update(), ""), SaveStatus::kHeld);
  }
  // Held against writers only, the file is read, and its change held off.
  if (std::shared_ptr<void> holder = dir->Hold("JUXO1.CFG", HeldAgainst::kWriters)) {
    Recorder read{"new\r\n", {}};
    EXPECT_EQ(files->TryUpdate("JUXO1.CFG", kLimit, read.update(), ""), SaveStatus::kHeld);
    EXPECT_LE(read.seen.size(), 1u);
  }
  EXPECT_EQ(files->TryUpdate("JUXO1.CFG", 3, recorder.update(), ""), SaveStatus::kCantOpen);
  dir->MakeUnreadable("JUXO.KEY");
  EXPECT_EQ(files->TryUpdate("JUXO.KEY", kLimit, recorder.update(), ""), SaveStatus::kCantOpen);
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "old\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG"}));
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
  // Let go, the file is updated.
  EXPECT_EQ(files->TryUpdate("JUXO1.CFG", kLimit, recorder.update(), ""), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "new\r\n");
}

// While one copy updates a file, another copy's update of it is held off;
// its loads and the probes for the game's locks, and the updating copy's
// own, find the file free: the lock is no hold of the game's. An update's
// last call is made under the lock; a platform that calls it on a first
// read before (see AChangeMadeBetweenAnUpdatesTwoReadsIsKept) holds nothing
// there, so the other copy's update goes through during that call.
TEST_P(FilesContract, AnUpdateHoldsOffOtherUpdatesAndNothingElse) {
  Files* other = dir->OtherCopy();
  if (other == nullptr) GTEST_SKIP() << "the platform cannot make a second copy";
  dir->Put("JUXO1.CFG", "old\r\n");
  std::vector<SaveStatus> theirs;
  auto update = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
    theirs.push_back(other->TryUpdate("JUXO1.CFG", kLimit, Append("theirs\r\n"), ""));
    EXPECT_EQ(other->ProbeWriters("JUXO1.CFG"), Outcome::kOpened);
    EXPECT_EQ(files->ProbeWriters("JUXO1.CFG"), Outcome::kOpened);
    std::string bytes;
    EXPECT_EQ(other->TryRead("JUXO1.CFG", OpenMode::kReadText, kLimit, bytes), Outcome::kOpened);
    EXPECT_EQ(bytes, dir->Get("JUXO1.CFG"));
    EXPECT_EQ(other->TryOpen("JUXO1.CFG", OpenMode::kReadAppendText), Outcome::kOpened);
    EXPECT_EQ(files->TryRead("JUXO1.CFG", OpenMode::kReadText, kLimit, bytes), Outcome::kOpened);
    return *current + "first\r\n";
  };
  EXPECT_EQ(files->TryUpdate("JUXO1.CFG", kLimit, update, ""), SaveStatus::kSaved);
  ASSERT_TRUE(theirs.size() == 1 || theirs.size() == 2) << theirs.size() << " calls";
  EXPECT_EQ(theirs.back(), SaveStatus::kHeld);  // under the lock
  if (theirs.size() == 2) {
    EXPECT_EQ(theirs.front(), SaveStatus::kSaved);
  }
  const std::string updated =
      theirs.size() == 2 ? "old\r\ntheirs\r\nfirst\r\n" : "old\r\nfirst\r\n";
  EXPECT_EQ(dir->Get("JUXO1.CFG"), updated);
  // Let go once the update is done: the other copy's sees its change.
  Recorder after{"second\r\n", {}};
  EXPECT_EQ(other->TryUpdate("JUXO1.CFG", kLimit, after.update(), ""), SaveStatus::kSaved);
  ExpectUpdateSaw(after.seen, updated);
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "second\r\n");
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
}

// A platform may hand an update the file as first read, holding nothing,
// and only where that gives bytes lock it and read it again: another copy's
// update that goes through during that first call is then handed to the
// second, and kept. Where the one call is made under the lock, the other
// copy's update is held off there; no change is lost either way.
TEST_P(FilesContract, AChangeMadeBetweenAnUpdatesTwoReadsIsKept) {
  Files* other = dir->OtherCopy();
  if (other == nullptr) GTEST_SKIP() << "the platform cannot make a second copy";
  dir->Put("JUXO1.CFG", "old\r\n");
  std::vector<std::optional<std::string>> seen;
  std::optional<SaveStatus> theirs;
  auto update = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
    seen.push_back(current);
    if (!theirs) theirs = other->TryUpdate("JUXO1.CFG", kLimit, Append("theirs\r\n"), "");
    return *current + "mine\r\n";
  };
  EXPECT_EQ(files->TryUpdate("JUXO1.CFG", kLimit, update, ""), SaveStatus::kSaved);
  if (theirs == SaveStatus::kSaved) {
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"old\r\n", "old\r\ntheirs\r\n"}));
    EXPECT_EQ(dir->Get("JUXO1.CFG"), "old\r\ntheirs\r\nmine\r\n");
  } else {
    EXPECT_EQ(theirs, SaveStatus::kHeld);
    EXPECT_EQ(seen, std::vector<std::optional<std::string>>{"old\r\n"});
    EXPECT_EQ(dir->Get("JUXO1.CFG"), "old\r\nmine\r\n");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"JUXO1.CFG"});
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
}

// Copies that each add their own lines to one file at once, through
// updates that are tried again while held: every line is there at the end,
// once, each copy's in its order. The file is missing at first, so that
// the copies race to make it too; a file with a second name is rewritten
// in place, and both names keep it.
TEST_P(FilesContract, CopiesThatUpdateOneFileAtOnceLoseNoChange) {
  constexpr int kCopies = 3;
  constexpr int kRounds = 200;
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a file with two names" : "a file made by the copies");
    const std::string name = linked ? "LINKED.TXT" : "COUNTER.TXT";
    if (linked) {
      dir->Put(name, "");
      if (!dir->AddName(name, "OTHER.TXT")) continue;
    }
    const std::optional<std::string> said =
        dir->RunCopies(kCopies, [&](Files& copy_files, int copy) -> std::string {
          for (int round = 0; round < kRounds; ++round) {
            const std::string line =
                "copy " + std::to_string(copy) + " round " + std::to_string(round) + "\r\n";
            auto append = [&](const std::optional<std::string>& current) {
              return current.value_or("") + line;
            };
            SaveStatus status;
            // Held by another copy's update, or made by one meanwhile.
            while ((status = copy_files.TryUpdate(name, kLimit, append, "")) == SaveStatus::kHeld ||
                   status == SaveStatus::kExists) {
              std::this_thread::yield();
            }
            if (status != SaveStatus::kSaved) {
              return "a save gave status " + std::to_string(static_cast<int>(status)) + " (fault " +
                     std::to_string(static_cast<int>(copy_files.LastFault())) + ") at " + line;
            }
          }
          return "";
        });
    if (!said) GTEST_SKIP() << "the platform cannot run copies at once";
    EXPECT_EQ(*said, "");
    const std::string bytes = dir->Get(name);
    std::istringstream lines(bytes);
    std::vector<int> next(static_cast<std::size_t>(kCopies), 0);
    int count = 0, out_of_turn = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      int copy = -1, round = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "copy %d round %d", &copy, &round), 2) << line;
      ASSERT_TRUE(copy >= 0 && copy < kCopies) << line;
      // A copy's lines come in its order, each once: a gap is a lost change.
      if (round != next[static_cast<std::size_t>(copy)]++) ++out_of_turn;
    }
    EXPECT_EQ(count, kCopies * kRounds) << kCopies * kRounds - count << " changes lost";
    EXPECT_EQ(out_of_turn, 0);
    if (linked) {
      EXPECT_EQ(dir->Get("OTHER.TXT"), bytes);
      EXPECT_EQ(dir->Identity("OTHER.TXT"), dir->Identity(name));
    }
    std::vector<std::string> names = Names();
    EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end());
    EXPECT_TRUE(std::none_of(names.begin(), names.end(), [&](const std::string& left) {
      return files->LeftoverOf(left).has_value();
    }));
  }
}

}  // namespace juxo::test
