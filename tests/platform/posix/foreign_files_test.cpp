// What belongs to someone else: links of directories on the way to a file,
// hard links planted in another user's directory, special files under a
// configuration file's name, and temporary files that another user could
// read while a save writes them. Real links with real owners, a real FIFO
// with a writer blocked on it, real kernel file systems, a real FUSE mount
// and /proc unmounted in a mount namespace of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/posix/posix_files.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/saves_for_test.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Op = FaultySystemCalls::Op;

constexpr uid_t kOther = 65534;  // another user of the machine: the BBS's, say
const std::vector<std::string> kNewLines = {"; new content", "SystemName Other Board"};
const std::string kNewBytes = "; new content\r\nSystemName Other Board\r\n";
const std::string kOldBytes = "; old content\r\nSystemName The Board\r\n";

// What loads, the existence test, the writers' probe and a save make of a
// name, in one line: "load, exists, probe, save".
std::string Uses(Files& files, const std::string& name) {
  FakeClock clock;
  const LoadStatus load = LoadTextFile(files, clock, name, OpenMode::kReadAppendText).status;
  const bool exists = FileExists(files, clock, name);
  const Outcome probe = files.ProbeWriters(name);
  const SaveStatus save = SaveLinesForTest(files, clock, name, kNewLines);
  std::string text = load == LoadStatus::kLoaded ? "loaded" : "not loaded";
  text += exists ? ", exists" : ", missing";
  text += probe == Outcome::kOpened ? ", free" : ", not free";
  text += save == SaveStatus::kSaved      ? ", saved"
          : save == SaveStatus::kCantOpen ? ", Can't open"
                                          : ", other";
  if (!clock.Naps().empty()) text += ", waited";
  return text;
}

const std::string kRefused = "not loaded, missing, not free, Can't open";
const std::string kUsed = "loaded, exists, free, saved";

void Link(const std::string& target, const std::string& path, bool others) {
  std::filesystem::create_symlink(target, path);
  if (others) {
    ASSERT_EQ(lchown(path.c_str(), kOther, kOther), 0);
  }
}

// A directory link on the way is followed by the same rule as a link to the
// file: the BBS's user, who can write a shared directory, cannot turn a
// directory in it into a link to one of root's and have root's save land
// there.
TEST(ForeignFiles, DirectoryLinksOnTheWayAreFollowedOnlyWhenTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  struct Case {
    const char* title;
    const char* key;   // JUXO.KEY, my link, points here ('@': from the top)
    const char* sub;   // shared/sub, a link to this
    bool sub_others;   // shared/sub belongs to the other user
    const char* data;  // where the content ends up; nullptr: refused
  } cases[] = {
      {"planted directory link at my directory", "shared/sub/JUXO.KEY", "../private", true,
       nullptr},
      {"the same from an absolute path", "@/shared/sub/JUXO.KEY", "../private", true, nullptr},
      {"planted absolute directory link", "shared/sub/JUXO.KEY", "@/private", true, nullptr},
      {"planted link to a directory above mine", "shared/sub/private/JUXO.KEY", "../", true,
       nullptr},
      {"the other user's directory link at its own directory", "shared/sub/JUXO.KEY", "../theirs",
       true, "theirs/JUXO.KEY"},
      {"my directory link", "shared/sub/JUXO.KEY", "../private", false, "private/JUXO.KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    for (const char* name : {"shared", "private", "theirs"}) {
      std::filesystem::create_directory(dir.File(name));
    }
    ASSERT_EQ(chown(dir.File("shared").c_str(), kOther, kOther), 0);
    ASSERT_EQ(chown(dir.File("theirs").c_str(), kOther, kOther), 0);
    dir.Put("private/JUXO.KEY", kOldBytes);
    dir.Put("theirs/JUXO.KEY", kOldBytes);
    ASSERT_EQ(chown(dir.File("theirs/JUXO.KEY").c_str(), kOther, kOther), 0);
    auto from_top = [&dir](std::string path) {
      return path[0] == '@' ? dir.Path() + path.substr(1) : path;
    };
    Link(from_top(c.key), dir.File("JUXO.KEY"), false);
    Link(from_top(c.sub), dir.File("shared/sub"), c.sub_others);

    PosixSystemCalls calls(dir.Path());
    PosixFiles files(calls);
    if (c.data == nullptr) {
      EXPECT_EQ(Uses(files, "JUXO.KEY"), kRefused);
    } else {
      EXPECT_EQ(Uses(files, "JUXO.KEY"), kUsed);
      EXPECT_EQ(dir.Get(c.data), kNewBytes);
    }
    for (const char* name : {"private/JUXO.KEY", "theirs/JUXO.KEY"}) {
      if (c.data == nullptr || std::strcmp(name, c.data) != 0) {
        EXPECT_EQ(dir.Get(name), kOldBytes) << name;
      }
    }
    EXPECT_EQ(Names(dir.File("private")), std::vector<std::string>{"JUXO.KEY"});
  }
}

