// The real program against what the BBS's own user can plant in a directory
// it may write, while root runs the program there: a link for -C, a second
// name for one of root's symbolic links, node 1 swapped under --create; and
// the program beside another copy's saves, and on overlayfs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/file_test_support.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

constexpr uid_t kBbs = 65534;  // the BBS's user: nobody, who can be

std::string Demo(const char* name) {
  TempDir scratch;
  std::filesystem::copy_file(std::string(JUXO_SOURCE_DIR) + "/examples/demo/" + name,
                             scratch.File(name));
  return scratch.Get(name);
}

const std::string kSecretNode =
    "; Tarnwicke's Node Info for Node 1\r\nSystemName Root's hidden board\r\n";

PipedRun Juxocfg(const std::string& directory, std::vector<std::string> args) {
  return RunPiped(directory, "", std::move(args));
}

void GiveToBbs(const std::string& path) {
  ASSERT_EQ(lchown(path.c_str(), kBbs, kBbs), 0) << path;
}

struct stat StatOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// top/secret: root's directory (0700) with root's node files; top/bbs: the
// BBS user's game directory.
struct Machine {
  TempDir top;
  Machine() {
    // Only so that the BBS's user can reach its own directory in here.
    chmod(top.Path().c_str(), 0755);
    for (const char* name : {"secret", "bbs", "roots"}) {
      std::filesystem::create_directory(top.File(name));
    }
    chmod(top.File("secret").c_str(), 0700);
    top.Put("secret/JUXO1.CFG", kSecretNode);
    top.Put("secret/JUXO.KEY", Demo("JUXO.KEY"));
    chmod(top.File("secret/JUXO1.CFG").c_str(), 0600);
    GiveToBbs(top.File("bbs"));
    for (const char* name : {"JUXO1.CFG", "JUXO.KEY"}) {
      top.Put(std::string("bbs/") + name, Demo(name));
      GiveToBbs(top.File(std::string("bbs/") + name));
    }
  }
};

// `juxocfg -C bbs/game`, where bbs/game is the BBS user's link to root's
// directory, is refused as a file's look-up would refuse that link; root's
// own link and a link to the BBS user's own directory are entered.
TEST(LinksE2E, DashCTakesNoLinkThatTheGameDirectoryWouldRefuse) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  Machine machine;
  const TempDir& top = machine.top;
  std::filesystem::create_symlink("../secret", top.File("bbs/game"));
  GiveToBbs(top.File("bbs/game"));
  std::filesystem::create_directory(top.File("bbs/own"));
  GiveToBbs(top.File("bbs/own"));
  std::filesystem::create_symlink("own", top.File("bbs/mine"));
  GiveToBbs(top.File("bbs/mine"));
  top.Put("bbs/own/JUXO1.CFG", Demo("JUXO1.CFG"));
  std::filesystem::create_symlink("../secret", top.File("roots/game"));
  const std::vector<std::string> names = Names(top.File("secret"));

  const std::vector<std::vector<std::string>> refused = {
      {"-C", "bbs/game", "--set", "1", "SystemName=Owned"},
      {"-C", "bbs/game", "--create", "2"},
      {"-C", "bbs/game", "--get", "1"},
      {"-C", "bbs/game", "--list"},
      {"-C", "bbs", "-C", "game", "--set", "global", "PlaysPerDay=9"},
      {"-C", "bbs/game/", "--check"},
  };
  for (const std::vector<std::string>& args : refused) {
    std::string line;
    for (const std::string& word : args) line += " " + word;
    SCOPED_TRACE(line);
    const PipedRun run = Juxocfg(top.Path(), args);
    EXPECT_TRUE(run.status.Exited(2)) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string named = args[2] == "-C" ? "game" : args[1];
    EXPECT_EQ(run.err, "juxocfg: cannot enter the directory '" + named +
                           "': a symbolic link on the way is not trusted\n");
  }
  EXPECT_EQ(Names(top.File("secret")), names);
  EXPECT_EQ(top.Get("secret/JUXO1.CFG"), kSecretNode);
  EXPECT_EQ(top.Get("secret/JUXO.KEY"), Demo("JUXO.KEY"));

  const PipedRun own = Juxocfg(top.Path(), {"-C", "bbs/mine", "--get", "1", "PortIRQ"});
  EXPECT_TRUE(own.status.Exited(0)) << own.err;
  EXPECT_EQ(own.out, "PortIRQ=4\n");
  const PipedRun roots = Juxocfg(top.Path(), {"-C", "roots/game", "--set", "1", "PortIRQ=5"});
  EXPECT_TRUE(roots.status.Exited(0)) << roots.err;
  EXPECT_NE(top.Get("secret/JUXO1.CFG").find("PortIRQ 5"), std::string::npos);
}

