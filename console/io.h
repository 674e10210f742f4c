// The outside world as the screens see it, passed by reference everywhere:
// the console, the game directory's files and the clock. It lives in
// console/, the lowest layer that sees all three.
#pragma once

#include "console/console.h"
#include "util/clock.h"
#include "util/files.h"

namespace juxo {

struct Io {
  Console& console;
  Files& files;
  Clock& clock;
};

}  // namespace juxo
