// The files contract on Windows: the real file calls, a holder program that
// opens the file with share mode 0 (holder.h), and a
// directory where a file would be.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "holder.h"
#include "platform/windows/windows_files.h"
#include "support/files_contract.h"

namespace juxo::test {
namespace {

// Gives the shared suite its Windows side as callbacks: one makes the Files under test, the others
// act on the directory through direct Win32 calls or a second process.
FilesPlatform WindowsContract() {
  return OnDisk({
      "Windows",
      [](const std::string& directory) -> std::unique_ptr<Files> {
        return std::make_unique<WindowsFiles>(directory);
      },
      [](const std::string& path) -> std::shared_ptr<void> {
        auto holder = std::make_shared<Holder>(path);
        // The caller owns the hold: when the last pointer goes, ~Holder ends the child's input and
        // waits for it. Null means the child never got the file open.
        return holder->Holding() ? holder : nullptr;
      },
      [](const TempDir& dir, const std::string& name) {
        ASSERT_NE(CreateDirectoryW(Wide(dir.File(name)).c_str(), nullptr), 0);
      },
      [](const std::string& path) -> std::uint64_t {
        // Asking for attributes alone gets past another handle's share mode, so a held file can
        // still be identified; a reparse point is opened itself, not its target.
        HANDLE file = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 0;
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known = GetFileInformationByHandle(file, &information) != 0;
        CloseHandle(file);
        // Widened before the shift, since a 32-bit DWORD cannot be shifted by 32: high 1 and low 2
        // give 0x100000002.
        return known ? (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow
                     : 0;
      },
  });
}

INSTANTIATE_TEST_SUITE_P(Windows, FilesContract, testing::Values(WindowsContract()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
