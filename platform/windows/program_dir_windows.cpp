// Where the running program's executable lives, on Windows: the directory
// part of GetModuleFileNameW's path, in UTF-8, without a trailing separator.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/windows/program_path.h"

namespace juxo {

std::string FindProgramDir(const char*) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return DirectoryOfModulePath(path);
}

}  // namespace juxo
