// Where the running program's executable lives, on POSIX.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/program_path.h"

namespace juxo {

std::string FindProgramDir(const char* argv0) {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a longer target short without an error and adds no terminator. A result that
  // fills all 4096 bytes may therefore be incomplete, and goes on to the search below as a failure
  // does.
  if (length > 0 && static_cast<std::size_t>(length) < buffer.size())
    return DirectoryOf(std::string_view(buffer.data(), static_cast<std::size_t>(length)));

  std::string cwd;
  if (char* here = getcwd(nullptr, 0)) {
    cwd = here;
    std::free(here);
  }
  const char* path_variable = std::getenv("PATH");
  // A null argv0 becomes an empty name, which ends in an empty directory.
  std::string path = SearchProgramPath(
      argv0 ? argv0 : "", cwd, path_variable ? path_variable : "",
      [](const std::string& candidate) { return access(candidate.c_str(), X_OK) == 0; });
  return DirectoryOf(path);
}

}  // namespace juxo
