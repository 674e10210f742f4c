// Runs the real juxocfg for end-to-end tests.
//
// PtySession starts the binary on a pseudo-terminal (80x24) in a given
// directory with a given environment, so it sees a real terminal on all three
// standard streams. Keys are written with Send(); everything the program
// writes is collected and can be awaited with deadlines:
//
//   TempDir dir;
//   PtySession session(dir.Path());
//   ASSERT_TRUE(session.WaitFor("Enter Selection or (Q) to Quit to DOS"));
//   session.Send("q");
//   ExitStatus end = session.WaitExit();
//   EXPECT_TRUE(end.Exited(0));
//
// The terminal's output processing turns each line feed the program writes
// into CR LF; Crlf() gives that form of an expected text.
//
// RunPiped() is the other way in: stdin is a pipe fed with given bytes (then
// closed), stdout and stderr are pipes, and the run is awaited to its end.
//
// Every wait has a deadline; a program still running when its session goes is
// killed (SIGKILL, by its own pid) and reaped.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

namespace juxo::test {

// The environment a session gets unless told otherwise: nothing but these.
std::vector<std::string> DefaultEnvironment();  // TERM=xterm, LANG=C

// How a process ended. A wait that ran out of time has neither flag set.
struct ExitStatus {
  bool exited = false;  // ended by exit(): `code` holds its status
  int code = -1;
  bool signaled = false;  // ended by a signal: `signal` holds its number
  int signal = 0;

  bool Exited(int status) const { return exited && code == status; }
  bool TimedOut() const { return !exited && !signaled; }
};

// The status that waitpid reported, decoded.
ExitStatus ExitStatusOf(int raw);

// "\n" -> "\r\n", as a terminal with output processing shows a text.
std::string Crlf(std::string_view text);

// Printable form of bytes for failure messages (\r, \n, \xNN escaped).
std::string Escaped(std::string_view bytes);

class PtySession {
 public:
  // Starts `binary` (JUXOCFG_BINARY by default) with `args` (argv[1..]) in
  // `directory`, with exactly `environment`. Throws std::runtime_error when
  // no pseudo-terminal can be had (a failed exec shows as exit status 127,
  // a missing directory as 126).
  explicit PtySession(const std::string& directory, std::vector<std::string> args = {},
                      std::vector<std::string> environment = DefaultEnvironment(),
                      const std::string& binary = JUXOCFG_BINARY);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Writes bytes to the program's terminal, as if typed.
  void Send(std::string_view keys);

  // Reads until the output since `from` (an offset into Output()) contains
  // `text`, or the deadline passes. True when found.
  bool WaitFor(std::string_view text, int timeout_ms = 10000, std::size_t from = 0);

  // Reads whatever arrives within `ms` milliseconds.
  void Drain(int ms);

  // All bytes the program has written so far (only what has been read: call
  // WaitFor, Drain or WaitExit first).
  const std::string& Output() const { return output_; }
  std::size_t Size() const { return output_.size(); }

  // Waits for the end of the program, reading its output meanwhile.
  ExitStatus WaitExit(int timeout_ms = 10000);

  pid_t Pid() const { return pid_; }

  // The settings of the program's terminal now, and those it started with.
  struct termios Settings() const;
  const struct termios& InitialSettings() const { return initial_; }

 private:
  // Reads once, waiting at most `ms`; false once the terminal is closed.
  bool ReadSome(int ms);

  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  bool closed_ = false;
  ExitStatus status_;
  std::string output_;
  struct termios initial_ {};
};

// The settings that matter to a program on the terminal are the same.
bool SameSettings(const struct termios& a, const struct termios& b);

struct PipedRun {
  ExitStatus status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `binary` in `directory` with `input` on a pipe as its standard input
// (closed after the last byte) and waits up to `timeout_ms` for its end.
PipedRun RunPiped(const std::string& directory, std::string_view input,
                  std::vector<std::string> args = {},
                  std::vector<std::string> environment = DefaultEnvironment(),
                  int timeout_ms = 10000, const std::string& binary = JUXOCFG_BINARY);

}  // namespace juxo::test
