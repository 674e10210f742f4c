// Where the utility's own executable lives.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace juxo {

// The directory part of a full path, without a trailing separator ("/" for
// the root), trailing blanks removed. Empty when the path has no directory.
std::string DirectoryOf(std::string_view path);

// The full path of a program started as `argv0`: against `cwd` when it holds
// a separator, else the first directory of `path_variable` (as in PATH) where
// `is_program` accepts it. Empty when it cannot be found.
std::string SearchProgramPath(std::string_view argv0, std::string_view cwd,
                              std::string_view path_variable,
                              const std::function<bool(const std::string&)>& is_program);

// ProgramDir of the running process, each platform's own: on POSIX from
// /proc/self/exe, else from argv0 and PATH.
std::string FindProgramDir(const char* argv0);

}  // namespace juxo
