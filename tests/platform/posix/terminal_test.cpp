#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/signals.h"
#include "platform/system_clock.h"

namespace juxo::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Long enough for a loaded machine; a child that spins or blocks never
// gets there.
constexpr milliseconds kDeadline{5000};

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct termios SettingsOf(int fd) {
  struct termios settings {};
  EXPECT_EQ(tcgetattr(fd, &settings), 0);
  return settings;
}

// The program's way out, as the entry takes it.
[[noreturn]] void RunTerminal(void (*body)(PosixTerminal&)) {
  try {
    PosixTerminal terminal(0, 1);
    body(terminal);
    terminal.Restore();
    _exit(0);
  } catch (const EndOfInput&) {
    _exit(1);
  } catch (const Interrupted& interrupted) {
    signals::RaiseAgain(interrupted.code);
  } catch (...) {
  }
  _exit(3);
}

// Reports every key as its number.
void EchoKeys(PosixTerminal& terminal) {
  terminal.Write("ready\n");
  for (;;) {
    const int key = terminal.ReadKey();
    terminal.Write(std::to_string(key) + " ");
    if (key == 'q') return;
  }
}

// Reads one key, is busy for a while, then echoes keys as EchoKeys does.
void BusyAfterTheFirstKey(PosixTerminal& terminal) {
  terminal.Write("ready\n");
  terminal.Write(std::to_string(terminal.ReadKey()) + " ");
  terminal.Pause(300);
  for (;;) {
    const int key = terminal.ReadKey();
    terminal.Write(std::to_string(key) + " ");
    if (key == 'q') return;
  }
}

// Reads keys up to 'q' and then reports how many came before it and a sum
// that their order weighs, after a pause once the first key is read: the
// keys that come meanwhile are gathered and wait behind those already read.
void CountKeysAfterAPause(PosixTerminal& terminal) {
  terminal.Write("ready\n");
  std::uint32_t count = 0;
  std::uint32_t sum = 0;
  for (int key = terminal.ReadKey(); key != 'q'; key = terminal.ReadKey()) {
    sum += ++count * static_cast<std::uint32_t>(key + 1);
    if (count == 1) terminal.Pause(300);
  }
  terminal.Write(std::to_string(count) + " " + std::to_string(sum) + "\n");
}

void WaitForKey(PosixTerminal& terminal) {
  terminal.Write("ready\n");
  terminal.ReadKey();
}

