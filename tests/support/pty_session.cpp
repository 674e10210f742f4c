/*
 * Starts a program under test either on a pseudo-terminal or with pipes on its standard streams,
 * collects what it writes, and gives how it ended. Both ways build the exec arguments first, fork,
 * and then work with non-blocking descriptors against steady-clock deadlines. In a session, Send,
 * WaitFor, Drain and WaitExit read through ReadSome, which appends to one output buffer, so output
 * taken in by one call is there for the next. Two flags carry the session's end: one says the
 * child was reaped, the other that its terminal gives no more.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/emulator.h"

namespace juxo::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without end. Part of a
// millisecond is cut off, so 0.9 ms left counts as 0, which the callers treat as time out.
int MillisecondsUntil(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

ExitStatus ExitStatusOf(int raw) {
  // An exit with 3 gives exited and code 3; a death by SIGKILL gives signaled and signal 9, with
  // code still -1.
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signaled = true;
    status.signal = WTERMSIG(raw);
  }
  return status;
}

namespace {

// argv and envp built before fork(), so the child only calls exec.
struct ExecImage {
  // The pointer arrays below point into these strings, so the strings must not change or move once
  // the constructor has run.
  std::vector<std::string> strings_argv;
  std::vector<std::string> strings_env;
  std::vector<char*> argv;
  std::vector<char*> envp;

  ExecImage(const std::string& binary, std::vector<std::string> args,
            std::vector<std::string> environment)
      : strings_argv(CommandFor(binary, std::move(args))), strings_env(std::move(environment)) {
    for (auto& s : strings_argv) argv.push_back(s.data());
    // execve finds the end of each array by its null pointer.
    argv.push_back(nullptr);
    for (auto& s : strings_env) envp.push_back(s.data());
    envp.push_back(nullptr);
  }
};

// Runs in the forked child and never returns into the test's code. _exit leaves out the exit
// handlers and the stdio buffers copied from the parent, which would otherwise be flushed twice.
[[noreturn]] void ExecChild(const std::string& directory, ExecImage& image) {
  if (chdir(directory.c_str()) != 0) _exit(126);
  execve(image.argv[0], image.argv.data(), image.envp.data());
  _exit(127);
}

// Appends what one read of `fd` gives; false at end of file or error.
bool ReadInto(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing to read just now is not the end, so the caller keeps the descriptor open.
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // 0: end of file; EIO: the terminal's other side is closed
  }
}

}  // namespace

std::vector<std::string> DefaultEnvironment() {
  std::vector<std::string> environment{"TERM=xterm", "LANG=C"};
  // Sanitizer settings reach the program under test too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    // A line feed that already follows a carriage return gets another: "a\r\n" becomes "a\r\r\n".
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Where char is signed, byte 0xE9 would be negative and print with leading FFs; as unsigned it
    // gives \xE9.
    auto code = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      // The escape is followed by a real line break, so a long output stays readable line by line.
      out += "\\n\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (code < 32 || code >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", code);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

PtySession::PtySession(const std::string& directory, std::vector<std::string> args,
                       std::vector<std::string> environment, const std::string& binary) {
  ExecImage image(binary, std::move(args), std::move(environment));
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  // The system's defaults for a new terminal, given explicitly so that the
  // test knows what the program must leave behind.
  int probe_master = -1;
  int probe_slave = -1;
  // This pair serves only to read the default settings and is closed before the real terminal is
  // made.
  if (openpty(&probe_master, &probe_slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  tcgetattr(probe_slave, &initial_);
  close(probe_slave);
  close(probe_master);
  // The child gets the terminal's other side as its controlling terminal and as all three standard
  // streams.
  pid_ = forkpty(&master_, nullptr, &initial_, &size);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) ExecChild(directory, image);
  // Programs started later must not inherit this side, or the terminal would stay open after the
  // session closes it.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Send and ReadInto count on EAGAIN here; a blocking write could stall for good against a
  // program that does not read.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // Once reaped, the pid may belong to another process, so it is no longer signalled.
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) close(master_);
}

void PtySession::Send(std::string_view keys) {
  auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (!keys.empty()) {
    ssize_t n = write(master_, keys.data(), keys.size());
    if (n > 0) {
      keys.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The program is not reading: collect its output meanwhile so neither side stalls.
      if (MillisecondsUntil(deadline) == 0) throw std::runtime_error("Send: program not reading");
      ReadSome(10);
    } else {
      return;  // the program is gone
    }
  }
}

struct termios PtySession::Settings() const {
  struct termios settings {};
  tcgetattr(master_, &settings);
  return settings;
}

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// True also when nothing came in time; only a closed terminal gives false.
bool PtySession::ReadSome(int ms) {
  if (closed_) return false;
  pollfd entry{master_, POLLIN, 0};
  int ready = poll(&entry, 1, ms);
  if (ready <= 0) return true;
  if (!ReadInto(master_, output_)) closed_ = true;
  return !closed_;
}

bool PtySession::WaitFor(std::string_view text, int timeout_ms, std::size_t from) {
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Searched before any reading, so text collected earlier is found at once, and from the same
    // offset each time, so text split over two reads is found too.
    if (from <= output_.size() && output_.find(text, from) != std::string::npos) return true;
    if (closed_ || MillisecondsUntil(deadline) == 0) return false;
    ReadSome(MillisecondsUntil(deadline));
  }
}

void PtySession::Drain(int ms) {
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  while (!closed_ && MillisecondsUntil(deadline) > 0) ReadSome(MillisecondsUntil(deadline));
}

// Ends when the child is reaped and its output is read out, or at the deadline. A timeout leaves
// the program running, so a later call can wait again; after a reaped end, the kept status is
// given.
ExitStatus PtySession::WaitExit(int timeout_ms) {
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  while (!(reaped_ && closed_)) {
    if (!reaped_) {
      int raw = 0;
      pid_t done = waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) {
        reaped_ = true;
        status_ = ExitStatusOf(raw);
      }
    }
    if (MillisecondsUntil(deadline) == 0) break;
    if (!closed_) {
      // Once the program is gone, whatever is left in the terminal is read out.
      ReadSome(reaped_ ? 50 : 20);
      if (reaped_ && !closed_) {
        pollfd entry{master_, POLLIN, 0};
        // A descendant of the program may still hold the terminal open, and then no end of file
        // comes; with the program gone, an empty terminal counts as closed.
        if (poll(&entry, 1, 0) == 0) closed_ = true;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return reaped_ ? status_ : ExitStatus{};
}

PipedRun RunPiped(const std::string& directory, std::string_view input,
                  std::vector<std::string> args, std::vector<std::string> environment,
                  int timeout_ms, const std::string& binary) {
  ExecImage image(binary, std::move(args), std::move(environment));
  int in[2], out[2], err[2];
  // The child's spare copies close at exec, while those made by dup2 stay. If it kept the write
  // end of its own input, it would never see end of file there.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

  // A program that ends before it has read all input must not kill the test.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    setsid();  // no controlling terminal: the program sees pipes only
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    ExecChild(directory, image);
  }
  close(in[0]);
  // With the parent's write ends still open, reading the output would never reach end of file.
  close(out[1]);
  close(err[1]);
  for (int fd : {in[1], out[0], err[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }

  PipedRun run;
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  bool out_open = true, err_open = true;
  while ((out_open || err_open || in[1] >= 0) && MillisecondsUntil(deadline) > 0) {
    // poll skips an entry whose descriptor is -1, which is how a finished stream drops out.
    pollfd entries[3] = {{out_open ? out[0] : -1, POLLIN, 0},
                         {err_open ? err[0] : -1, POLLIN, 0},
                         {in[1], POLLOUT, 0}};
    if (poll(entries, 3, MillisecondsUntil(deadline)) <= 0) continue;
    // Any event leads to a read, as a hangup may come without POLLIN and only the read shows the
    // end.
    if (entries[0].revents != 0 && !ReadInto(out[0], run.out)) out_open = false;
    if (entries[1].revents != 0 && !ReadInto(err[0], run.err)) err_open = false;
    if (entries[2].revents != 0) {
      ssize_t n = write(in[1], input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      // If 3 of 5 bytes are taken, the other 2 wait for the next round. Closing after the last one
      // gives the program its end of file; an error such as EPIPE also ends the feeding.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);

  int raw = 0;
  pid_t done = 0;
  // Closed streams do not mean the process has ended, so it is still awaited, within the same
  // deadline.
  while ((done = waitpid(pid, &raw, WNOHANG)) == 0 && MillisecondsUntil(deadline) > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (done == pid) {
    run.status = ExitStatusOf(raw);
  } else {
    // The status keeps its defaults here, so TimedOut() is true, and the output read so far is
    // still returned.
    kill(pid, SIGKILL);
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGPIPE, &old, nullptr);
  return run;
}

}  // namespace juxo::test
