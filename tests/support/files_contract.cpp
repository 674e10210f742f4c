// The files contract's tests (see files_contract.h).
#include "support/files_contract.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace juxo::test {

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
  // The old content is longer than the new, so a save that wrote over its start without shortening
  // it would leave a tail behind.
  dir->Put("JUXO.KEY", "a much longer old content\r\n0\r\n");
  EXPECT_EQ(files->TrySave("JUXO.KEY", "new\r\n", SaveMode::kReplace), SaveStatus::kSaved);
  EXPECT_EQ(Read("JUXO.KEY", Outcome::kOpened), "new\r\n");
  EXPECT_EQ(dir->Get("JUXO.KEY"), "new\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"JUXO.KEY"});  // nothing left beside it
}

TEST_P(FilesContract, AHeldFileIsReportedAsHeldAndLeftAlone) {
  dir->Put("JUXO1.CFG", "old\r\n");
  std::shared_ptr<void> holder = dir->Hold("JUXO1.CFG");
  // The rest means nothing without a real hold, so the test stops here.
  ASSERT_NE(holder, nullptr) << "the platform's holder could not hold the file";
  std::string bytes;
  EXPECT_EQ(files->TryRead("JUXO1.CFG", OpenMode::kReadText, 100, bytes), Outcome::kHeld);
  EXPECT_EQ(files->TryOpen("JUXO1.CFG", OpenMode::kWriteText), Outcome::kHeld);
  EXPECT_EQ(files->TrySave("JUXO1.CFG", "new\r\n", SaveMode::kReplace), SaveStatus::kHeld);
  // The hold shuts out readers too, so it has to end before the content can be checked from
  // outside. The save that follows shows that the earlier failure was due to the hold alone.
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
    // Both answers are allowed, because an implementation may notice that the name is taken before
    // or after it finds the file unusable.
    EXPECT_TRUE(status == SaveStatus::kCantOpen || status == SaveStatus::kExists);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"JUXO.KEY"});
}

TEST_P(FilesContract, ACreatedFileNeverReplacesOneThatExists) {
  dir->Put("JUXO2.CFG", "the game's own\r\n");
  EXPECT_EQ(files->TrySave("JUXO2.CFG", "copy\r\n", SaveMode::kCreate), SaveStatus::kExists);
  EXPECT_EQ(dir->Get("JUXO2.CFG"), "the game's own\r\n");
  // The same mode on a free name must succeed, so refusing every kCreate would not pass.
  EXPECT_EQ(files->TrySave("JUXO3.CFG", "copy\r\n", SaveMode::kCreate), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("JUXO3.CFG"), "copy\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"JUXO2.CFG", "JUXO3.CFG"}));
}

TEST_P(FilesContract, NamesMatchWithoutRegardToCase) {
  dir->Put("juxo1.cfg", "lower\r\n");
  EXPECT_EQ(Read("JUXO1.CFG", Outcome::kOpened), "lower\r\n");
  EXPECT_EQ(files->TryOpen("Juxo1.Cfg", OpenMode::kReadBinary), Outcome::kOpened);
  // A name differing only in case counts as taken, or a directory could end up with two spellings
  // of one file.
  EXPECT_EQ(files->TrySave("JUXO1.CFG", "saved\r\n", SaveMode::kCreate), SaveStatus::kExists);
  EXPECT_EQ(files->TrySave("JUXO1.CFG", "saved\r\n", SaveMode::kReplace), SaveStatus::kSaved);
  EXPECT_EQ(dir->Get("juxo1.cfg"), "saved\r\n");  // its own spelling kept
  EXPECT_EQ(Names(), std::vector<std::string>{"juxo1.cfg"});
}

}  // namespace juxo::test
