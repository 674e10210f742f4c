// The program entry: the terminal, the game directory, and the ways out.
#include <csignal>
#include <cstdio>
#include <exception>

#include "app/program.h"
#include "app/program_dir.h"
#include "console/console.h"
#include "console/terminal.h"
#include "util/file_system.h"
#include "util/io.h"

int main(int argc, char** argv) {
  // --help and --version answer before the terminal or any file is touched.
  if (auto answer = juxo::CommandLineAnswer(argc, argv)) {
    std::fputs(answer->c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }

  // A file size limit then makes a write fail (EFBIG), reported as a full
  // disk is, instead of killing the program with the terminal still raw.
  // Whatever program this one ever starts must get SIGXFSZ back at default.
  std::signal(SIGXFSZ, SIG_IGN);

  juxo::Program program;
  program.ProgramDir = juxo::FindProgramDir(argc > 0 ? argv[0] : nullptr);
  try {
    juxo::PosixTerminal term(0, 1);
    juxo::SystemClock clock;
    juxo::PosixFileSystem files(".");
    juxo::Io io{term, files, clock};
    try {
      juxo::RunProgram(io, program);
    } catch (const juxo::EndOfInput&) {
      // The keyboard is gone: nothing more is written.
      term.Restore();
      return 1;
    } catch (const juxo::Interrupted& interrupted) {
      term.Restore();
      juxo::RaiseAgain(interrupted.signal_number);
    } catch (const std::exception& error) {
      term.Restore();
      std::fprintf(stderr, "juxocfg: %s\n", error.what());
      return 1;
    } catch (...) {
      term.Restore();
      return 1;
    }
    term.Restore();
    return 0;
  } catch (const std::exception& error) {
    // The terminal or the directory could not be set up.
    std::fprintf(stderr, "juxocfg: %s\n", error.what());
    return 1;
  }
}