// Anyone who can write the game directory can link a file of yours into it
// under a node file's name; where the kernel lets them (fs.protected_hardlinks
// = 0), your next save would rewrite your file in place. In a directory of
// another user, a file with several links counts only when it is that
// user's.
TEST(ForeignFiles, HardLinksPlantedInAnotherUsersDirectoryAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
  struct Case {
    const char* title;
    bool directory_others;  // the game directory belongs to the other user
    bool file_others;       // the file does
    bool hard_link;         // it has a second name outside the game directory
    std::string uses;
  } cases[] = {
      {"my file linked into the other user's directory", true, false, true, kRefused},
      {"the directory owner's own hard-linked file", true, true, true, kUsed},
      {"my file with one name in the other user's directory", true, false, false, kUsed},
      {"my hard-linked file in my directory", false, false, true, kUsed},
      {"the other user's hard-linked file in my directory", false, true, true, kUsed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir top;
    std::filesystem::create_directory(top.File("game"));
    top.Put("game/JUXO2.CFG", kOldBytes);
    if (c.hard_link) {
      std::filesystem::create_hard_link(top.File("game/JUXO2.CFG"), top.File("mine.cfg"));
    }
    if (c.file_others) {
      ASSERT_EQ(chown(top.File("game/JUXO2.CFG").c_str(), kOther, kOther), 0);
    }
    if (c.directory_others) {
      ASSERT_EQ(chown(top.File("game").c_str(), kOther, kOther), 0);
    }
    PosixSystemCalls calls(top.File("game"));
    PosixFiles files(calls);
    EXPECT_EQ(Uses(files, "JUXO2.CFG"), c.uses);
    const std::string expected = c.uses == kUsed ? kNewBytes : kOldBytes;
    EXPECT_EQ(top.Get("game/JUXO2.CFG"), expected);
    if (c.hard_link) {
      EXPECT_EQ(top.Get("mine.cfg"), expected);
    }
    EXPECT_EQ(Names(top.File("game")), std::vector<std::string>{"JUXO2.CFG"});
  }
}

// A process that has opened a FIFO for writing and waits there for a
// reader; gone (and reaped) with the object.
class BlockedWriter {
 public:
  explicit BlockedWriter(const std::string& fifo) : fifo_(fifo) {
    pid_ = fork();
    if (pid_ == 0) {
      int descriptor = open(fifo.c_str(), O_WRONLY);  // blocks until a reader comes
      _exit(descriptor >= 0 ? 0 : 1);
    }
  }
  ~BlockedWriter() {
    // Let it go, then reap it.
    int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    int status = 0;
    waitpid(pid_, &status, 0);
    if (reader >= 0) close(reader);
  }
  // True while it still waits: no reader has opened the FIFO.
  bool StillWaiting() {
    usleep(50'000);  // time to wake, had a reader come
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  std::string fifo_;
  pid_t pid_;
};

// Only a regular file is ever opened to be read or written. A FIFO, a
// device, a socket or a directory under a configuration file's name, or at
// the end of a link, is unreadable, and nothing opens it: a daemon that
// waits on a FIFO for a reader keeps waiting. Files of the kernel's own
// file systems look regular but are refused too: reading /proc/kmsg would
// take the kernel's messages from the system's logger.
TEST(ForeignFiles, FifosDevicesAndKernelFilesAreNeverOpened) {
  TempDir dir;
  const std::string fifo = dir.File("daemon.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  BlockedWriter writer(fifo);
  const bool root = geteuid() == 0;
  struct Case {
    const char* title;
    std::function<void()> make;  // makes JUXO1.CFG
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(dir.File("JUXO1.CFG").c_str(), 0666), 0); }},
      {"my link to a FIFO", [&] { Link(fifo, dir.File("JUXO1.CFG"), false); }},
      {"the other user's link to a FIFO", [&] { Link(fifo, dir.File("JUXO1.CFG"), root); }},
      {"a link to a FIFO, by way of a directory link",
       [&] {
         Link(".", dir.File("here"), false);
         Link("here/daemon.fifo", dir.File("JUXO1.CFG"), false);
       }},
      {"a directory", [&] { std::filesystem::create_directory(dir.File("JUXO1.CFG")); }},
      {"a socket",
       [&] {
         int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                       dir.File("JUXO1.CFG").c_str());
         ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(s);
       }},
      {"a link to a device", [&] { Link("/dev/null", dir.File("JUXO1.CFG"), false); }},
      {"a device",
       [&] {
         if (root) {
           ASSERT_EQ(mknod(dir.File("JUXO1.CFG").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         } else {
           Link("/dev/zero", dir.File("JUXO1.CFG"), false);
         }
       }},
      {"a link to a file of procfs",
       [&] { Link("/proc/self/status", dir.File("JUXO1.CFG"), false); }},
      {"a link to a file of sysfs",
       [&] { Link("/sys/kernel/mm/transparent_hugepage/enabled", dir.File("JUXO1.CFG"), false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove_all(dir.File("JUXO1.CFG"));
    std::filesystem::remove_all(dir.File("here"));
    c.make();
    if (std::string(c.title).find("sysfs") != std::string::npos &&
        !std::filesystem::exists(dir.File("JUXO1.CFG"))) {
      std::printf("[ skipped  ] %s: no such file here\n", c.title);
      continue;
    }
    PosixSystemCalls real(dir.Path());
    FaultySystemCalls calls(real);
    PosixFiles files(calls);
    EXPECT_EQ(Uses(files, "JUXO1.CFG"), kRefused);
    EXPECT_TRUE(writer.StillWaiting());
    // Nothing but O_PATH descriptors touched what the name leads to.
    EXPECT_EQ(calls.Count(Op::kReopen), 0);
    for (const FaultySystemCalls::Call& call : calls.Calls()) {
      EXPECT_NE(call.op, Op::kRead) << call.name;
    }
    EXPECT_EQ(calls.OpenDescriptors(), 0u);
  }
}

// Runs `saves` saves of a 0600 JUXO.KEY in `game` (as `save` does them)
// while another user, in a child, looks for the save's temporary files and
// tries to read each one it sees. Gives how many it could open, or -1 when
// the child could not run as another user.
int ReadsByAnotherUser(const std::string& game, const std::function<void()>& save, int saves) {
  int stop[2], report[2];
  if (pipe(stop) != 0 || pipe(report) != 0) return -1;
  pid_t reader = fork();
  if (reader == 0) {
    close(stop[1]);
    close(report[0]);
    int opened = DropPrivileges().empty() ? 0 : -1;
    pollfd done{stop[0], POLLIN, 0};
    while (opened >= 0 && poll(&done, 1, 0) == 0) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(game, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".JUXO.KEY.")) continue;
        int descriptor = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK);
        if (descriptor >= 0) {
          ++opened;
          close(descriptor);
        }
      }
    }
    ssize_t ignored = write(report[1], &opened, sizeof opened);
    (void)ignored;
    _exit(0);
  }
  close(stop[0]);
  close(report[1]);
  for (int i = 0; i < saves; ++i) save();
  close(stop[1]);
  int opened = -1;
  if (read(report[0], &opened, sizeof opened) != sizeof opened) opened = -1;
  close(report[0]);
  waitpid(reader, nullptr, 0);
  return opened;
}

// A temporary file has the old file's owner and mode before its first byte
// is written (or is unnamed until then), on every way a save can make one:
// an unnamed file linked to a name through /proc, a named one where the
// file system makes no unnamed files (FUSE) or /proc is not there to name
// one, and a new file's. So another user never reads in it what the old
// file would not have shown them.
class ModeAtEveryWrite : public FaultySystemCalls {
 public:
  using FaultySystemCalls::FaultySystemCalls;
  ssize_t Write(int descriptor, const void* buffer, std::size_t size) override {
    struct stat status {};
    fstat(descriptor, &status);
    modes.push_back(status.st_mode & 07777);
    return FaultySystemCalls::Write(descriptor, buffer, size);
  }
  std::vector<mode_t> modes;
};

TEST(ForeignFiles, TemporaryFilesHaveTheFinalModeBeforeTheirFirstByte) {
  struct Case {
    const char* title;
    std::function<void(FaultySystemCalls&)> setup;
  } cases[] = {
      {"unnamed, linked through /proc", [](FaultySystemCalls&) {}},
      {"named: no unnamed files", [](FaultySystemCalls& f) { f.NoUnnamedFiles(); }},
      {"named: no /proc", [](FaultySystemCalls& f) { f.NoProc(); }},
      {"named, exclusive create",
       [](FaultySystemCalls& f) {
         f.NoUnnamedFiles();
         f.Refuse(Op::kRenameNoReplace, EINVAL);
       }},
  };
  for (const Case& c : cases) {
    for (mode_t mode : {0600u, 0640u, 0644u, 0000u}) {
      for (bool exists : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << c.title << ", mode " << std::oct << mode << (exists ? "" : ", new file"));
        if (!exists && mode != 0600) continue;
        TempDir dir;
        if (exists) {
          dir.Put("JUXO.KEY", kOldBytes);
          ASSERT_EQ(chmod(dir.File("JUXO.KEY").c_str(), mode), 0);
        }
        PosixSystemCalls real(dir.Path());
        ModeAtEveryWrite calls(real);
        c.setup(calls);
        PosixFiles files(calls);
        FakeClock clock;
        if (mode == 0000 && geteuid() != 0) continue;
        ASSERT_EQ(SaveLinesForTest(files, clock, "JUXO.KEY", kNewLines), SaveStatus::kSaved);
        struct stat after {};
        ASSERT_EQ(stat(dir.File("JUXO.KEY").c_str(), &after), 0);
        EXPECT_EQ(dir.Get("JUXO.KEY"), kNewBytes);
        if (exists) {
          EXPECT_EQ(after.st_mode & 07777, mode);
        }
        ASSERT_FALSE(calls.modes.empty());
        for (mode_t seen : calls.modes) EXPECT_EQ(seen, after.st_mode & 07777);
        for (const FaultySystemCalls::Call& call : calls.Calls()) {
          EXPECT_NE(call.op, Op::kWriteAt);
        }
      }
    }
  }
}

