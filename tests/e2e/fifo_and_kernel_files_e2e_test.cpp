// The real program meets a configuration file that is no file: a link that
// another user planted, pointing at a FIFO on which a daemon waits for a
// reader, and a link to a file of the kernel's; a FIFO with a waiting writer,
// or a device, under JUXO.KEY or a node file's own name. Every command and
// the menus report the file as unreadable and never open what stands there:
// the writer is never woken, and a trace of the system calls shows every
// configuration file's name opened only as a path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/faulty_system_calls.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

TEST(FifoAndKernelFilesEndToEnd, AFifoBehindAPlantedLinkIsNeverOpened) {
  TempDir dir;
  TempDir elsewhere;
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    std::filesystem::copy_file(std::string(JUXO_SOURCE_DIR) + "/examples/demo/" + name,
                               dir.File(name));
  }
  const std::string fifo = elsewhere.File("daemon.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  std::filesystem::create_symlink(fifo, dir.File("JUXO2.CFG"));
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(dir.File("JUXO2.CFG").c_str(), 65534, 65534), 0);
  }
  std::filesystem::create_symlink("/proc/self/status", dir.File("JUXO3.CFG"));
  const pid_t writer = fork();
  if (writer == 0) {
    int descriptor = open(fifo.c_str(), O_WRONLY);  // waits for a reader
    _exit(descriptor >= 0 ? 0 : 1);
  }
  // However the test ends, the writer is let go and reaped.
  struct Release {
    std::string fifo;
    pid_t writer;
    ~Release() {
      const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      int status = 0;
      waitpid(writer, &status, 0);
      if (reader >= 0) close(reader);
    }
  } release{fifo, writer};
  const std::vector<std::string> environment = {"TERM=xterm", "LANG=C.UTF-8"};

  const PipedRun list = RunPiped(dir.Path(), "", {"--list"}, environment);
  EXPECT_TRUE(list.status.Exited(0));
  EXPECT_NE(list.out.find("\nNode 2  JUXO2.CFG  (unreadable)\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\nNode 3  JUXO3.CFG  (unreadable)\n"), std::string::npos) << list.out;
  const PipedRun check = RunPiped(dir.Path(), "", {"--check"}, environment);
  EXPECT_TRUE(check.status.Exited(1));
  EXPECT_NE(check.out.find("JUXO2.CFG"), std::string::npos) << check.out;
  // The menus: ] onto node 2 and node 3, whose moves save; then quit.
  PtySession menus(dir.Path(), {}, environment);
  ASSERT_TRUE(menus.WaitFor("Enter Selection", 10000));
  menus.Send("s");
  ASSERT_TRUE(menus.WaitFor("Node Setup Menu", 10000));
  const std::size_t before = menus.Size();
  menus.Send("]");
  ASSERT_TRUE(menus.WaitFor("Can't open JUXO2.CFG", 10000, before));
  // Two loads of JUXO2.CFG fail, each with its pause of 5 seconds.
  ASSERT_TRUE(menus.WaitFor("(1) Node Number       : 2", 20000, before))
      << Escaped(menus.Output().substr(before));
  menus.Send("qq");
  EXPECT_TRUE(menus.WaitExit().Exited(0));

  usleep(100'000);
  int status = 0;
  EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the FIFO was opened";
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("JUXO2.CFG")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("JUXO3.CFG")));
}

void CopyDemo(const TempDir& dir) {
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    std::filesystem::copy_file(std::string(JUXO_SOURCE_DIR) + "/examples/demo/" + name,
                               dir.File(name));
  }
  // A second node, so that a --set of all nodes and the menus' moves have
  // somewhere to go.
  std::filesystem::copy_file(dir.File("JUXO1.CFG"), dir.File("JUXO2.CFG"));
}

