// The outside world as the screens see it, passed by reference everywhere.
#pragma once

namespace juxo {

class Console;
class Files;
class Clock;

struct Io {
  Console& console;
  Files& files;
  Clock& clock;
};

}  // namespace juxo
