// The program entry and the composition root: the one file that knows both
// the application (app/, node/) and the platform beneath it, and puts them
// together. Here too are the game directory, and the ways out.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "app/overview.h"
#include "app/program.h"
#include "console/console.h"
#include "console/io.h"
#include "platform/platform.h"

namespace {

constexpr int kCannotGoOn = 2;  // output unwritable, directory unreadable, memory gone

// Writes all of `text` to `stream`. When it cannot, the reason (errno of the
// call that failed); 0 when all was written.
int WriteAll(const std::string& text, std::FILE* stream) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0 ||
      std::ferror(stream)) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

// The commands' answer on standard output: its own status, or 2 with the
// reason on standard error when it cannot all be written.
int Answer(const std::string& text, int status) {
  const int error = WriteAll(text, stdout);
  if (error == 0) return status;
  std::fprintf(stderr, "juxocfg: the output cannot be written: %s\n", std::strerror(error));
  return kCannotGoOn;
}

int OutOfMemory() {
  std::fputs("juxocfg: out of memory\n", stderr);
  return kCannotGoOn;
}

// --list and --check: the directory's files alone, no terminal.
int RunOverview(juxo::Command command) {
  std::unique_ptr<juxo::Files> files;
  try {
    files = juxo::MakeGameDirectoryFiles();
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "juxocfg: the current directory cannot be read: %s\n", error.what());
    return kCannotGoOn;
  }
  const juxo::Charset charset = juxo::OutputCharset();
  try {
    const juxo::CommandResult result = command == juxo::Command::kList
                                           ? juxo::ListCommand(*files, charset)
                                           : juxo::CheckCommand(*files, charset);
    WriteAll(result.err, stderr);
    return Answer(result.out, result.status);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

int Run(int argc, char** argv) {
  // --help and --version answer before the terminal or any file is touched.
  const juxo::Command command = juxo::CommandOf(argc, argv);
  if (command != juxo::Command::kMenus) juxo::OutputFailuresAsErrors();
  if (auto answer = juxo::CommandLineAnswer(argc, argv)) return Answer(*answer, 0);
  if (command == juxo::Command::kList || command == juxo::Command::kCheck) {
    return RunOverview(command);
  }

  juxo::Program program;
  program.ProgramDir = juxo::FindProgramDir(argc > 0 ? argv[0] : nullptr);
  std::unique_ptr<juxo::Platform> platform;
  try {
    platform = juxo::MakePlatform();
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  } catch (const std::exception& error) {
    // The terminal or the directory could not be set up.
    std::fprintf(stderr, "juxocfg: %s\n", error.what());
    return 1;
  }
  juxo::Io io{platform->console(), platform->files(), platform->clock()};
  try {
    juxo::RunProgram(io, program);
  } catch (const juxo::EndOfInput&) {
    // The keyboard is gone: nothing more is written.
    platform->Restore();
    return 1;
  } catch (const juxo::Interrupted& interrupted) {
    platform->EndAfterInterruption(interrupted);
  } catch (const std::bad_alloc&) {
    // The terminal first, so that the message is seen and the shell works.
    platform->Restore();
    return OutOfMemory();
  } catch (const std::exception& error) {
    platform->Restore();
    std::fprintf(stderr, "juxocfg: %s\n", error.what());
    return 1;
  } catch (...) {
    platform->Restore();
    return 1;
  }
  platform->Restore();
  return 0;
}

}  // namespace

// No way out is an uncaught exception: memory that runs out before the
// terminal is set up or after it is given back ends here too.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}
