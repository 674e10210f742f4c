// The Windows files where the contract cannot reach: the read-only
// attribute, share modes that deny writing or deletion alone, and what a
// probe of a save and an update that changes nothing meet there.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "holder.h"
#include "platform/windows/windows_files.h"
#include "support/list_names.h"
#include "support/saves_for_test.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

constexpr std::size_t kLimit = 1 << 20;

std::vector<std::string> NamesIn(Files& files) {
  std::vector<std::string> names;
  EXPECT_TRUE(ListNames(files, names));
  std::sort(names.begin(), names.end());
  return names;
}

void SetReadOnly(const TempDir& dir, const std::string& name, bool read_only) {
  ASSERT_NE(SetFileAttributesW(Wide(dir.File(name)).c_str(),
                               read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL),
            0);
}

// What stands under JUXO1.CFG for the probe, and the other node beside it.
enum class Stands {
  kWritable,
  kReadOnly,
  kDeniesAll,
  kDeniesDelete,
  kSharesAll,
  kMissing,
  kFolder
};

// The probe tells what the save then meets, and changes nothing itself.
TEST(WindowsProbeSave, TellsWhatTheSaveThenMeets) {
  constexpr DWORD kReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const struct {
    const char* title;
    Stands stands;
    Outcome probe;
    FileFault fault;
    SaveStatus save;
  } cases[] = {
      {"a writable file", Stands::kWritable, Outcome::kOpened, FileFault::kNone,
       SaveStatus::kSaved},
      {"the read-only attribute", Stands::kReadOnly, Outcome::kRefused, FileFault::kPermission,
       SaveStatus::kCantOpen},
      {"held with share mode 0", Stands::kDeniesAll, Outcome::kHeld, FileFault::kHeld,
       SaveStatus::kHeld},
      // A reader that shares all but deletion: the replace cannot move the
      // file aside.
      {"held without delete sharing", Stands::kDeniesDelete, Outcome::kHeld, FileFault::kHeld,
       SaveStatus::kHeld},
      {"open, shared with every use", Stands::kSharesAll, Outcome::kOpened, FileFault::kNone,
       SaveStatus::kSaved},
      {"no file", Stands::kMissing, Outcome::kMissing, FileFault::kNone, SaveStatus::kSaved},
      {"a directory", Stands::kFolder, Outcome::kRefused, FileFault::kNotRegularFile,
       SaveStatus::kCantOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    WindowsFiles files(dir.Path());
    if (c.stands == Stands::kFolder) {
      ASSERT_NE(CreateDirectoryW(Wide(dir.File("JUXO1.CFG")).c_str(), nullptr), 0);
    } else if (c.stands != Stands::kMissing) {
      dir.Put("JUXO1.CFG", "old\r\n");
    }
    if (c.stands == Stands::kReadOnly) SetReadOnly(dir, "JUXO1.CFG", true);
    std::unique_ptr<Holder> holder;
    if (c.stands == Stands::kDeniesAll || c.stands == Stands::kDeniesDelete ||
        c.stands == Stands::kSharesAll) {
      const DWORD share = c.stands == Stands::kDeniesAll      ? 0
                          : c.stands == Stands::kDeniesDelete ? kReadWrite
                                                              : kReadWrite | FILE_SHARE_DELETE;
      holder = std::make_unique<Holder>(dir.File("JUXO1.CFG"), share);
      ASSERT_TRUE(holder->Holding());
    }
    const std::vector<std::string> before = NamesIn(files);
    EXPECT_EQ(files.ProbeSave("juxo1.cfg"), c.probe);
    EXPECT_EQ(files.LastFault(), c.fault);
    EXPECT_EQ(NamesIn(files), before);  // nothing made, nothing left beside it
    // (With share mode 0 only the end shows it.)
    if (c.stands != Stands::kMissing && c.stands != Stands::kFolder &&
        c.stands != Stands::kDeniesAll) {
      EXPECT_EQ(dir.Get("JUXO1.CFG"), "old\r\n");
    }
    // A probe holds nothing open: the save after it meets only the node.
    EXPECT_EQ(SaveForTest(files, "JUXO1.CFG", "new\r\n"), c.save);
    EXPECT_EQ(files.LastFault(), c.save == SaveStatus::kSaved ? FileFault::kNone : c.fault);
    holder.reset();
    if (c.stands == Stands::kReadOnly) SetReadOnly(dir, "JUXO1.CFG", false);
    if (c.stands != Stands::kFolder) {
      EXPECT_EQ(dir.Get("JUXO1.CFG"), c.save == SaveStatus::kSaved ? "new\r\n" : "old\r\n");
    }
  }
}

// A run that changes nothing opens nothing for writing: a node that denies
// writers, or the read-only attribute, does not stop an update that gives
// no bytes, and stops one that does before anything is written.
TEST(WindowsUpdates, OnlyAChangeMeetsWhatKeepsWritersOff) {
  constexpr DWORD kDeniesWriters = FILE_SHARE_READ;
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "the read-only attribute" : "a node that denies writers");
    TempDir dir;
    WindowsFiles files(dir.Path());
    dir.Put("JUXO1.CFG", "old\r\n");
    std::unique_ptr<Holder> holder;
    if (read_only) {
      SetReadOnly(dir, "JUXO1.CFG", true);
    } else {
      holder = std::make_unique<Holder>(dir.File("JUXO1.CFG"), kDeniesWriters);
      ASSERT_TRUE(holder->Holding());
    }
    std::vector<std::optional<std::string>> seen;
    auto nothing = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
      seen.push_back(current);
      return std::nullopt;
    };
    EXPECT_EQ(files.TryUpdate("JUXO1.CFG", kLimit, nothing, ""), SaveStatus::kSaved);
    EXPECT_EQ(files.LastFault(), FileFault::kNone);
    EXPECT_EQ(seen, std::vector<std::optional<std::string>>{"old\r\n"});
    auto change = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
      seen.push_back(current);
      return *current + "new\r\n";
    };
    EXPECT_EQ(files.TryUpdate("JUXO1.CFG", kLimit, change, ""),
              read_only ? SaveStatus::kCantOpen : SaveStatus::kHeld);
    EXPECT_EQ(files.LastFault(), read_only ? FileFault::kPermission : FileFault::kHeld);
    EXPECT_EQ(seen.size(), 2u);  // read once, and stopped at the write
    holder.reset();
    if (read_only) SetReadOnly(dir, "JUXO1.CFG", false);
    EXPECT_EQ(dir.Get("JUXO1.CFG"), "old\r\n");
    EXPECT_EQ(NamesIn(files), std::vector<std::string>{"JUXO1.CFG"});
  }
}

}  // namespace
}  // namespace juxo::test
