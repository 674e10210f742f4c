/*
 * Runs a program on its own pseudo-terminal and times, feeds and reaps it from the parent's side.
 * The constructor forks; from then on the program's output comes in through ReadSome, which
 * appends it to output_. That string is never shortened, so an offset taken earlier stays good for
 * WaitFor and Paste. reaped_ records that the child has been waited for, after which its pid may
 * belong to another process and must not be signalled. A traced child stops at its exec, so
 * StopAtFirstOutput has to come before any wait for output.
 */
#include "bench/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace juxo::bench {

// Keeps the fraction: 1500 microseconds give 1.5.
double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

PtyProcess::PtyProcess(const std::string& binary, const std::string& directory,
                       const std::vector<std::string>& environment,
                       const std::vector<std::string>& args, bool traced) {
  // Everything the child needs is prepared before the fork: it only execs.
  std::vector<std::string> args_copy = args;
  std::vector<char*> argv;
  // The pointers lead into the strings of args_copy, so that vector must not change or go away
  // before the exec.
  for (std::string& arg : args_copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copy = environment;
  std::vector<char*> envp;
  for (std::string& entry : env_copy) envp.push_back(entry.data());
  envp.push_back(nullptr);
  struct winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;

  started_ = Clock::now();
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  // The child leaves by _exit, which skips the exit handlers and stdio buffers copied from the
  // parent. A failure here does not reach the constructor's caller as an exception; it shows later
  // as exit status 125, 126 or 127.
  if (pid_ == 0) {
    // Comes before the exec, so a relative `binary` is looked up from `directory`.
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Without O_NONBLOCK a write to a full terminal would block here while the program blocks on
  // output nobody reads.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

bool PtyProcess::StopAtFirstOutput(const std::function<void()>& at_stop) {
  int status = 0;
  // The stop at the exec, then one at every entry to and exit from a call;
  // a signal that stops it otherwise is passed on.
  if (waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) return false;
  // ptrace(2) takes its address and data as pointers, whatever they hold.
  auto as_data = [](long value) { return reinterpret_cast<void*>(value); };
  // TRACESYSGOOD sets bit 0x80 in the stop signal of a system call, which tells it from a plain
  // SIGTRAP; EXITKILL ends the child if this process dies.
  if (ptrace(PTRACE_SETOPTIONS, pid_, nullptr,
             as_data(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) != 0)
    return false;
  int pass = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid_, nullptr, as_data(pass)) != 0) return false;
    if (waitpid(pid_, &status, 0) != pid_) return false;
    if (!WIFSTOPPED(status)) {
      reaped_ = true;
      return false;
    }
    pass = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A plain SIGTRAP is swallowed, since delivering it would by default kill the program.
      pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
      continue;
    }
    struct __ptrace_syscall_info info = {};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, as_data(sizeof info), &info) <= 0) return false;
    // Only the entry counts: the kernel has not yet carried out the write, so at_stop runs before
    // these bytes reach the terminal. The detach then lets the call proceed.
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_write &&
        info.entry.args[0] == 1) {
      at_stop();
      return ptrace(PTRACE_DETACH, pid_, nullptr, nullptr) == 0;
    }
  }
}

PtyProcess::~PtyProcess() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyProcess::Send(std::string_view keys) {
  while (!keys.empty()) {
    ssize_t written = write(master_, keys.data(), keys.size());
    if (written < 0 && errno == EAGAIN) {
      // Reading for a millisecond makes room for a program stuck on its own output, so that it can
      // get back to taking keys.
      Drain(1);
      continue;
    }
    if (written <= 0) throw std::runtime_error("write to the terminal failed");
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::optional<Clock::time_point> PtyProcess::Paste(std::string_view bytes, std::string_view text,
                                                   std::size_t from, int timeout_ms) {
  // One deadline covers both the writing and the wait for `text`; WaitFor gets only what is left.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!bytes.empty()) {
    ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::runtime_error("write to the terminal failed");
    }
    // The terminal's queue is full: wait until it takes more, and keep the
    // output drained so that the program never waits on it.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return std::nullopt;
    struct pollfd ready = {master_, POLLIN | POLLOUT, 0};
    int got = poll(&ready, 1, static_cast<int>(left));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    if ((ready.revents & POLLIN) != 0) {
      if (!ReadSome(Clock::now() + std::chrono::milliseconds(1))) return std::nullopt;
    } else if ((ready.revents & POLLOUT) == 0) {
      return std::nullopt;  // a hang-up: the program has ended
    }
  }
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return WaitFor(text, from, static_cast<int>(std::max<long long>(left, 0)));
}

