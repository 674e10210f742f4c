// The POSIX platform: the terminal on the standard streams, the game
// directory's files through the system calls, and the system's clock.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/signals.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/terminal.h"
#include "platform/system_clock.h"

namespace juxo {
namespace {

class PosixPlatform final : public Platform {
 public:
  PosixPlatform() : terminal_(0, 1), calls_("."), files_(calls_) {}

  Console& console() override { return terminal_; }
  Files& files() override { return files_; }
  Clock& clock() override { return clock_; }
  void Restore() override { terminal_.Restore(); }
  [[noreturn]] void EndAfterInterruption(const Interrupted& interrupted) override {
    terminal_.Restore();
    signals::RaiseAgain(interrupted.code);
  }

 private:
  PosixTerminal terminal_;
  SystemClock clock_;
  PosixSystemCalls calls_;
  PosixFiles files_;
};

}  // namespace

std::unique_ptr<Files> MakeGameDirectoryFiles() {
  return std::make_unique<PosixFiles>(std::make_unique<PosixSystemCalls>("."));
}

bool EnterDirectory(const std::string& path, std::string& reason) {
  // Walked as the game directory's files are, so that -C never takes a
  // link there that a file's look-up would refuse: the BBS user's link to
  // one of root's directories, say. Its start is opened as a path, which
  // asks no more of the directory than chdir(2) does.
  const int start = open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (start < 0) {
    reason = std::strerror(errno);
    return false;
  }
  WalkedDirectory walked;
  try {
    // Its own directory is never used: every name is taken against `start`.
    PosixSystemCalls calls("/");
    walked = WalkToDirectory(calls, start, path);
  } catch (const std::system_error& error) {
    walked.error = -error.code().value();
  }
  close(start);
  if (walked.descriptor < 0) {
    reason = walked.error == 0 ? "a symbolic link on the way is not trusted"
                               : std::strerror(-walked.error);
    return false;
  }
  const int entered = fchdir(walked.descriptor);
  const int error = errno;
  close(walked.descriptor);
  if (entered == 0) return true;
  reason = std::strerror(error);
  return false;
}

bool OutputIsTerminal() {
  return isatty(STDOUT_FILENO) != 0;
}

Charset OutputCharset() {
  return TerminalCharset();
}

void OutputFailuresAsErrors() {
  // A write then fails with EPIPE or EFBIG. Whatever program this one ever
  // starts must get both signals back at default.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::unique_ptr<Platform> MakePlatform() {
  // A file size limit then makes a write fail (EFBIG), reported as a full
  // disk is, instead of killing the program with the terminal still raw.
  // Whatever program this one ever starts must get SIGXFSZ back at default.
  std::signal(SIGXFSZ, SIG_IGN);
  return std::make_unique<PosixPlatform>();
}

}  // namespace juxo
