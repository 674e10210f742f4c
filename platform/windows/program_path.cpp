/*
 * Cuts a module path at its last separator and re-encodes the rest from UTF-16 through AppendUtf8.
 */
#include "platform/windows/program_path.h"

#include "util/cp437.h"

namespace juxo {

std::string DirectoryOfModulePath(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring_view::npos) return {};
  // A file in a drive's root, "C:\a.exe", leaves "C:".
  path = path.substr(0, separator);
  // UTF-16 to UTF-8, a surrogate pair as one character.
  std::string directory;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char32_t character = path[i];
    if (character >= 0xD800 && character <= 0xDBFF && i + 1 < path.size() &&
        path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the increment keeps the low half from
      // being encoded again.
      character = 0x10000 + ((character - 0xD800) << 10) + (path[++i] - 0xDC00);
    }
    AppendUtf8(directory, character);
  }
  return directory;
}

}  // namespace juxo
