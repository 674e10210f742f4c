// What the program needs of the machine it runs on, and the factories that
// give the running platform's pieces to the program entry (app/main.cpp):
// the whole platform for the menus, the game directory's files alone for the
// commands that only read and report, and the program's own directory. Each
// platform (platform/posix, platform/windows) implements this header; it
// sees util and console, never the application above it.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"
#include "util/clock.h"
#include "util/cp437.h"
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

// The files of the current directory alone, for the commands that only read
// (--list, --check): no terminal is set up and no signal handled. Throws
// std::exception when the directory cannot be opened.
std::unique_ptr<Files> MakeGameDirectoryFiles();

// The directory of the running program's executable, without a trailing
// separator: on POSIX from /proc/self/exe, else from `argv0` (argv[0], or
// null) and PATH; on Windows from the module's file name. Empty when it
// cannot be found.
std::string FindProgramDir(const char* argv0);

// For the commands that only write to standard output and standard error
// (--help, --version, --list, --check), never for the menus: a write that
// cannot be made (a pipe whose reader is gone, the file size limit) then
// fails and is reported by the write itself, instead of ending the program
// by a signal. On POSIX, SIGPIPE and SIGXFSZ are ignored from here on; on
// Windows such a write fails anyway, and nothing is done.
void OutputFailuresAsErrors();

// Makes `path` the current directory, as -C asks, before anything else is
// set up. False, with the system's reason for it in `reason`, when it cannot
// be entered.
bool EnterDirectory(const std::string& path, std::string& reason);

// True when standard output is a terminal (a console on Windows), which is
// shown only the safe display of a file's bytes.
bool OutputIsTerminal();

// How standard output shows the bytes from 128 to 255, as the console's:
// the locale's character set, or a terminal known to show CP437.
Charset OutputCharset();

}  // namespace juxo
