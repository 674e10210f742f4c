// The Windows path rule by which FindProgramDir (program_dir_windows.cpp)
// gives the utility's own directory from the module's file name: plain
// strings, no system call, so that it is tested as it is.
#pragma once

#include <string>
#include <string_view>

namespace juxo {

// The directory part of a full path as GetModuleFileNameW gives it (UTF-16),
// in UTF-8, without the separator ("\" or "/") that ends it: a surrogate
// pair is one character, a lone surrogate is written as its own code. Empty
// when the path holds no separator.
std::string DirectoryOfModulePath(std::wstring_view path);

}  // namespace juxo
