// What the program needs of the machine it runs on, and the one factory that
// gives the running platform's pieces to the program entry. Each platform
// (platform/posix, platform/windows) implements this header.
#pragma once

#include <memory>

#include "console/console.h"
#include "util/clock.h"
#include "util/files.h"

namespace juxo {

class Platform {
 public:
  virtual ~Platform() = default;

  virtual Console& console() = 0;
  // The files of the game directory, the current one at start-up.
  virtual Files& files() = 0;
  virtual Clock& clock() = 0;

  // Writes what is still gathered and gives the terminal back its settings.
  // Safe to call more than once; the platform's end calls it too.
  virtual void Restore() = 0;

  // Ends the program as the interruption asks, once the terminal is given
  // back (on POSIX: by the same signal, so that the parent sees it).
  [[noreturn]] virtual void EndAfterInterruption(const Interrupted& interrupted) = 0;
};

// The console on the standard streams, the files of the current directory
// and the system's clock. Throws std::exception when the terminal or the
// directory cannot be set up.
std::unique_ptr<Platform> MakePlatform();

}  // namespace juxo
