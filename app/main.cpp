// The program entry: the platform, the game directory, and the ways out.
#include <cstdio>
#include <exception>
#include <memory>

#include "app/program.h"
#include "app/program_dir.h"
#include "console/console.h"
#include "platform/platform.h"
#include "util/io.h"

int main(int argc, char** argv) {
  // --help and --version answer before the terminal or any file is touched.
  if (auto answer = juxo::CommandLineAnswer(argc, argv)) {
    std::fputs(answer->c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }

  juxo::Program program;
  program.ProgramDir = juxo::FindProgramDir(argc > 0 ? argv[0] : nullptr);
  std::unique_ptr<juxo::Platform> platform;
  try {
    platform = juxo::MakePlatform();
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
