// A code point as UTF-8 bytes, for tests that compare glyphs.
#pragma once

#include <string>

#include "util/cp437.h"

namespace juxo::test {

inline std::string Utf8(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

}  // namespace juxo::test