bool PtyProcess::ReadSome(Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so that 0.4 ms left polls for 1 ms instead of spinning on 0. Just past the
    // deadline, -0.4 ms rounds to 0, which still allows one look without waiting.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return false;
    struct pollfd ready = {master_, POLLIN, 0};
    int got = poll(&ready, 1, static_cast<int>(left));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    char buffer[65536];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return false;  // EIO: the slave side is closed, the program has ended
  }
}

std::optional<Clock::time_point> PtyProcess::WaitFor(std::string_view text, std::size_t from,
                                                     int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Searches again from `from` after each read, so a text split over two reads is found.
    if (output_.size() >= from && output_.find(text, from) != std::string::npos) {
      return Clock::now();
    }
    if (!ReadSome(deadline)) return std::nullopt;
  }
}

void PtyProcess::Drain(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (ReadSome(deadline)) {
  }
}

Ending PtyProcess::Wait(int timeout_ms) {
  Ending ending;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = wait4(pid_, &status, WNOHANG, &ending.usage);
    if (done == pid_) {
      reaped_ = true;
      ending.exited = WIFEXITED(status);
      // A signal counts as 128 plus its number, as in a shell: SIGKILL (9) gives 137.
      ending.status = ending.exited ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return ending;
    }
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      // The status is not taken over, so a timeout keeps -1 while the usage is still filled in.
      wait4(pid_, &status, 0, &ending.usage);
      reaped_ = true;
      return ending;
    }
    // Keep the terminal drained so the program never blocks on output.
    if (!ReadSome(std::min(deadline, Clock::now() + std::chrono::milliseconds(1)))) {
      // ReadSome fails at once when the terminal is closed but the process not yet reaped; the 0.2
      // ms pause keeps that from being a busy loop.
      struct timespec pause = {0, 200000};
      nanosleep(&pause, nullptr);
    }
  }
}

Ending PtyProcess::Stop() {
  Ending ending;
  if (reaped_ || pid_ <= 0) return ending;
  kill(pid_, SIGKILL);
  int status = 0;
  // A process that had already ended by itself is unaffected by the kill and reports its own exit
  // status.
  if (wait4(pid_, &status, 0, &ending.usage) == pid_) {
    ending.exited = WIFEXITED(status);
    ending.status = ending.exited ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  reaped_ = true;
  return ending;
}

std::optional<long> PtyProcess::WriteCalls() const {
  return IoCounter("syscw:");
}

std::optional<long> PtyProcess::IoCounter(std::string_view key) const {
  // The entry goes away when the process is reaped, so counters must be read before Wait or Stop.
  std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
  std::string name;
  long value = 0;
  // Splits at blanks, so the colon stays part of the name and `key` must include it.
  while (io >> name >> value) {
    if (name == key) return value;
  }
  return std::nullopt;
}

// The full name of `name` in the first directory of PATH that has it as a
// program, or nothing.
std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view left = path != nullptr ? path : "";
  while (!left.empty()) {
    std::size_t end = left.find(':');
    std::string directory(left.substr(0, end));
    left.remove_prefix(end == std::string_view::npos ? left.size() : end + 1);
    // An empty entry means the current directory: "/bin::/opt" tries /bin, then ".", then /opt.
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> Environment(const std::string& lang) {
  std::vector<std::string> env = {"TERM=xterm", "LANG=" + lang, "HOME=/nonexistent"};
  // With PATH unset the entry is left out, not passed on empty.
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  return env;
}

}  // namespace juxo::bench
