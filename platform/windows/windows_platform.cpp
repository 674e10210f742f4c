// The Windows platform: the console, the files of the current directory and
// the system's clock.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/system_clock.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_files.h"

namespace juxo {
namespace {

class WindowsPlatform final : public Platform {
 public:
  Console& console() override { return console_; }
  Files& files() override { return files_; }
  Clock& clock() override { return clock_; }
  void Restore() override { console_.Restore(); }
  // Status 130 for Ctrl-C and Ctrl-Break, as a shell reports SIGINT on
  // POSIX; 129 for the end of the session (a closed window), as for a
  // hang-up, which the waiting handler lets happen before the system's time
  // limit.
  [[noreturn]] void EndAfterInterruption(const Interrupted& interrupted) override {
    console_.Restore();
    const auto type = static_cast<DWORD>(interrupted.code);
    ExitProcess(type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? 130 : 129);
  }

 private:
  WindowsFiles files_;
  WindowsConsole console_;
  SystemClock clock_;
};

}  // namespace

std::unique_ptr<Platform> MakePlatform() {
  return std::make_unique<WindowsPlatform>();
}

// The path comes in the ANSI code page, as every word of the command line.
bool EnterDirectory(const std::string& path, std::string& reason) {
  if (SetCurrentDirectoryA(path.c_str()) != 0) return true;
  const DWORD error = GetLastError();
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, text, sizeof text, nullptr);
  reason.assign(text, length);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "error " + std::to_string(error);
  return false;
}

std::unique_ptr<Files> MakeGameDirectoryFiles() {
  return std::make_unique<WindowsFiles>();
}

bool OutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// The commands that only report write bytes to standard output: CP437 as it
// stands, as the DOS utility wrote to its screen.
Charset OutputCharset() {
  return Charset::kCp437;
}

// Windows has no signal for a failed write: WriteFile reports it.
void OutputFailuresAsErrors() {}

}  // namespace juxo
