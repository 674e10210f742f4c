// The game in a lower layer of overlayfs, as in a container image: a load
// copies nothing up, nor does an update that changes nothing, and a save's
// own write open, which copies the file up and so gives it a new identity,
// does not make it refuse the file. A real
// overlay mount in a mount namespace of its own, with a file of the lower
// layer that has two names there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/posix/posix_files.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/saves_for_test.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

const std::string kOld = "; old\r\nSystemName Layer Board\r\n";
const std::vector<std::string> kNewLines = {"; new", "SystemName Upper Board"};
const std::string kNew = "; new\r\nSystemName Upper Board\r\n";

struct stat StatOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

TEST(Overlay, AFileOfTheLowerLayerLoadsAndSavesAndTheLayerStaysAsItWas) {
  // Without /proc the file is opened by its name, and checked against its
  // O_PATH descriptor instead of opened through it.
  for (const bool proc : {true, false}) {
    SCOPED_TRACE(proc ? "with /proc" : "without /proc");
    TempDir dir;
    for (const char* name : {"lower", "upper", "work", "merged"}) {
      std::filesystem::create_directory(dir.File(name));
    }
    dir.Put("lower/JUXO1.CFG", kOld);
    std::filesystem::create_hard_link(dir.File("lower/JUXO1.CFG"), dir.File("lower/NODE1.BAK"));
    // Saved before any load: its save's open is the one that copies it up.
    dir.Put("lower/JUXO.KEY", kOld);
    std::filesystem::create_hard_link(dir.File("lower/JUXO.KEY"), dir.File("lower/JUXO.BAK"));
    // Updated before any load: the update's own open copies it up, and its
    // check of the name allows for that.
    dir.Put("lower/JUXO2.CFG", kOld);
    std::filesystem::create_hard_link(dir.File("lower/JUXO2.CFG"), dir.File("lower/NODE2.BAK"));
    // Updated with no change: read, and never opened for writing.
    dir.Put("lower/JUXO3.CFG", kOld);
    const struct stat lower = StatOf(dir.File("lower/JUXO1.CFG"));

    const std::string failure = InOverlay(dir, [&]() -> std::string {
      PosixSystemCalls real(dir.File("merged"));
      FaultySystemCalls calls(real);
      if (!proc) calls.NoProc();
      PosixFiles files(calls);
      FakeClock clock;
      std::string wrong;
      auto expect = [&](bool held, const std::string& what) {
        if (!held) wrong += what + "; ";
      };
      for (const OpenMode mode : {OpenMode::kReadAppendText, OpenMode::kReadText}) {
        const TextFileContent loaded = LoadTextFile(files, clock, "JUXO1.CFG", mode);
        expect(loaded.status == LoadStatus::kLoaded && loaded.lines == TextLines(kOld),
               "the lower layer's file does not load");
      }
      expect(FileExists(files, clock, "JUXO1.CFG"), "it does not exist");
      expect(files.ProbeWriters("JUXO1.CFG") == Outcome::kOpened, "the writers' probe fails");
      std::error_code ignored;
      expect(!std::filesystem::exists(dir.File("upper/JUXO1.CFG"), ignored),
             "a load copied the file up");
      for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
        // The first save copies the file up, the second replaces that copy.
        for (int save = 0; save < 2; ++save) {
          expect(SaveLinesForTest(files, clock, name, kNewLines) == SaveStatus::kSaved,
                 std::string(name) + " is not saved");
        }
        const TextFileContent loaded = LoadTextFile(files, clock, name, OpenMode::kReadAppendText);
        expect(loaded.status == LoadStatus::kLoaded && loaded.lines == kNewLines,
               std::string(name) + " does not load as saved");
      }
      expect(dir.Get("upper/JUXO1.CFG") == kNew, "the upper layer lacks the saved file");
      std::string handed;
      for (int update = 0; update < 2; ++update) {
        auto append = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
          handed += current.value_or("(none)") + "|";
          return current.value_or("") + "; updated\r\n";
        };
        expect(files.TryUpdate("JUXO2.CFG", 1 << 16, append, "") == SaveStatus::kSaved,
               "JUXO2.CFG is not updated");
      }
      // Each update is handed the file twice: once to decide, once under the
      // lock.
      expect(handed == kOld + "|" + kOld + "|" + kOld + "; updated\r\n|" + kOld + "; updated\r\n|",
             "the updates read " + handed);
      int unchanged = 0;
      auto keep = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
        if (current == kOld) ++unchanged;
        return std::nullopt;
      };
      expect(files.TryUpdate("JUXO3.CFG", 1 << 16, keep, "") == SaveStatus::kSaved,
             "the unchanged update of JUXO3.CFG fails");
      expect(unchanged == 1, "the unchanged update read " + std::to_string(unchanged) + " times");
      expect(!std::filesystem::exists(dir.File("upper/JUXO3.CFG"), ignored),
             "an update that changes nothing copied the file up");
      expect(dir.Get("upper/JUXO2.CFG") == kOld + "; updated\r\n; updated\r\n",
             "the upper layer lacks the updated file");
      return wrong;
    });
    if (failure.starts_with("SKIP")) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
    for (const char* name :
         {"lower/JUXO1.CFG", "lower/NODE1.BAK", "lower/JUXO.KEY", "lower/JUXO.BAK",
          "lower/JUXO2.CFG", "lower/NODE2.BAK", "lower/JUXO3.CFG"}) {
      EXPECT_EQ(dir.Get(name), kOld) << name;
    }
    const struct stat after = StatOf(dir.File("lower/JUXO1.CFG"));
    EXPECT_EQ(after.st_ino, lower.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mtime, lower.st_mtime);
  }
}

}  // namespace
}  // namespace juxo::test