void PauseLong(PosixTerminal& terminal) {
  terminal.Write("ready\n");
  terminal.Pause(60'000);
}

void NapLong(PosixTerminal& terminal) {
  terminal.Write("ready\n");
  terminal.Pause(0);  // writes what is gathered
  SystemClock clock;
  clock.Nap(60'000);
}

// A child on a fresh pseudo-terminal, as a session of its own; the
// terminal's settings from before it started are kept.
class PtyChild {
 public:
  explicit PtyChild(void (*body)(PosixTerminal&), const char* term = "xterm",
                    void (*session)(void (*)(PosixTerminal&)) = nullptr) {
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    before_ = SettingsOf(slave);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      login_tty(slave);
      prctl(PR_SET_DUMPABLE, 0);  // no core file for SIGQUIT
      setenv("TERM", term, 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      if (session != nullptr) session(body);
      RunTerminal(body);
    }
    close(slave);
  }
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  int master() const { return master_; }
  const struct termios& before() const { return before_; }

  void Type(std::string_view keys) const {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads the child's output until it holds `marker`; true when it came.
  bool ReadUntil(std::string_view marker) {
    const auto end = steady_clock::now() + kDeadline;
    while (output_.find(marker) == std::string::npos) {
      const auto left = std::chrono::duration_cast<milliseconds>(end - steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd watch = {master_, POLLIN, 0};
      if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
      char bytes[256];
      const ssize_t got = read(master_, bytes, sizeof bytes);
      if (got <= 0) return false;
      output_.append(bytes, static_cast<std::size_t>(got));
    }
    return true;
  }
  const std::string& output() const { return output_; }

  void HangUp() {
    close(master_);
    master_ = -1;
  }

  // The wait status once the child has ended, or -1 at the deadline.
  int Status() {
    const auto end = steady_clock::now() + kDeadline;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(milliseconds(5));
    }
    reaped_ = true;
    return status;
  }

  pid_t pid() const { return pid_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  struct termios before_ {};
  std::string output_;
};

// xterm's rmkx: its normal cursor and keypad mode.
constexpr std::string_view kXtermKeypadOff = "\033[?1l\033>";

bool EndedBy(int status, int signal_number) {
  return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

TEST(PosixTerminalTest, KeysAreReadRawAndDecoded) {
  PtyChild child(EchoKeys);
  ASSERT_TRUE(child.ReadUntil("ready\r\n"));
  const struct termios raw = SettingsOf(child.master());
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR), 0u);
  EXPECT_NE(child.before().c_iflag & IXON, 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF), 0u) << "Ctrl-S and Ctrl-Q are keys";
  EXPECT_NE(raw.c_lflag & ISIG, 0u);
  EXPECT_NE(raw.c_oflag & OPOST, 0u);
  // Set by one call with the settings as they were read: the control
  // characters are where the driver looks for them.
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  for (int index : {VINTR, VQUIT, VERASE, VSUSP, VEOF})
    EXPECT_EQ(raw.c_cc[index], child.before().c_cc[index]) << index;

  child.Type("K\033[D\033[1;5D\r\n\x7f\b\u00e9\u20ac\x13\x11");
  EXPECT_TRUE(child.ReadUntil("75 0 75 0 115 13 10 8 8 130 19 17 "));
  child.Type("\033");  // a lone Esc, after the delay
  EXPECT_TRUE(child.ReadUntil("17 27 "));
  child.Type("q");
  EXPECT_TRUE(child.ReadUntil("27 113 "));
  const int status = child.Status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(child.output(), "ready\r\n" + std::string(kXtermKeypadOff) +
                                "75 0 75 0 115 13 10 8 8 130 19 17 27 113 ")
      << "no echo";
  EXPECT_TRUE(SameSettings(SettingsOf(child.master()), child.before()));
}

// The normal cursor and keypad mode is set after the first screen, where
// the terminal description has a string for it; the Linux console's has
// none. In it, "ESC O D" is PuTTY's Ctrl+Left, and without it the Left of
// the application cursor mode.
TEST(PosixTerminalTest, NormalKeypadModeIsSetAfterTheFirstScreen) {
  struct Case {
    const char* term;
    std::string_view written;
    const char* ctrl_left;
  };
  const Case cases[] = {{"xterm", kXtermKeypadOff, "0 115 "}, {"linux", "", "0 75 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    PtyChild child(EchoKeys, c.term);
    ASSERT_TRUE(child.ReadUntil("ready\r\n"));
    child.Type("\033ODq");
    ASSERT_TRUE(child.ReadUntil("113 "));
    EXPECT_EQ(child.output(), "ready\r\n" + std::string(c.written) + c.ctrl_left + "113 ");
  }
}

// A paste of many reads' worth, with keys of several bytes that the reads
// cut anywhere: every key comes, in order, also when the program is busy
// while the paste arrives.
TEST(PosixTerminalTest, ALongPasteGivesEveryKeyInOrder) {
  // "abcdefghi", Ctrl-Right and Left: 9 plain keys and 2 extended ones.
  const std::string block = "abcdefghi\033[1;5C\033[D";
  const std::vector<int> codes = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0, 116, 0, 75};
  constexpr int kBlocks = 6000;  // 108,000 bytes
  std::string paste;
  std::uint32_t count = 0;
  std::uint32_t sum = 0;
  for (int i = 0; i < kBlocks; ++i) {
    paste += block;
    for (int code : codes) sum += ++count * static_cast<std::uint32_t>(code + 1);
  }
  PtyChild child(CountKeysAfterAPause);
  ASSERT_TRUE(child.ReadUntil("ready\r\n"));
  child.Type(paste + "q");
  const std::string report = std::to_string(count) + " " + std::to_string(sum) + "\r\n";
  EXPECT_TRUE(child.ReadUntil(report)) << child.output();
  const int status = child.Status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Ctrl-Z in an extended form among other keys of the same read. With no
// shell to stop it (the child's process group is orphaned) the program goes
// on, as after a stop, and the other keys stay in their order.
TEST(PosixTerminalTest, SignalKeyAmongOtherKeysActsAndTheOthersKeepTheirOrder) {
  PtyChild child(EchoKeys);
  ASSERT_TRUE(child.ReadUntil("ready\r\n"));
  child.Type("ab\033[122;5ucdq");
  EXPECT_TRUE(child.ReadUntil("113 ")) << child.output();
  EXPECT_EQ(child.output(), "ready\r\n" + std::string(kXtermKeypadOff) +
                                std::string(kXtermKeypadOff) + "97 98 99 100 113 ");
  const int status = child.Status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A console whose F1 is "ESC [ M", known only from its description.
TEST(PosixTerminalTest, KeyStringsOfTheTerminalDescriptionAreLearned) {
  PtyChild child(EchoKeys, "cons25");
  ASSERT_TRUE(child.ReadUntil("ready\r\n"));
  child.Type("\033[M\033[Nq");
  EXPECT_TRUE(child.ReadUntil("0 59 0 60 113 "));
}

TEST(PosixTerminalTest, TerminatingSignalRestoresTheTerminalAndEndsByIt) {
  struct Case {
    int signal_number;
    const char* typed;  // the key that sends it, or none: kill(2)
    void (*body)(PosixTerminal&);
  };
  const Case cases[] = {
      {SIGINT, "\x03", WaitForKey},
      {SIGQUIT, "\x1c", WaitForKey},
      {SIGTERM, nullptr, WaitForKey},
      {SIGHUP, nullptr, WaitForKey},
      {SIGINT, "\x03", PauseLong},
      {SIGTERM, nullptr, PauseLong},
      {SIGTERM, nullptr, NapLong},
      // The extended forms, for which the driver raises nothing.
      {SIGINT, "\033[27;5;99~", WaitForKey},
      {SIGQUIT, "\033[92;5u", WaitForKey},
      {SIGINT, "\033[99;5u", PauseLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.signal_number)
                                    << (c.body == WaitForKey  ? " in a key read"
                                        : c.body == PauseLong ? " in a pause"
                                                              : " in a nap"));
    PtyChild child(c.body);
    ASSERT_TRUE(child.ReadUntil("ready\r\n"));
    if (c.typed != nullptr)
      child.Type(c.typed);
    else
      kill(child.pid(), c.signal_number);
    EXPECT_TRUE(EndedBy(child.Status(), c.signal_number));
    EXPECT_TRUE(SameSettings(SettingsOf(child.master()), child.before()));
  }
}

// Started with SIGHUP ignored (nohup): only the end of input tells.
void WithoutHangUpSignal(void (*body)(PosixTerminal&)) {
  signal(SIGHUP, SIG_IGN);
  RunTerminal(body);
}

TEST(PosixTerminalTest, HangUpEndsTheProgramAtOnce) {
  for (auto body : {WaitForKey, PauseLong}) {
    SCOPED_TRACE(body == PauseLong ? "in a pause" : "in a key read");
    PtyChild child(body);
    ASSERT_TRUE(child.ReadUntil("ready\r\n"));
    child.HangUp();
    const int status = child.Status();
    // The hang-up signal or the end of input, whichever the program sees first.
    EXPECT_TRUE(EndedBy(status, SIGHUP) || (WIFEXITED(status) && WEXITSTATUS(status) == 1))
        << status;

    PtyChild deaf(body, "xterm", WithoutHangUpSignal);
    ASSERT_TRUE(deaf.ReadUntil("ready\r\n"));
    deaf.HangUp();
    const int deaf_status = deaf.Status();
    EXPECT_TRUE(WIFEXITED(deaf_status) && WEXITSTATUS(deaf_status) == 1) << deaf_status;
  }
}

// Ctrl-Z needs a job-control session: a shell-like parent in the session
// runs the program as its foreground job, and continues it when told.
int g_stopped_report = -1;
int g_continue_order = -1;

void RunAsJob(void (*body)(PosixTerminal&)) {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    while (tcgetpgrp(0) != getpgrp()) usleep(1000);
    RunTerminal(body);
  }
  setpgid(job, job);
  tcsetpgrp(0, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0) _exit(4);
    if (WIFSTOPPED(status)) {
      char order = 0;
      if (write(g_stopped_report, "S", 1) != 1 || read(g_continue_order, &order, 1) != 1) _exit(5);
      kill(job, SIGCONT);
    } else {
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 6);
    }
  }
}

