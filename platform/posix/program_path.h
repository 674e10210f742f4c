// The POSIX path rules by which FindProgramDir (program_dir_posix.cpp) finds
// the utility's own directory when /proc cannot tell it: plain strings, no
// system call, so that they are tested as they are.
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

}  // namespace juxo
