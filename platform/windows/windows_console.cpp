// Placeholder until the console is written: standard streams, no key decoding.
#include "platform/windows/windows_console.h"

#include <windows.h>

#include <cstdio>

namespace juxo {

WindowsConsole::WindowsConsole() = default;
WindowsConsole::~WindowsConsole() = default;
void WindowsConsole::Restore() { std::fflush(stdout); }
int WindowsConsole::ReadKey() {
  std::fflush(stdout);
  int c = std::getchar();
  if (c == EOF) throw EndOfInput{};
  return c;
}
void WindowsConsole::Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void WindowsConsole::WriteData(std::string_view text) { Write(text); }
void WindowsConsole::WriteHostText(std::string_view text) { Write(text); }
void WindowsConsole::PutChar(unsigned char code) { std::fputc(code, stdout); }
void WindowsConsole::Pause(int milliseconds) { std::fflush(stdout); Sleep(static_cast<DWORD>(milliseconds)); }
void NapOrInterrupt(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }
void EndAfterInterruption(const Interrupted& interrupted) { ExitProcess(static_cast<UINT>(interrupted.code)); }

}  // namespace juxo
