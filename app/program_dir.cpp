/*
 * Works out program paths as text: Joined builds and normalizes them, SearchProgramPath picks one,
 * and DirectoryOf cuts off the last part. The disk is not consulted here, and whether a candidate
 * is a program is left to the caller's predicate.
 */
#include "app/program_dir.h"

#include <filesystem>

#include "util/text.h"

namespace juxo {
namespace {

std::string Joined(std::string_view directory, std::string_view name) {
  std::filesystem::path joined(directory);
  // An absolute name replaces the directory, so "/" joined with "/opt/x" stays "/opt/x".
  joined /= std::filesystem::path(name);
  return joined.lexically_normal().string();
}

}  // namespace

std::string DirectoryOf(std::string_view path) {
  std::string directory = std::filesystem::path(path).lexically_normal().parent_path().string();
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  TrimTrailing(directory);
  return directory;
}

std::string SearchProgramPath(std::string_view argv0, std::string_view cwd,
                              std::string_view path_variable,
                              const std::function<bool(const std::string&)>& is_program) {
  if (argv0.empty()) return {};
  if (argv0.find('/') != std::string_view::npos)
    return argv0.front() == '/' ? Joined("/", argv0) : Joined(cwd, argv0);
  // A bare name was found through PATH, where an empty entry means the current directory.
  while (true) {
    std::size_t end = path_variable.find(':');
    // Without a colon, end is npos and the entry is all that is left. An empty variable still
    // gives one round, which tries cwd.
    std::string_view entry = path_variable.substr(0, end);
    std::string candidate = entry.empty()          ? Joined(cwd, argv0)
                            : entry.front() == '/' ? Joined(entry, argv0)
                                                   : Joined(Joined(cwd, entry), argv0);
    if (is_program(candidate)) return candidate;
    if (end == std::string_view::npos) return {};
    path_variable.remove_prefix(end + 1);
  }
}

}  // namespace juxo