// The BBS user gives root's symbolic link to root's secret node file a
// second name in the game directory (the kernel allows it where
// fs.protected_hardlinks is 0; root makes the link here, which is the same
// on the disk): no command shows, changes or copies root's file.
TEST(LinksE2E, ASecondNameOfRootsLinkShowsAndChangesNothingOfRoots) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
  Machine machine;
  const TempDir& top = machine.top;
  std::filesystem::create_symlink(top.File("secret/JUXO1.CFG"), top.File("roots/node"));
  auto plant = [&](const char* name) {
    const std::string path = top.File(std::string("bbs/") + name);
    std::filesystem::remove(path);
    ASSERT_EQ(linkat(AT_FDCWD, top.File("roots/node").c_str(), AT_FDCWD, path.c_str(), 0), 0);
  };
  plant("JUXO2.CFG");
  const std::string bbs = top.File("bbs");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--get", "2"}, {"--list"}, {"--check"}, {"--set", "2", "SystemName=Owned"}}) {
    SCOPED_TRACE(args[0]);
    const PipedRun run = Juxocfg(bbs, args);
    EXPECT_EQ(run.out.find("hidden"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("hidden"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(Juxocfg(bbs, {"--get", "2"}).status.Exited(0));
  plant("JUXO1.CFG");
  EXPECT_FALSE(Juxocfg(bbs, {"--create", "3"}).status.Exited(0));
  EXPECT_FALSE(std::filesystem::exists(top.File("bbs/JUXO3.CFG")));
  EXPECT_EQ(top.Get("secret/JUXO1.CFG"), kSecretNode);
}

// The BBS's user, in its own process, swaps a file of its own in under
// node 1's name as soon as node 1 has been read (closed after reading) a
// given number of times since root last wrote it: 1, 2, 3, in turn. Root's
// --create 2 then made node 2 of one file or the other, never with root's
// content under the BBS user's owner and bits, nor the other way round.
class Swapper {
 public:
  explicit Swapper(const std::string& directory) {
    int ready[2];
    if (pipe(ready) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      Watch(directory, ready[1]);
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ready_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~Swapper() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  bool Ready() const { return ready_; }

 private:
  static void Watch(const std::string& directory, int ready) {
    if (!DropPrivileges().empty()) return;
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, directory.c_str(),
                                       IN_CLOSE_NOWRITE | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
      return;
    }
    const std::string theirs = directory + "/theirs", node = directory + "/juxo1.cfg";
    auto prepare = [&] {
      const int file = open(theirs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const std::string bytes = "; Tarnwicke's Node Info for Node 1\r\nSystemName Mine\r\n";
      if (file < 0 || write(file, bytes.data(), bytes.size()) < 0) _exit(1);
      fchmod(file, 0644);
      close(file);
    };
    prepare();
    if (write(ready, "r", 1) != 1) return;
    int round = 0, left = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t count = read(watch, buffer, sizeof buffer);
      if (count <= 0) return;
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const std::string name = event->len > 0 ? event->name : "";
        if ((event->mask & IN_MOVED_FROM) != 0 && name == "root.tmp") {
          left = 1 + round++ % 3;  // root has put its node 1 back
        } else if ((event->mask & IN_CLOSE_NOWRITE) != 0 && name == "juxo1.cfg" && left > 0 &&
                   --left == 0) {
          if (rename(theirs.c_str(), node.c_str()) != 0) _exit(1);
          prepare();
        }
      }
    }
  }

  pid_t child_ = -1;
  bool ready_ = false;
};

TEST(LinksE2E, ANodeThatRootCreatesHasTheOwnerAndBitsOfTheFileItCopied) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can create files for another user";
  Machine machine;
  const TempDir& top = machine.top;
  const std::string bbs = top.File("bbs");
  // What the BBS user can do to widen the moments between two look-ups of
  // node 1: spell it in lower case, so that each look-up lists the
  // directory, and fill the directory.
  std::filesystem::rename(top.File("bbs/JUXO1.CFG"), top.File("bbs/juxo1.cfg"));
  for (int i = 0; i < 10000; ++i) {
    const int file = open(top.File("bbs/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
  }
  Swapper swapper(bbs);
  ASSERT_TRUE(swapper.Ready());
  for (int round = 0; round < 30; ++round) {
    std::filesystem::remove(top.File("bbs/JUXO2.CFG"));
    top.Put("bbs/root.tmp", kSecretNode);
    ASSERT_EQ(chmod(top.File("bbs/root.tmp").c_str(), 0600), 0);
    std::filesystem::rename(top.File("bbs/root.tmp"), top.File("bbs/juxo1.cfg"));
    const PipedRun run = Juxocfg(bbs, {"--create", "2"});
    ASSERT_TRUE(run.status.Exited(0)) << run.err;
    const std::string made = top.Get("bbs/JUXO2.CFG");
    const struct stat node = StatOf(top.File("bbs/JUXO2.CFG"));
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << made);
    if (made.find("hidden") != std::string::npos) {
      EXPECT_EQ(node.st_uid, 0u);
      EXPECT_EQ(node.st_mode & 07777, 0600u);
    } else {
      EXPECT_NE(made.find("SystemName Mine"), std::string::npos);
      EXPECT_EQ(node.st_uid, kBbs);
      EXPECT_EQ(node.st_mode & 07777, 0644u);
    }
  }
}

// Another copy saving node 1 over and over, by a rename each time: every
// --get, --list and --check beside it finds the file.
TEST(LinksE2E, ReportsBesideARenamingSaveAlwaysFindTheFile) {
  TempDir dir;
  dir.Put("JUXO.KEY", Demo("JUXO.KEY"));
  dir.Put("JUXO1.CFG", Demo("JUXO1.CFG"));
  dir.Put("copy", Demo("JUXO1.CFG"));
  const pid_t renamer = fork();
  ASSERT_GE(renamer, 0);
  if (renamer == 0) {
    const std::string bytes = dir.Get("copy"), next = dir.File(".new"),
                      node = dir.File("JUXO1.CFG");
    for (;;) {
      const int file = open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0 || write(file, bytes.data(), bytes.size()) < 0) _exit(1);
      close(file);
      if (rename(next.c_str(), node.c_str()) != 0) _exit(1);
    }
  }
  for (int round = 0; round < 150; ++round) {
    const std::vector<std::string> args = round % 3 == 0   ? std::vector<std::string>{"--list"}
                                          : round % 3 == 1 ? std::vector<std::string>{"--check"}
                                                           : std::vector<std::string>{"--get", "1"};
    const PipedRun run = Juxocfg(dir.Path(), args);
    EXPECT_TRUE(run.status.Exited(0)) << args[0] << ": " << run.err;
    EXPECT_EQ(run.err.find("Can't open"), std::string::npos) << args[0] << ": " << run.err;
  }
  kill(renamer, SIGKILL);
  waitpid(renamer, nullptr, 0);
}

// The game in the lower layer of overlayfs, node 1 with a second name there:
// --get, --set and --list work from the first run, and the lower layer
// stays as it was.
TEST(LinksE2E, OnOverlayfsTheFirstRunsWorkAndTheLowerLayerStays) {
  TempDir dir;
  for (const char* name : {"lower", "upper", "work", "merged"}) {
    std::filesystem::create_directory(dir.File(name));
  }
  dir.Put("lower/JUXO1.CFG", Demo("JUXO1.CFG"));
  dir.Put("lower/JUXO.KEY", Demo("JUXO.KEY"));
  std::filesystem::create_hard_link(dir.File("lower/JUXO1.CFG"), dir.File("lower/NODE1.BAK"));
  const struct stat lower = StatOf(dir.File("lower/JUXO1.CFG"));
  // Root in a mount namespace of its own, or in a user namespace too.
  const std::string script =
      "if [ \"$(id -u)\" = 0 ] && unshare -m true 2>/dev/null; then flag=-m; "
      "elif unshare -Urm true 2>/dev/null; then flag=-Urm; "
      "else echo NO-NAMESPACE; exit 0; fi; "
      "exec unshare $flag sh -c '"
      "mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged "
      "2>/dev/null || { echo NO-OVERLAY; exit 0; }; "
      "j() { " +
      EmulatorForShell() +
      "\"$JUXOCFG\" -C merged \"$@\"; echo \"status $?\"; }; "
      "j --get 1 SystemName; j --set 1 SystemName=Upper PortIRQ=7; j --get 1 SystemName; "
      "j --set global PlaysPerDay=9; j --get global PlaysPerDay; j --get 1 PortIRQ'";
  const PipedRun run = RunPiped(dir.Path(), "", {"-c", script},
                                {"JUXOCFG=" + std::string(JUXOCFG_BINARY), "LANG=C.UTF-8",
                                 "PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                                20000, "/bin/sh");
  if (run.out.starts_with("NO-")) GTEST_SKIP() << "no overlay mount can be had here: " << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "SystemName=The Lantern Café BBS\nstatus 0\n"
            "status 0\n"
            "SystemName=Upper\nstatus 0\n"
            "status 0\n"
            "PlaysPerDay=9\nstatus 0\n"
            "PortIRQ=7\nstatus 0\n");
  EXPECT_EQ(dir.Get("lower/JUXO1.CFG"), Demo("JUXO1.CFG"));
  EXPECT_EQ(dir.Get("lower/NODE1.BAK"), Demo("JUXO1.CFG"));
  EXPECT_EQ(dir.Get("lower/JUXO.KEY"), Demo("JUXO.KEY"));
  const struct stat after = StatOf(dir.File("lower/JUXO1.CFG"));
  EXPECT_EQ(after.st_ino, lower.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_NE(dir.Get("upper/JUXO1.CFG").find("SystemName Upper"), std::string::npos);
}

}  // namespace
}  // namespace juxo::test