TEST(PosixTerminalTest, CtrlZRestoresTheTerminalAndRawModeComesBack) {
  for (const char* ctrl_z : {"\x1a", "\033[122;5u", "\033[27;5;122~"}) {
    SCOPED_TRACE(testing::Message()
                 << "Ctrl-Z as " << (ctrl_z[0] == 0x1a ? "its byte" : ctrl_z + 1));
    int report[2];
    int order[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(order), 0);
    g_stopped_report = report[1];
    g_continue_order = order[0];
    PtyChild shell(EchoKeys, "xterm", RunAsJob);
    close(report[1]);
    close(order[0]);
    ASSERT_TRUE(shell.ReadUntil("ready\r\n"));
    EXPECT_FALSE(SameSettings(SettingsOf(shell.master()), shell.before()));

    shell.Type(ctrl_z);
    struct pollfd watch = {report[0], POLLIN, 0};
    ASSERT_EQ(poll(&watch, 1, static_cast<int>(kDeadline.count())), 1);
    char stopped = 0;
    ASSERT_EQ(read(report[0], &stopped, 1), 1);
    EXPECT_TRUE(SameSettings(SettingsOf(shell.master()), shell.before()));

    ASSERT_EQ(write(order[1], "C", 1), 1);
    const auto end = steady_clock::now() + kDeadline;
    while ((SettingsOf(shell.master()).c_lflag & ICANON) != 0 && steady_clock::now() < end)
      std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(SettingsOf(shell.master()).c_lflag & (ICANON | ECHO), 0u);
    shell.Type("xq");
    EXPECT_TRUE(shell.ReadUntil("120 113 "));
    // The mode again after the stop, whoever had the terminal meanwhile.
    EXPECT_EQ(shell.output(), "ready\r\n" + std::string(kXtermKeypadOff) +
                                  std::string(kXtermKeypadOff) + "120 113 ");
    const int status = shell.Status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(report[0]);
    close(order[1]);
  }
}

