// Symbolic links with several names, and the walk of -C's path. Where the
// kernel lets anyone hard-link a file it does not own (fs.protected_hardlinks
// = 0), the BBS user can give root's symbolic link a second name in the game
// directory; root's links are trusted, so that name must count as the BBS
// user's doing. The links here are made by root, which the kernel always
// allows: what stands on the disk is the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/posix/posix_files.h"
#include "support/fake_clock.h"
#include "support/saves_for_test.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

constexpr uid_t kBbs = 65534;  // the BBS's user: nobody, who can be
const std::string kSecret = "; root's\r\nSystemName Secret\r\n";
const std::string kMine = "; mine\r\nSystemName Mine\r\n";

// A second name for the symbolic link `link`, not for what it points at.
void HardLinkTheLink(const std::string& link, const std::string& name) {
  ASSERT_EQ(linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), 0), 0) << name;
  struct stat status {};
  ASSERT_EQ(lstat(name.c_str(), &status), 0);
  ASSERT_TRUE(S_ISLNK(status.st_mode));
}

// top/secret (root's, 0700) holds root's JUXO.KEY (0600); top/game belongs
// to the BBS user, or to root; top/roots holds root's links.
struct Board {
  TempDir top;
  explicit Board(bool bbs_game) {
    for (const char* name : {"secret", "game", "roots", "bbs"}) {
      std::filesystem::create_directory(top.File(name));
    }
    chmod(top.File("secret").c_str(), 0700);
    top.Put("secret/JUXO.KEY", kSecret);
    chmod(top.File("secret/JUXO.KEY").c_str(), 0600);
    top.Put("bbs/JUXO.KEY", kMine);
    EXPECT_EQ(lchown(top.File("bbs/JUXO.KEY").c_str(), kBbs, kBbs), 0);
    EXPECT_EQ(lchown(top.File("bbs").c_str(), kBbs, kBbs), 0);
    if (bbs_game) {
      EXPECT_EQ(chown(top.File("game").c_str(), kBbs, kBbs), 0);
    }
  }
};

// What a load, the writers' probe and a save make of a name, and what a
// node made from it holds.
std::string Uses(Files& files, const std::string& name) {
  FakeClock clock;
  const TextFileContent load = LoadTextFile(files, clock, name, OpenMode::kReadAppendText);
  std::string text = load.status == LoadStatus::kLoaded ? "loaded" : "not loaded";
  text += files.ProbeWriters(name) == Outcome::kOpened ? ", free" : ", not free";
  if (load.status == LoadStatus::kLoaded) {
    SaveLinesForTest(files, clock, "JUXO3.CFG", load.lines, Making::kCreateOnly, name);
  }
  text += SaveLinesForTest(files, clock, name, {"; new"}) == SaveStatus::kSaved ? ", saved"
                                                                                : ", not saved";
  return text;
}

