// Where the running program's executable lives, on Windows: the directory
// part of GetModuleFileNameW's path, in UTF-8, without a trailing separator.
#include <windows.h>

#include <string>

#include "app/program_dir.h"
#include "console/cp437.h"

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
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  path.resize(separator);
  // UTF-16 to UTF-8, a surrogate pair as one character.
  std::string directory;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char32_t character = path[i];
    if (character >= 0xD800 && character <= 0xDBFF && i + 1 < path.size() &&
        path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
      character = 0x10000 + ((character - 0xD800) << 10) + (path[++i] - 0xDC00);
    }
    AppendUtf8(directory, character);
  }
  return directory;
}

}  // namespace juxo