// Every command that reads or writes the files, each run with a waiting
// writer of its own on the FIFO.
const std::vector<std::vector<std::string>> kCommands = {
    {"--list"},
    {"--check"},
    {"--get", "all"},
    {"--get", "global"},
    {"--set", "global", "PlaysPerDay=7"},
    {"--set", "1", "SystemName=Changed"},
    {"--set", "all", "InactivityTimeout=90"},
    {"-n", "--set", "global", "PlaysPerDay=7"},
    {"-n", "--set", "1", "SystemName=Changed"},
    {"--export"},
};

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

TEST(FifoAndKernelFilesEndToEnd, AFifoUnderAConfigurationFilesNameIsNeverOpened) {
  const std::vector<std::string> environment = {"TERM=xterm", "LANG=C.UTF-8"};
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    CopyDemo(dir);
    std::filesystem::remove(dir.File(name));
    ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0666), 0);
    for (const std::vector<std::string>& command : kCommands) {
      SCOPED_TRACE(Joined(command));
      BlockedFifoWriter writer(dir.File(name));
      ASSERT_TRUE(writer.Blocked());
      const PipedRun run = RunPiped(dir.Path(), "", command, environment);
      EXPECT_TRUE(run.status.Exited(0) || run.status.Exited(1)) << run.err;
      EXPECT_FALSE(writer.Woken()) << "the FIFO was opened: " << run.out << run.err;
    }
    // The menus: the node setup menu, [ and ] (whose moves list the
    // directory and save), N and M on the main menu, then quit.
    BlockedFifoWriter writer(dir.File(name));
    ASSERT_TRUE(writer.Blocked());
    PtySession menus(dir.Path(), {}, environment);
    ASSERT_TRUE(menus.WaitFor("Enter Selection", 10000)) << Escaped(menus.Output());
    menus.Send("m");
    menus.Drain(300);
    menus.Send("s");
    ASSERT_TRUE(menus.WaitFor("Node Setup Menu", 20000)) << Escaped(menus.Output());
    const std::size_t before = menus.Size();
    menus.Send("]");
    ASSERT_TRUE(menus.WaitFor("Node Number", 20000, before)) << Escaped(menus.Output());
    menus.Send("[");
    menus.Drain(500);
    menus.Send("qq");
    EXPECT_TRUE(menus.WaitExit(30000).Exited(0)) << Escaped(menus.Output());
    EXPECT_FALSE(writer.Woken()) << "the menus opened the FIFO";
    struct stat status {};
    ASSERT_EQ(lstat(dir.File(name).c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
  }
}

