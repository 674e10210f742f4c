// All the names of a game directory at once, for tests that compare a
// listing whole; the product takes them one at a time (Files::EachName).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/files.h"

namespace juxo::test {

// The names as EachName lists them, in its order. False, and no names, when
// the directory cannot be listed.
inline bool ListNames(Files& files, std::vector<std::string>& names) {
  names.clear();
  if (files.EachName([&](std::string_view name) { names.emplace_back(name); })) return true;
  names.clear();
  return false;
}

}  // namespace juxo::test
