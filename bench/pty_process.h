// The program under measurement, started on a pseudo-terminal of its own.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace juxo::bench {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration);

struct Ending {
  bool exited = false;  // false: killed or timed out
  int status = -1;
  struct rusage usage = {};
};

class PtyProcess {
 public:
  // Starts `binary` in `directory` with exactly `environment`, on an 80x25
  // terminal, as argv[0] "juxocfg" or `args` (argv[0] first). Throws
  // std::runtime_error when it cannot start.
  // With `traced`, the child asks to be traced before its exec, so that the
  // caller can stop it at a system call of its choice (StopAtFirstOutput).
  PtyProcess(const std::string& binary, const std::string& directory,
             const std::vector<std::string>& environment,
             const std::vector<std::string>& args = {"juxocfg"}, bool traced = false);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The moment just before the fork.
  Clock::time_point Started() const { return started_; }

  void Send(std::string_view keys);
  // Writes all of `bytes` as fast as the terminal takes them, reading the
  // output meanwhile, then reads until the output from `from` on holds
  // `text`; gives the moment the read that completed it returned, or nothing
  // at the deadline.
  std::optional<Clock::time_point> Paste(std::string_view bytes, std::string_view text,
                                         std::size_t from, int timeout_ms = 10000);

  // Reads until the output from offset `from` on holds `text`; gives the
  // moment the read that completed it returned, or nothing at the deadline.
  std::optional<Clock::time_point> WaitFor(std::string_view text, std::size_t from = 0,
                                           int timeout_ms = 10000);
  // Reads whatever arrives within `ms`.
  void Drain(int ms);
  // Reads to the end of the output and reaps the process (killed at the
  // deadline), with its resource usage.
  Ending Wait(int timeout_ms = 10000);
  // Kills the process and reaps it, with its resource usage.
  Ending Stop();

  // For a traced process: lets it run until it enters its first write(2)
  // to standard output, calls `at_stop` there, and lets it go on untraced.
  // False when it ended or failed before such a write.
  bool StopAtFirstOutput(const std::function<void()>& at_stop);

  const std::string& Output() const { return output_; }
  std::size_t Size() const { return output_.size(); }

  // Write-family system calls the process has made so far, as the kernel
  // counts them (/proc/<pid>/io, syscw), or nothing where that is not shown.
  std::optional<long> WriteCalls() const;
  // Any counter of /proc/<pid>/io by its key ("rchar:" for the bytes that
  // read calls returned), or nothing where it is not shown.
  std::optional<long> IoCounter(std::string_view key) const;

 private:
  // One read with a deadline; false at the deadline or the end of output.
  bool ReadSome(Clock::time_point deadline);

  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  Clock::time_point started_;
  std::string output_;
};

// The full name of `name` in the first directory of PATH that has it as a
// program, or nothing.
std::optional<std::string> FindOnPath(const std::string& name);

// The environment the program is started with: TERM=xterm, LANG=`lang`,
// a HOME that does not exist, and this process's PATH.
std::vector<std::string> Environment(const std::string& lang = "C.UTF-8");

}  // namespace juxo::bench