// In a child with a mount namespace of its own, runs `body`; "SKIP: ..."
// where that cannot be made.
std::string InMountNamespace(const std::function<std::string()>& body) {
  return InChild([&]() -> std::string {
    if (geteuid() != 0) return "SKIP: a mount namespace needs root here";
    if (unshare(CLONE_NEWNS) != 0) return std::string("SKIP: unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("SKIP: private mounts: ") + std::strerror(errno);
    }
    return body();
  });
}

// Where /proc is not mounted, the unnamed file cannot be linked to a name
// and a named one is used; another user reading the directory all the while
// never opens it.
TEST(ForeignFiles, WithoutProcAnotherUserCannotReadTheTemporaryFile) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  dir.Put("JUXO.KEY", kOldBytes);
  ASSERT_EQ(chmod(dir.File("JUXO.KEY").c_str(), 0600), 0);
  const std::string failure = InMountNamespace([&]() -> std::string {
    if (umount2("/proc", MNT_DETACH) != 0) {
      return std::string("SKIP: umount /proc: ") + std::strerror(errno);
    }
    if (std::filesystem::exists("/proc/self/fd")) return "SKIP: /proc is still there";
    PosixSystemCalls real(dir.Path());
    FaultySystemCalls calls(real);
    PosixFiles files(calls);
    FakeClock clock;
    bool saved = true;
    const int opened = ReadsByAnotherUser(
        dir.Path(),
        [&] {
          saved &= SaveLinesForTest(files, clock, "JUXO.KEY", kNewLines) == SaveStatus::kSaved;
        },
        400);
    if (opened < 0) return "SKIP: no other user to read as";
    std::string result;
    if (!saved) result += "a save failed; ";
    if (calls.Count(Op::kCreateTemporary) == 0) result += "no named temporary file was made; ";
    if (opened > 0) result += "another user opened " + std::to_string(opened) + " temporary files";
    return result;
  });
  if (failure.rfind("SKIP", 0) == 0) GTEST_SKIP() << failure;
  EXPECT_EQ(failure, "");
  EXPECT_EQ(dir.Get("JUXO.KEY"), kNewBytes);
  struct stat after {};
  ASSERT_EQ(stat(dir.File("JUXO.KEY").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
}

// The same on a real FUSE file system (bindfs), which makes no unnamed
// files.
TEST(ForeignFiles, OnFuseAnotherUserCannotReadTheTemporaryFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting bindfs here needs root";
  if (access("/dev/fuse", R_OK | W_OK) != 0 || system("command -v bindfs >/dev/null") != 0) {
    GTEST_SKIP() << "FUSE or bindfs is not available";
  }
  TempDir top;
  ASSERT_EQ(chmod(top.Path().c_str(), 0755), 0);
  std::filesystem::create_directory(top.File("disk"));
  std::filesystem::create_directory(top.File("game"));
  ASSERT_EQ(chmod(top.File("disk").c_str(), 0755), 0);
  ASSERT_EQ(chmod(top.File("game").c_str(), 0755), 0);
  top.Put("disk/JUXO.KEY", kOldBytes);
  ASSERT_EQ(chmod(top.File("disk/JUXO.KEY").c_str(), 0600), 0);
  const std::string game = top.File("game");
  const std::string failure = InMountNamespace([&]() -> std::string {
    const std::string command = "bindfs " + top.File("disk") + " " + game + " 2>/dev/null";
    if (system(command.c_str()) != 0) return "SKIP: bindfs could not mount";
    std::string result;
    {
      PosixSystemCalls real(game);
      FaultySystemCalls calls(real);
      PosixFiles files(calls);
      FakeClock clock;
      bool saved = true;
      const int opened = ReadsByAnotherUser(
          game,
          [&] {
            saved &= SaveLinesForTest(files, clock, "JUXO.KEY", kNewLines) == SaveStatus::kSaved;
          },
          200);
      if (opened < 0) result = "SKIP: no other user to read as";
      if (!saved) result += "a save failed; ";
      if (calls.Count(Op::kCreateTemporary) == 0) result += "no named temporary file was made; ";
      if (opened > 0)
        result += "another user opened " + std::to_string(opened) + " temporary files";
    }
    umount2(game.c_str(), MNT_DETACH);
    return result;
  });
  if (failure.rfind("SKIP", 0) == 0) GTEST_SKIP() << failure;
  EXPECT_EQ(failure, "");
  EXPECT_EQ(top.Get("disk/JUXO.KEY"), kNewBytes);
}

}  // namespace
}  // namespace juxo::test
