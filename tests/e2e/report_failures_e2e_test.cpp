// The real program where its output cannot be written or its memory runs
// out: a pipe whose reader has gone, the file size limit on a file as
// standard output, a full device, and an address-space limit. Each command
// must end with status 2 and say why on standard error where that still
// works, never die of a signal (SIGPIPE, SIGXFSZ) or an uncaught exception.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/emulator.h"
#include "support/node_files.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define JUXO_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JUXO_TEST_UNDER_ASAN 1
#endif
#endif

namespace juxo::test {
namespace {

// AddressSanitizer reserves terabytes of address space for its shadow: no
// address-space limit leaves it room to start.
#ifdef JUXO_TEST_UNDER_ASAN
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif

constexpr const char* kMainPrompt = "  Enter Selection or (Q) to Quit to DOS";

struct Limits {
  std::optional<rlim_t> file_size;      // RLIMIT_FSIZE, bytes
  std::optional<rlim_t> address_space;  // RLIMIT_AS, bytes
};

struct Ended {
  ExitStatus status;
  std::string err;  // empty when standard error went to `out` too
};

std::string Describe(const ExitStatus& status) {
  if (status.exited) return "exit status " + std::to_string(status.code);
  if (status.signaled) return "signal " + std::to_string(status.signal);
  return "no end within the deadline";
}

// Runs juxocfg with `args` in `directory`, standard input /dev/null, standard
// output `out` (taken over and closed here), standard error a pipe of its
// own or `out` as well, under `limits`. SIGPIPE and SIGXFSZ are at their
// defaults, as a shell starts a program, whatever this process has.
// `meanwhile` runs once the program is started.
Ended RunWith(const std::string& directory, std::vector<std::string> args, int out, bool err_to_out,
              Limits limits, const std::function<void()>& meanwhile = {}) {
  std::vector<std::string> environment = DefaultEnvironment();
  args = CommandFor(JUXOCFG_BINARY, std::move(args));
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    const int none = open("/dev/null", O_RDONLY);
    if (none < 0 || dup2(none, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err_to_out ? out : err[1], 2) < 0 || chdir(directory.c_str()) != 0) {
      _exit(126);
    }
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    if (limits.file_size) {
      const rlimit limit{*limits.file_size, *limits.file_size};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (limits.address_space) {
      const rlimit limit{*limits.address_space, *limits.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out);
  close(err[1]);
  Ended ended;
  if (meanwhile) meanwhile();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{err[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t count = read(err[0], buffer, sizeof buffer);
    if (count <= 0) break;
    ended.err.append(buffer, static_cast<std::size_t>(count));
  }
  close(err[0]);
  int raw = 0;
  pid_t done = 0;
  while ((done = waitpid(child, &raw, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == child) {
    ended.status = ExitStatusOf(raw);
  } else {
    kill(child, SIGKILL);
    waitpid(child, &raw, 0);
  }
  return ended;
}

std::string CannotWrite(int error) {
  return std::string("juxocfg: the output cannot be written: ") + std::strerror(error) + "\n";
}

// A board whose --list and --check both write more than a page: 40 nodes,
// each with a drop file that is not one of the six.
void PutBigBoard(const TempDir& dir) {
  dir.Put("JUXO.KEY", "Board\r\nSERIAL\r\n5\r\n1\r\n");
  for (int node = 1; node <= 40; ++node) {
    std::vector<std::string> lines{NodeHeader(node)};
    for (const std::string& line : NodeSettings("Board " + std::to_string(node))) {
      lines.push_back(line);
    }
    lines[2] = "BBSDir C:\\BBS\\NODE" + std::to_string(node) + "\\DOOR.SY";
    dir.Put("JUXO" + std::to_string(node) + ".CFG", CrLfFile(lines));
  }
}

const char* const kCommands[] = {"--help", "--version", "--list", "--check"};

// What each command writes when it can, and its status then.
struct Normal {
  std::string out;
  int status;
};

Normal NormalRun(const TempDir& dir, const char* command) {
  const PipedRun run = RunPiped(dir.Path(), "", {command});
  return {run.out, run.status.exited ? run.status.code : -1};
}

TEST(ReportOutputE2E, OutputThatCannotBeWrittenGivesStatusTwo) {
  TempDir dir;
  PutBigBoard(dir);
  TempDir outputs;
  const bool full_device = access("/dev/full", W_OK) == 0;
  for (const char* command : kCommands) {
    const Normal normal = NormalRun(dir, command);
    ASSERT_EQ(normal.status, std::string(command) == "--check" ? 1 : 0) << command;
    ASSERT_GT(normal.out.size(), 16u) << command;

    {
      SCOPED_TRACE(std::string(command) + " to a pipe whose reader is gone");
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      close(ends[0]);
      const Ended ended = RunWith(dir.Path(), {command}, ends[1], false, {});
      EXPECT_TRUE(ended.status.Exited(2)) << Describe(ended.status);
      EXPECT_EQ(ended.err, CannotWrite(EPIPE));
    }
    {
      SCOPED_TRACE(std::string(command) + " with standard error on the same closed pipe");
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      close(ends[0]);
      const Ended ended = RunWith(dir.Path(), {command}, ends[1], true, {});
      EXPECT_TRUE(ended.status.Exited(2)) << Describe(ended.status);
    }
    {
      SCOPED_TRACE(std::string(command) + " to a file under a file size limit of 16 bytes");
      const std::string file = outputs.File(std::string(command).substr(2) + ".out");
      const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(descriptor, 0);
      const Ended ended = RunWith(dir.Path(), {command}, descriptor, false,
                                  {.file_size = 16, .address_space = std::nullopt});
      EXPECT_TRUE(ended.status.Exited(2)) << Describe(ended.status);
      EXPECT_EQ(ended.err, CannotWrite(EFBIG));
      // What fits under the limit was written; no more.
      EXPECT_EQ(outputs.Get(std::string(command).substr(2) + ".out"), normal.out.substr(0, 16));
    }
    if (full_device) {
      SCOPED_TRACE(std::string(command) + " to a full device");
      const int descriptor = open("/dev/full", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(descriptor, 0);
      const Ended ended = RunWith(dir.Path(), {command}, descriptor, false, {});
      EXPECT_TRUE(ended.status.Exited(2)) << Describe(ended.status);
      EXPECT_EQ(ended.err, CannotWrite(ENOSPC));
    }
  }
}

// `juxocfg --list | head -c1`: the reader takes one byte and goes while
// the program is still writing into a pipe of one page.
TEST(ReportOutputE2E, AReaderThatGoesMidwayGivesStatusTwo) {
  TempDir dir;
  PutBigBoard(dir);
  for (const char* command : {"--list", "--check"}) {
    SCOPED_TRACE(command);
    const Normal normal = NormalRun(dir, command);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const int page = fcntl(ends[1], F_SETPIPE_SZ, 4096);
    ASSERT_GE(page, 4096);
    ASSERT_GT(normal.out.size(), static_cast<std::size_t>(page)) << "the output fits the pipe";
    char first = 0;
    ssize_t got = 0;
    const Ended ended = RunWith(dir.Path(), {command}, ends[1], false, {}, [&] {
      got = read(ends[0], &first, 1);
      close(ends[0]);
    });
    ASSERT_EQ(got, 1);
    EXPECT_EQ(first, normal.out[0]);
    EXPECT_TRUE(ended.status.Exited(2)) << Describe(ended.status);
    EXPECT_EQ(ended.err, CannotWrite(EPIPE));
  }
}

// A file of exactly the largest size accepted, 1 MiB, whose board name is
// one long line.
std::string LargestNodeFile() {
  std::vector<std::string> lines{NodeHeader(1)};
  for (const std::string& line : NodeSettings("B")) lines.push_back(line);
  const std::size_t size = CrLfFile(lines).size();
  lines[1] += std::string(1048576 - size, 'x');
  return CrLfFile(lines);
}

// The least address-space limit, to 128 KiB, under which `command` ends
// well in `directory`.
std::optional<rlim_t> LeastLimit(const std::string& directory, const char* command,
                                 const std::string& scratch) {
  auto fits = [&](rlim_t limit) {
    const int out = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return false;
    const Ended ended = RunWith(directory, {command}, out, false,
                                {.file_size = std::nullopt, .address_space = limit});
    return ended.status.exited && (ended.status.code == 0 || ended.status.code == 1);
  };
  rlim_t low = rlim_t{1} << 20;
  rlim_t high = rlim_t{256} << 20;
  if (!fits(high)) return std::nullopt;
  while (high - low > (rlim_t{128} << 10)) {
    const rlim_t middle = low + (high - low) / 2;
    (fits(middle) ? high : low) = middle;
  }
  return high;
}

// The demo game directory's files: an ordinary board.
void PutDemoBoard(const TempDir& dir) {
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    std::filesystem::copy_file(std::string(JUXO_SOURCE_DIR) + "/examples/demo/" + name,
                               dir.File(name));
  }
}

// Memory that runs out while a command reads or reports a file: status 2
// and one line, never an uncaught exception; what was written before is
// the start of what the command writes. The limit is the least under which
// an ordinary board fits, too little for a node file of 1 MiB. And the
// commands hold one file at a time: forty hard links to that file take no
// more than the one.
TEST(ReportOutputE2E, OutOfMemoryInTheReportsGivesStatusTwo) {
  if (kUnderAsan) GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
  TempDir small;
  PutDemoBoard(small);
  TempDir one;
  one.Put("JUXO.KEY", "Board\r\nSERIAL\r\n5\r\n1\r\n");
  one.Put("JUXO1.CFG", LargestNodeFile());
  TempDir many;
  many.Put("JUXO.KEY", "Board\r\nSERIAL\r\n5\r\n1\r\n");
  many.Put("JUXO1.CFG", LargestNodeFile());
  for (int node = 2; node <= 40; ++node) {
    ASSERT_EQ(link(many.File("JUXO1.CFG").c_str(),
                   many.File("JUXO" + std::to_string(node) + ".CFG").c_str()),
              0)
        << std::strerror(errno);
  }
  TempDir outputs;
  for (const char* command : {"--list", "--check"}) {
    SCOPED_TRACE(command);
    const std::string file = outputs.File(std::string(command).substr(2));
    const std::optional<rlim_t> ordinary = LeastLimit(small.Path(), command, file);
    ASSERT_TRUE(ordinary);
    const std::string normal = NormalRun(one, command).out;

    const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    const Ended ended = RunWith(one.Path(), {command}, descriptor, false,
                                {.file_size = std::nullopt, .address_space = *ordinary});
    EXPECT_TRUE(ended.status.Exited(2)) << Describe(ended.status) << " " << ended.err;
    EXPECT_EQ(ended.err, "juxocfg: out of memory\n");
    const std::string written = outputs.Get(std::string(command).substr(2));
    EXPECT_EQ(normal.substr(0, written.size()), written);

    // Forty files of 1 MiB fit where one does, with a little room to spare.
    const std::optional<rlim_t> largest = LeastLimit(one.Path(), command, file);
    ASSERT_TRUE(largest);
    const int again = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(again, 0);
    const Ended forty =
        RunWith(many.Path(), {command}, again, false,
                {.file_size = std::nullopt, .address_space = *largest + (rlim_t{2} << 20)});
    EXPECT_TRUE(forty.status.exited && forty.status.code <= 1)
        << Describe(forty.status) << " " << forty.err;
  }
}

// Down from the least limit under which a command ends well to the one under
// which the program cannot even be loaded (the loader's status 127): under
// every limit between, the program ends well or says that memory ran out,
// never aborts. Near the bottom the C++ runtime has no room for its reserve
// for exceptions, so that the first failing allocation cannot even throw.
TEST(ReportOutputE2E, UnderEveryLimitTheProgramStartsUnderItEndsWithStatusTwoAtWorst) {
  if (kUnderAsan) GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
  TempDir board;
  PutDemoBoard(board);
  TempDir outputs;
  const std::string file = outputs.File("out");
  const std::optional<rlim_t> least = LeastLimit(board.Path(), "--list", file);
  ASSERT_TRUE(least);
  int ran_out = 0;
  // The bound ends the walk where no loader could work any more.
  for (rlim_t limit = *least; limit > (rlim_t{1} << 20); limit -= rlim_t{8} << 10) {
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    const Ended ended = RunWith(board.Path(), {"--list"}, out, false,
                                {.file_size = std::nullopt, .address_space = limit});
    SCOPED_TRACE(std::to_string(limit >> 10) + " KiB: " + Describe(ended.status) + " " + ended.err);
    if (ended.status.Exited(127)) break;
    ASSERT_TRUE(ended.status.exited) << "no signal ends it";
    if (ended.status.code == 2) {
      EXPECT_EQ(ended.err, "juxocfg: out of memory\n");
      ++ran_out;
    } else {
      EXPECT_LE(ended.status.code, 1);
    }
  }
  EXPECT_GT(ran_out, 0) << "some limit lets the program start but not end";
}

// A node's file as the game writes it.
std::string GoodNodeFile(int node) {
  std::vector<std::string> lines{NodeHeader(node)};
  for (const std::string& line : NodeSettings("Board " + std::to_string(node))) {
    lines.push_back(line);
  }
  return CrLfFile(lines);
}

// The commands keep only a few bytes for each name of the directory: a
// board of the most node files the count goes to, 32,767, spelled in both
// cases as DOS programs and emulators leave them (every third in small
// letters, every hundredth in both), among as many names of other files,
// fits in the address space of a board of one node with 2 MiB to spare,
// and is reported in full.
TEST(ReportOutputE2E, TheMostNodeFilesFitWhereOneDoes) {
  if (kUnderAsan) GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
  constexpr int kNodes = 32767;
  const std::string key = "Board\r\nSERIAL\r\n5\r\n1\r\n";
  TempDir one;
  one.Put("JUXO.KEY", key);
  one.Put("JUXO1.CFG", GoodNodeFile(1));
  TempDir most;
  most.Put("JUXO.KEY", key);
  for (int node = 1; node <= kNodes; ++node) {
    const std::string number = std::to_string(node);
    const std::string bytes = GoodNodeFile(node);
    if (node % 3 != 0 || node % 100 == 0) most.Put("JUXO" + number + ".CFG", bytes);
    if (node % 3 == 0 || node % 100 == 0) most.Put("juxo" + number + ".cfg", bytes);
    most.Put("DOOR" + number + ".SYS", "");
  }
  TempDir outputs;
  const std::string file = outputs.File("out");
  for (const char* command : {"--list", "--check"}) {
    SCOPED_TRACE(command);
    const std::optional<rlim_t> least = LeastLimit(one.Path(), command, file);
    ASSERT_TRUE(least);
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    const Ended ended =
        RunWith(most.Path(), {command}, out, false,
                {.file_size = std::nullopt, .address_space = *least + (rlim_t{2} << 20)});
    // The spellings in both cases are problems, so --check ends with 1.
    EXPECT_TRUE(ended.status.Exited(std::string(command) == "--check" ? 1 : 0))
        << Describe(ended.status) << " " << ended.err;
    EXPECT_EQ(ended.err, "");
    const std::string written = outputs.Get("out");
    if (std::string(command) == "--list") {
      EXPECT_NE(written.find("\nNode 32767  JUXO32767.CFG\n"), std::string::npos);
      EXPECT_NE(written.find("\nNode 32766  juxo32766.cfg\n"), std::string::npos);
      EXPECT_NE(written.find("\nNode 32700  JUXO32700.CFG  (also juxo32700.cfg, not used)\n"),
                std::string::npos);
    } else {
      EXPECT_TRUE(written.ends_with("\n327 problems, 0 notes.\n"))
          << written.substr(written.size() > 200 ? written.size() - 200 : 0);
    }
  }
}

// The peak of the program's address space so far, in KiB (VmPeak).
std::optional<long> PeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmPeak:")) return std::stol(line.substr(7));
  }
  return std::nullopt;
}

// The menus: the limit lets the main menu up, and the load of a node file
// of 1 MiB after S runs out. The terminal is given back, then the message.
TEST(ReportOutputE2E, OutOfMemoryInTheMenusGivesTheTerminalBackAndStatusTwo) {
  if (kUnderAsan) GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
  TempDir dir;
  dir.Put("JUXO.KEY", "Board\r\nSERIAL\r\n5\r\n0\r\n");
  const std::string node = LargestNodeFile();
  dir.Put("JUXO1.CFG", node);
  // The program's own address space at the main menu, through the same
  // shell that sets the limit below.
  long peak = 0;
  {
    PtySession session(dir.Path(), {"-c", "exec " + EmulatorForShell() + "\"$0\"", JUXOCFG_BINARY},
                       DefaultEnvironment(), "/bin/sh");
    ASSERT_TRUE(session.WaitFor(kMainPrompt));
    const std::optional<long> measured = PeakKib(session.Pid());
    ASSERT_TRUE(measured);
    peak = *measured;
    session.Send("q");
    ASSERT_TRUE(session.WaitExit().Exited(0));
  }
  // A MiB more than that: far less than the load of the file takes.
  const std::string limit = std::to_string(peak + 1024);
  PtySession session(
      dir.Path(),
      {"-c", "ulimit -v " + limit + " && exec " + EmulatorForShell() + "\"$0\"", JUXOCFG_BINARY},
      DefaultEnvironment(), "/bin/sh");
  ASSERT_TRUE(session.WaitFor(kMainPrompt)) << "the limit of " << limit << " KiB is too low:\n"
                                            << Escaped(session.Output());
  const std::size_t mark = session.Size();
  session.Send("s");
  const ExitStatus end = session.WaitExit();
  EXPECT_TRUE(end.Exited(2)) << Describe(end) << "\n" << Escaped(session.Output().substr(mark));
  EXPECT_TRUE(session.Output().substr(mark).ends_with("juxocfg: out of memory\r\n"))
      << Escaped(session.Output().substr(mark));
  EXPECT_TRUE(SameSettings(session.Settings(), session.InitialSettings()));
  EXPECT_EQ(dir.Get("JUXO1.CFG"), node);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG"}));
}

}  // namespace
}  // namespace juxo::test
