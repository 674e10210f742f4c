// Another node on Windows for the tests: the holder program beside the test
// program (holder.cpp), holding a file with a share mode until the Holder
// goes.
#pragma once

#include <windows.h>

#include <string>

namespace juxo::test {

inline std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
  return wide;
}

// Holds `path` open for reading and writing with share mode `share` (0: as
// a DOS program does) until it goes; Holding() says whether it does.
class Holder {
 public:
  explicit Holder(const std::string& path, DWORD share = 0) {
    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    program.resize(program.find_last_of(L"\\/") + 1);
    program += L"windows_holder.exe";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, in_read = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0) ||
        !CreatePipe(&in_read, &input_, &inherit, 0)) {
      return;
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command =
        L"\"" + program + L"\" \"" + Wide(path) + L"\" - " + std::to_wstring(share);
    const bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process_) != 0;
    CloseHandle(out_write);
    CloseHandle(in_read);
    if (started) {
      char line[16] = {};
      DWORD count = 0;
      holding_ = ReadFile(out_read, line, sizeof line - 1, &count, nullptr) != 0 &&
                 std::string(line, count).rfind("holding", 0) == 0;
    }
    CloseHandle(out_read);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    if (input_ != nullptr) CloseHandle(input_);  // the end of its input lets the file go
    if (process_.hProcess != nullptr) {
      WaitForSingleObject(process_.hProcess, 10000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
  }
  bool Holding() const { return holding_; }

 private:
  HANDLE input_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool holding_ = false;
};

}  // namespace juxo::test
