// The files contract on Windows: the real file calls, a holder program that
// opens the file with share mode 0, and a directory where a file would be.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/windows/windows_files.h"
#include "support/files_contract.h"

namespace juxo::test {
namespace {

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
  return wide;
}

// The holder beside this test program, holding `path` until it goes.
class Holder {
 public:
  explicit Holder(const std::string& path) {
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
    std::wstring command = L"\"" + program + L"\" \"" + Wide(path) + L"\"";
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

FilesPlatform WindowsContract() {
  return OnDisk({
      "Windows",
      [](const std::string& directory) -> std::unique_ptr<Files> {
        return std::make_unique<WindowsFiles>(directory);
      },
      [](const std::string& path) -> std::shared_ptr<void> {
        auto holder = std::make_shared<Holder>(path);
        return holder->Holding() ? holder : nullptr;
      },
      [](const TempDir& dir, const std::string& name) {
        ASSERT_NE(CreateDirectoryW(Wide(dir.File(name)).c_str(), nullptr), 0);
      },
      [](const std::string& path) -> std::uint64_t {
        HANDLE file = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 0;
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known = GetFileInformationByHandle(file, &information) != 0;
        CloseHandle(file);
        return known ? (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow
                     : 0;
      },
  });
}

INSTANTIATE_TEST_SUITE_P(Windows, FilesContract, testing::Values(WindowsContract()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
