// The program entry: the platform, the game directory, and the ways out.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/overview.h"
#include "app/program.h"
#include "app/program_dir.h"
#include "console/console.h"
#include "platform/platform.h"
#include "util/io.h"

namespace {

// Writes all of `text` to `stream`; false when it cannot.
bool WriteAll(const std::string& text, std::FILE* stream) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

// --list and --check: the directory's files alone, no terminal. Output that
// cannot be written fails the command as an unreadable directory does.
int RunOverview(juxo::Command command) {
  std::unique_ptr<juxo::Files> files;
  try {
    files = juxo::MakeGameDirectoryFiles();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "juxocfg: the current directory cannot be read: %s\n", error.what());
    return 2;
  }
  const juxo::Charset charset = juxo::OutputCharset();
  const juxo::CommandResult result = command == juxo::Command::kList
                                         ? juxo::ListCommand(*files, charset)
                                         : juxo::CheckCommand(*files, charset);
  WriteAll(result.err, stderr);
  return WriteAll(result.out, stdout) ? result.status : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version answer before the terminal or any file is touched.
  if (auto answer = juxo::CommandLineAnswer(argc, argv)) {
    std::fputs(answer->c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  const juxo::Command command = juxo::CommandOf(argc, argv);
  if (command == juxo::Command::kList || command == juxo::Command::kCheck) {
    return RunOverview(command);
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
