// The files contract's tests (see files_contract.h).
#include "support/files_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juxo::test {

TEST_P(FilesContract, AMissingFileIsMissingAndNoAttemptCreatesIt) {
  for (OpenMode mode : {OpenMode::kReadText, OpenMode::kWriteText, OpenMode::kReadAppendText,
                        OpenMode::kReadBinary}) {
    EXPECT_EQ(files->TryOpen("JUXO2.CFG", mode), Outcome::kMissing);
    std::string bytes;
    EXPECT_EQ(files->TryRead("JUXO2.CFG", mode, 100, bytes), Outcome::kMissing);
  }
  EXPECT_TRUE(Names().empty());
}

TEST_P(FilesContract, ASaveReplacesTheWholeFile) {
  dir->Put("JUXO.KEY", "a much longer old content\r\n0\r\n");
  EXPECT_EQ(files->TrySave("JUXO.KEY", "new\r\n", SaveMode::kReplace), SaveStatus::kSaved);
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
  EXPECT_EQ(files->TrySave("JUXO1.CFG", "new\r\n", SaveMode::kReplace), SaveStatus::kHeld);
  holder.reset();
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "old\r\n");
  EXPECT_EQ(files->TrySave("JUXO1.CFG", "new\r\n", SaveMode::kReplace), SaveStatus::kSaved);
}

TEST_P(FilesContract, AnUnreadableFileIsNeverOverwritten) {
  dir->MakeUnreadable("JUXO.KEY");
  Read("JUXO.KEY", Outcome::kRefused);
  EXPECT_EQ(files->TryOpen("JUXO.KEY", OpenMode::kReadBinary), Outcome::kRefused);
  for (SaveMode mode : {SaveMode::kReplace, SaveMode::kCreate}) {
    const SaveStatus status = files->TrySave("JUXO.KEY", "new\r\n", mode);
    EXPECT_TRUE(status == SaveStatus::kCantOpen || status == SaveStatus::kExists);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"JUXO.KEY"});
}

TEST_P(FilesContract, ACreatedFileNeverReplacesOneThatExists) {
  dir->Put("JUXO2.CFG", "the game's own\r\n");
  EXPECT_EQ(files->TrySave("JUXO2.CFG", "copy\r\n", SaveMode::kCreate), SaveStatus::kExists);
  EXPECT_EQ(dir->Get("JUXO2.CFG"), "the game's own\r\n");
  EXPECT_EQ(files->TrySave("JUXO3.CFG", "copy\r\n", SaveMode::kCreate), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("JUXO3.CFG"), "copy\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"JUXO2.CFG", "JUXO3.CFG"}));
}

TEST_P(FilesContract, NamesMatchWithoutRegardToCase) {
  dir->Put("juxo1.cfg", "lower\r\n");
  EXPECT_EQ(Read("JUXO1.CFG", Outcome::kOpened), "lower\r\n");
  EXPECT_EQ(files->TryOpen("Juxo1.Cfg", OpenMode::kReadBinary), Outcome::kOpened);
  EXPECT_EQ(files->TrySave("JUXO1.CFG", "saved\r\n", SaveMode::kCreate), SaveStatus::kExists);
  EXPECT_EQ(files->TrySave("JUXO1.CFG", "saved\r\n", SaveMode::kReplace), SaveStatus::kSaved);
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
    EXPECT_EQ(files->TrySave("JUXO1.CFG", "new\r\n", SaveMode::kReplace), SaveStatus::kHeld);
  }
  dir->MakeUnreadable("JUXO.KEY");
  EXPECT_EQ(files->ProbeWriters("JUXO.KEY"), Outcome::kRefused);
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "old\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG"}));
  EXPECT_EQ(dir->OpenDescriptors(), 0u);
}

TEST_P(FilesContract, ACopyIsCreatedOnlyWhereNoFileStands) {
  dir->Put("JUXO1.CFG", "model\r\n");
  dir->Put("juxo3.cfg", "its own\r\n");
  EXPECT_EQ(files->TryCreateLike("JUXO2.CFG", "copy\r\n", "JUXO1.CFG"), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("JUXO2.CFG"), "copy\r\n");
  EXPECT_EQ(files->TryCreateLike("JUXO2.CFG", "again\r\n", "JUXO1.CFG"), SaveStatus::kExists);
  EXPECT_EQ(files->TryCreateLike("JUXO3.CFG", "copy\r\n", "juxo1.cfg"), SaveStatus::kExists);
  // Without its model the copy is made as any new file.
  EXPECT_EQ(files->TryCreateLike("JUXO4.CFG", "alone\r\n", "JUXO9.CFG"), SaveStatus::kSaved);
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
    EXPECT_EQ(files->TrySave(name, name + "\r\n", SaveMode::kCreate), SaveStatus::kSaved);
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
  EXPECT_EQ(files->TrySave("JUXO1.CFG", "newer\r\n", SaveMode::kReplace), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("JUXO1.CFG"), "newer\r\n");
}

}  // namespace juxo::test