TEST(LinkedLinks, ASymbolicLinkWithSeveralNamesCountsOnlyInItsOwnersDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
  const std::string kRefused = "not loaded, not free, not saved";
  const std::string kUsed = "loaded, free, saved";
  struct Case {
    const char* title;
    bool bbs_game;
    // Makes game/JUXO.KEY (and what it needs) in `top`.
    void (*plant)(const TempDir& top);
    std::string uses;
    const char* data;  // the file the save then changed, if any
  } cases[] = {
      {"root's link to root's file, a second name in the BBS user's directory", true,
       [](const TempDir& top) {
         std::filesystem::create_symlink(top.File("secret/JUXO.KEY"), top.File("roots/key"));
         HardLinkTheLink(top.File("roots/key"), top.File("game/JUXO.KEY"));
       },
       kRefused, nullptr},
      {"root's link to root's directory on the way, a second name there", true,
       [](const TempDir& top) {
         std::filesystem::create_symlink(top.File("secret"), top.File("roots/dir"));
         HardLinkTheLink(top.File("roots/dir"), top.File("game/sub"));
         std::filesystem::create_symlink("sub/JUXO.KEY", top.File("game/JUXO.KEY"));
       },
       kRefused, nullptr},
      {"root's link with one name in the BBS user's directory", true,
       [](const TempDir& top) {
         std::filesystem::create_symlink(top.File("secret/JUXO.KEY"), top.File("game/JUXO.KEY"));
       },
       kUsed, "secret/JUXO.KEY"},
      {"root's link with a second name in root's directory", false,
       [](const TempDir& top) {
         std::filesystem::create_symlink(top.File("secret/JUXO.KEY"), top.File("roots/key"));
         HardLinkTheLink(top.File("roots/key"), top.File("game/JUXO.KEY"));
       },
       kUsed, "secret/JUXO.KEY"},
      {"the BBS user's link to its own file, a second name in its directory", true,
       [](const TempDir& top) {
         std::filesystem::create_symlink(top.File("bbs/JUXO.KEY"), top.File("bbs/key"));
         EXPECT_EQ(lchown(top.File("bbs/key").c_str(), kBbs, kBbs), 0);
         HardLinkTheLink(top.File("bbs/key"), top.File("game/JUXO.KEY"));
       },
       kUsed, "bbs/JUXO.KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Board board(c.bbs_game);
    c.plant(board.top);
    PosixSystemCalls calls(board.top.File("game"));
    PosixFiles files(calls);
    EXPECT_EQ(Uses(files, "JUXO.KEY"), c.uses);
    const bool secret_changed = c.data != nullptr && std::string(c.data) == "secret/JUXO.KEY";
    EXPECT_EQ(board.top.Get("secret/JUXO.KEY"), secret_changed ? "; new\r\n" : kSecret);
    if (c.uses == kRefused) {
      // Nothing of root's file was copied into a new node either.
      EXPECT_FALSE(board.top.Has("game/JUXO3.CFG"));
    } else {
      EXPECT_EQ(board.top.Get(c.data), "; new\r\n");
    }
  }
}

// -C's path, walked by the same rule: what it enters, or why not.
TEST(LinkedLinks, TheWalkToADirectoryFollowsOnlyTrustedLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  struct Case {
    const char* title;
    std::string path;
    const char* entered;  // the directory it leads to; nullptr: refused with `error`
    int error;
  } cases[] = {
      {"a plain directory", "bbs", "bbs", 0},
      {"the game directory through root's link", "roots/game", "game", 0},
      {"the BBS user's link to root's directory", "bbs/game", nullptr, 0},
      {"the same link in the middle of the path", "bbs/game/sub", nullptr, 0},
      {"the BBS user's link to its own directory", "bbs/own", "bbs/sub", 0},
      {"a second name of root's link in the BBS user's directory", "bbs/rootlink", nullptr, 0},
      {"an absolute path through root's link", "@/roots/game", "game", 0},
      {"a missing directory", "nowhere", nullptr, -ENOENT},
      {"a missing directory under a file", "bbs/JUXO.KEY/x", nullptr, -ENOTDIR},
      {"a file", "bbs/JUXO.KEY", nullptr, -ENOTDIR},
      {"root's link to nowhere", "roots/dangling", nullptr, -ENOENT},
      {"a loop of root's links", "roots/loop", nullptr, -ELOOP},
  };
  Board board(true);
  const TempDir& top = board.top;
  std::filesystem::create_directory(top.File("game/sub"));
  std::filesystem::create_directory(top.File("bbs/sub"));
  EXPECT_EQ(lchown(top.File("bbs/sub").c_str(), kBbs, kBbs), 0);
  std::filesystem::create_symlink("../game", top.File("roots/game"));
  std::filesystem::create_symlink("../secret", top.File("bbs/game"));
  EXPECT_EQ(lchown(top.File("bbs/game").c_str(), kBbs, kBbs), 0);
  std::filesystem::create_symlink("sub", top.File("bbs/own"));
  EXPECT_EQ(lchown(top.File("bbs/own").c_str(), kBbs, kBbs), 0);
  std::filesystem::create_symlink(top.File("secret"), top.File("roots/secret"));
  HardLinkTheLink(top.File("roots/secret"), top.File("bbs/rootlink"));
  std::filesystem::create_symlink("missing", top.File("roots/dangling"));
  std::filesystem::create_symlink("loop", top.File("roots/loop"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string path = c.path[0] == '@' ? top.Path() + c.path.substr(1) : c.path;
    PosixSystemCalls calls(top.Path());
    const int start = open(top.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(start, 0);
    const WalkedDirectory walked = WalkToDirectory(calls, start, path);
    struct stat where {
    }, expected{};
    if (c.entered == nullptr) {
      EXPECT_LT(walked.descriptor, 0);
      EXPECT_EQ(walked.error, c.error);
    } else {
      ASSERT_GE(walked.descriptor, 0) << walked.error;
      ASSERT_EQ(fstat(walked.descriptor, &where), 0);
      ASSERT_EQ(stat(top.File(c.entered).c_str(), &expected), 0);
      EXPECT_EQ(where.st_ino, expected.st_ino);
      close(walked.descriptor);
    }
    // The start stays open for the caller.
    EXPECT_EQ(fcntl(start, F_GETFD), FD_CLOEXEC);
    close(start);
  }
}

}  // namespace
}  // namespace juxo::test
