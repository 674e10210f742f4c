// The POSIX platform: the terminal on the standard streams, the game
// directory's files through the system calls, and the system's clock.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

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
  if (chdir(path.c_str()) == 0) return true;
  reason = std::strerror(errno);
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