// The tests below run the terminal in this process, on pipes and sockets.
class Locale {
 public:
  explicit Locale(const char* name) {
    if (const char* old = std::getenv("LC_ALL")) old_ = old, had_ = true;
    setenv("LC_ALL", name, 1);
  }
  ~Locale() {
    if (had_)
      setenv("LC_ALL", old_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

 private:
  std::string old_;
  bool had_ = false;
};

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void Put(std::string_view bytes) const {
    ASSERT_EQ(write(fd[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseRead() {
    if (fd[0] >= 0) close(fd[0]);
    fd[0] = -1;
  }
  void CloseWrite() {
    if (fd[1] >= 0) close(fd[1]);
    fd[1] = -1;
  }
  int fd[2] = {-1, -1};
};

void CallersHandler(int) {}

// What the process had for each handled signal is put back when the
// terminal goes: an ignored one (nohup, a background job) stays ignored
// all along, and the signal mask is left as it was.
TEST(PosixTerminalTest, SignalActionsArePutBackAndIgnoredOnesStayIgnored) {
  using Handler = void (*)(int);
  struct Case {
    const char* name;
    Handler before;
  };
  const Case cases[] = {
      {"default", SIG_DFL}, {"ignored", SIG_IGN}, {"the caller's handler", CallersHandler}};
  auto handler_of = [](int signal_number) {
    struct sigaction action {};
    sigaction(signal_number, nullptr, &action);
    return action.sa_handler;
  };
  sigset_t caller_mask;
  sigset_t outer;
  sigemptyset(&caller_mask);
  sigaddset(&caller_mask, SIGUSR1);
  sigaddset(&caller_mask, SIGQUIT);
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &caller_mask, &outer), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<struct sigaction> saved(signals::kHandled.size());
    for (std::size_t i = 0; i < signals::kHandled.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = c.before;
      sigemptyset(&action.sa_mask);
      ASSERT_EQ(sigaction(signals::kHandled[i], &action, &saved[i]), 0);
    }
    {
      Pipe in;
      Pipe out;
      PosixTerminal terminal(in.fd[0], out.fd[1]);
      for (int s : signals::kHandled) {
        SCOPED_TRACE(strsignal(s));
        const Handler now = handler_of(s);
        if (c.before == SIG_IGN || s == SIGPIPE) {
          EXPECT_EQ(now, SIG_IGN);
        } else {
          EXPECT_NE(now, SIG_IGN);
          EXPECT_NE(now, c.before);
        }
      }
      sigset_t mask;
      pthread_sigmask(SIG_SETMASK, nullptr, &mask);
      for (int s : {SIGUSR1, SIGQUIT, SIGINT, SIGHUP, SIGTERM, SIGTSTP, SIGCONT, SIGPIPE})
        EXPECT_EQ(sigismember(&mask, s), sigismember(&caller_mask, s)) << strsignal(s);
    }
    for (std::size_t i = 0; i < signals::kHandled.size(); ++i) {
      EXPECT_EQ(handler_of(signals::kHandled[i]), c.before) << strsignal(signals::kHandled[i]);
      sigaction(signals::kHandled[i], &saved[i], nullptr);
    }
  }
  pthread_sigmask(SIG_SETMASK, &outer, nullptr);
}

// A script's bytes are keys as they come, undecoded: 0 and a code is an
// extended key, an escape is Esc.
TEST(PosixTerminalTest, PipedBytesAreKeysUntilTheEnd) {
  Pipe in;
  Pipe out;
  in.Put(std::string("n12\r\033[", 6) + std::string("\0K\0", 3));
  in.CloseWrite();
  PosixTerminal terminal(in.fd[0], out.fd[1]);
  std::vector<int> keys;
  for (int i = 0; i < 9; ++i) keys.push_back(terminal.ReadKey());
  EXPECT_EQ(keys, (std::vector<int>{'n', '1', '2', 13, 27, '[', 0, 'K', 0}));
  EXPECT_THROW(terminal.ReadKey(), EndOfInput);
  EXPECT_THROW(terminal.ReadKey(), EndOfInput);
}

// Sets an environment variable for the life of the object.
class Variable {
 public:
  Variable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~Variable() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// One write(2) per key read: a packet socket keeps each write apart. The
// locale and $TERM decide how bytes from 128 on are shown.
TEST(PosixTerminalTest, OutputIsGatheredAndWrittenBeforeEachKeyRead) {
  struct Case {
    const char* locale;
    const char* term;
    std::string program;
    std::string data;
  };
  const Case cases[] = {
      {"C.UTF-8", "xterm", "Name \u00e9: ___\b\b\b", "a\u2190\u2022\u00e9\u25d9\u00a2 caf\u00e9"},
      {"C", "xterm", "Name \x82: ___\b\b\b", "a????? caf\xc3\xa9"},
      {"C", "syncterm", "Name \x82: ___\b\b\b", "a??\x82?\x9b caf\xc3\xa9"},
      {"C", "ANSI-BBS", "Name \x82: ___\b\b\b", "a??\x82?\x9b caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << c.term);
    Locale use(c.locale);
    Variable term("TERM", c.term);
    Pipe in;
    int screen[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, screen), 0);
    in.Put("ab");
    {
      PosixTerminal terminal(in.fd[0], screen[0]);
      auto written = [&screen] {
        std::vector<std::string> writes;
        char bytes[512];
        ssize_t got = 0;
        while ((got = recv(screen[1], bytes, sizeof bytes, MSG_DONTWAIT)) > 0)
          writes.emplace_back(bytes, static_cast<std::size_t>(got));
        return writes;
      };
      terminal.Write("Name \x82: ");
      for (int i = 0; i < 3; ++i) terminal.PutChar('_');
      for (int i = 0; i < 3; ++i) terminal.PutChar('\b');
      EXPECT_TRUE(written().empty());
      EXPECT_EQ(terminal.ReadKey(), 'a');
      EXPECT_EQ(written(), std::vector<std::string>{c.program});
      terminal.PutChar('a');
      terminal.PutChar('\x1b');
      terminal.WriteData("\x07\x82\n\x9b");
      terminal.WriteHostText(" caf\xc3\xa9");
      EXPECT_EQ(terminal.ReadKey(), 'b');
      EXPECT_EQ(written(), std::vector<std::string>{c.data});
    }
    close(screen[0]);
    close(screen[1]);
  }
}

TEST(PosixTerminalTest, FailedOutputEndsTheProgramLikeTheEndOfInput) {
  Pipe in;
  Pipe out;
  in.Put("abc");
  out.CloseRead();
  PosixTerminal terminal(in.fd[0], out.fd[1]);
  terminal.Write("gone");  // EPIPE, not a SIGPIPE that kills
  EXPECT_THROW(terminal.ReadKey(), EndOfInput);
  EXPECT_THROW(terminal.Pause(10), EndOfInput);
}

TEST(PosixTerminalTest, PauseIsARealSleepAndKeysWait) {
  Pipe in;
  Pipe out;
  in.Put("x");
  in.CloseWrite();  // the end of input does not cut the pause short
  PosixTerminal terminal(in.fd[0], out.fd[1]);
  const auto start = steady_clock::now();
  terminal.Pause(150);
  EXPECT_GE(steady_clock::now() - start, milliseconds(150));
  EXPECT_EQ(terminal.ReadKey(), 'x');
}

// Esc, then a letter 100 ms later: two keys with the usual delay, Alt and
// the letter when ESCDELAY asks for a longer one.
// An Esc held behind another key whose delay runs out while the program is
// busy stays an Esc, whatever arrives before the next key read.
TEST(PosixTerminalTest, HeldEscTimesOutWhileTheProgramIsBusy) {
  PtyChild child(BusyAfterTheFirstKey);
  ASSERT_TRUE(child.ReadUntil("ready\r\n"));
  child.Type("a\033");
  std::this_thread::sleep_for(milliseconds(150));
  child.Type("xq");
  EXPECT_TRUE(child.ReadUntil("97 27 120 113 ")) << child.output();
}

TEST(PosixTerminalTest, EscDelayComesFromTheEnvironment) {
  for (const char* delay : {"", "2000"}) {
    SCOPED_TRACE(delay);
    if (*delay != '\0')
      setenv("ESCDELAY", delay, 1);
    else
      unsetenv("ESCDELAY");
    PtyChild child(EchoKeys);
    ASSERT_TRUE(child.ReadUntil("ready\r\n"));
    child.Type("\033");
    std::this_thread::sleep_for(milliseconds(100));
    child.Type("xq");
    EXPECT_TRUE(child.ReadUntil(*delay != '\0' ? "0 45 113 " : "27 120 113 ")) << child.output();
  }
  unsetenv("ESCDELAY");
}

}  // namespace
}  // namespace juxo::test
