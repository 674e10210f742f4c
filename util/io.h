// The outside world as the screens see it, passed by reference everywhere.
#pragma once

namespace juxo {

class Console;
class FileSystem;
class Clock;

struct Io {
  Console& console;
  FileSystem& files;
  Clock& clock;
};

}  // namespace juxo
