// The stream modes of the files interface, each with the name a DOS
// program gives it, for tables of cases that run over all of them.
#pragma once

#include "util/files.h"

namespace juxo::test {

inline constexpr OpenMode kModes[] = {OpenMode::kReadText, OpenMode::kWriteText,
                                      OpenMode::kReadAppendText, OpenMode::kReadBinary};

inline const char* ModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadText:
      return "rt";
    case OpenMode::kWriteText:
      return "wt";
    case OpenMode::kReadAppendText:
      return "a+t";
    case OpenMode::kReadBinary:
      return "rb";
  }
  return "?";
}

}  // namespace juxo::test