TEST(FifoAndKernelFilesEndToEnd, ADeviceUnderANodeFilesNameIsNeverOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "a device node needs root";
  TempDir dir;
  CopyDemo(dir);
  std::filesystem::remove(dir.File("JUXO1.CFG"));
  // 1:3, the null device: an open would read nothing and write into nowhere.
  if (mknod(dir.File("JUXO1.CFG").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod: " << std::strerror(errno);
  }
  const int probe = open(dir.File("JUXO1.CFG").c_str(), O_RDONLY);
  if (probe < 0) GTEST_SKIP() << "the temporary directory's mount allows no devices";
  close(probe);
  const std::vector<std::string> environment = {"TERM=xterm", "LANG=C.UTF-8"};
  const PipedRun list = RunPiped(dir.Path(), "", {"--list"}, environment);
  EXPECT_NE(list.out.find("\nNode 1  JUXO1.CFG  (unreadable)\n"), std::string::npos) << list.out;
  const PipedRun set = RunPiped(dir.Path(), "", {"--set", "1", "SystemName=X"}, environment);
  EXPECT_TRUE(set.status.Exited(1));
  EXPECT_NE(set.err.find("JUXO1.CFG"), std::string::npos) << set.err;
  struct stat status {};
  ASSERT_EQ(lstat(dir.File("JUXO1.CFG").c_str(), &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// Whether `path`'s last part is the name of a configuration file, in any
// case: JUXO.KEY, JUXO<n>.CFG.
bool IsConfigurationName(const std::string& path) {
  std::string base = path.substr(path.rfind('/') + 1);
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::regex kName(R"(JUXO(\.KEY|[0-9]+\.CFG))");
  return std::regex_match(base, kName);
}

// From strace's lines: no configuration file's name is ever opened but as a
// path (O_PATH); and every open of a descriptor through /proc/self/fd
// follows the status of that O_PATH descriptor. Empty when so, else what
// broke it.
std::string CheckTrace(const std::string& trace) {
  static const std::regex kOpen(
      R"re(^(\d+) +(?:openat\([^,]+, |open\()"([^"]*)", ([A-Z_|0-9]+)[^=]*= (-?\d+))re");
  static const std::regex kStatus(
      R"re(^(\d+) +(?:fstat\((\d+),|newfstatat\((\d+), "", |statx\((\d+), "", ))re");
  std::istringstream lines(trace);
  std::string line;
  std::string wrong;
  // pid and descriptor of each name opened with O_PATH, and whether its
  // status has been asked since.
  std::map<std::pair<std::string, std::string>, bool> paths;
  int name_opens = 0;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, kOpen)) {
      const std::string pid = match[1], path = match[2], flags = match[3], result = match[4];
      if (IsConfigurationName(path)) {
        ++name_opens;
        if (flags.find("O_PATH") == std::string::npos)
          wrong += "opened as more than a path: " + line + "\n";
        if (result[0] != '-') paths[{pid, result}] = false;
      }
      static const std::regex kProcFd(R"(^/proc/self/fd/(\d+)$)");
      std::smatch fd;
      if (std::regex_match(path, fd, kProcFd)) {
        auto found = paths.find({pid, fd[1]});
        if (found != paths.end() && !found->second) {
          wrong += "reopened before its status: " + line + "\n";
        }
      }
    } else if (std::regex_search(line, match, kStatus)) {
      const std::string descriptor = match[2].matched   ? match[2]
                                     : match[3].matched ? match[3]
                                                        : match[4];
      auto found = paths.find({match[1], descriptor});
      if (found != paths.end()) found->second = true;
    } else if (line.find("close(") != std::string::npos) {
      static const std::regex kClose(R"(^(\d+) +close\((\d+)\))");
      std::smatch closed;
      if (std::regex_search(line, closed, kClose)) paths.erase({closed[1], closed[2]});
    }
  }
  if (name_opens == 0) wrong += "the trace shows no open of a configuration file\n";
  return wrong;
}

TEST(FifoAndKernelFilesEndToEnd, ATraceShowsEveryConfigurationFileOpenedAsAPathFirst) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no strace at " << strace;
  TempDir dir;
  CopyDemo(dir);
  const std::vector<std::string> environment = {"TERM=xterm", "LANG=C.UTF-8"};
  const std::vector<std::vector<std::string>> commands = {
      {"--list"},
      {"--check"},
      {"--get", "all"},
      {"--export"},
      {"--set", "1", "SystemName=Traced"},
      {"--set", "global", "PlaysPerDay=9"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(Joined(command));
    const std::string trace = dir.File("trace.txt");
    std::vector<std::string> args = {
        "-f",          "-qq", "-o", trace, "-e", "trace=open,openat,close,fstat,newfstatat,statx",
        JUXOCFG_BINARY};
    args.insert(args.end(), command.begin(), command.end());
    const PipedRun run = RunPiped(dir.Path(), "", args, environment, 30000, strace);
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    if (!run.status.Exited(0) && text.str().empty()) {
      GTEST_SKIP() << "strace cannot trace here (ptrace not permitted?): " << run.err;
    }
    std::filesystem::remove(trace);
    EXPECT_TRUE(run.status.Exited(0) || run.status.Exited(1)) << run.err;  // --check's findings
    EXPECT_EQ(CheckTrace(text.str()), "");
  }
}

}  // namespace
}  // namespace juxo::test
