// The program entry and the composition root: the one file that knows both
// the application (app/, node/) and the platform beneath it, and puts them
// together. Here too are the game directory, and the ways out.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/overview.h"
#include "app/program.h"
#include "app/scripted_commands.h"
#include "console/console.h"
#include "console/io.h"
#include "platform/platform.h"
#include "platform/system_clock.h"

namespace {

// A usage error, a directory that cannot be entered or read, output that
// cannot be written, memory gone.
constexpr int kCannotGoOn = 2;

// Writes all of `text` to `stream`, and with `flush` what the stream holds
// as well. When it cannot, the reason (errno of the call that failed); 0
// when all was written.
int Write(std::string_view text, std::FILE* stream, bool flush = true) {
  errno = 0;
  // An empty view may have no data at all, which fwrite must not be given.
  if ((!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) ||
      (flush && std::fflush(stream) != 0) || std::ferror(stream)) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

// A command's status once its output is written, or 2 with the reason on
// standard error when `error` says it could not all be.
int Written(int error, int status) {
  if (error == 0) return status;
  std::fprintf(stderr, "juxocfg: the output cannot be written: %s\n", std::strerror(error));
  return kCannotGoOn;
}

int Answer(std::string_view text, int status) {
  return Written(Write(text, stdout), status);
}

int OutOfMemory() {
  std::fputs("juxocfg: out of memory\n", stderr);
  return kCannotGoOn;
}

// The C++ runtime's own end, kept for the ends that are not the memory's.
std::terminate_handler g_runtime_terminate = nullptr;

// Under a limit so tight that the runtime could not set aside its reserve
// for exceptions when the program began, the first allocation that fails
// cannot even make the std::bad_alloc to throw, and the runtime ends the
// program through std::terminate with no exception active. Nothing else in
// this program gets there without one, so that is memory running out too.
[[noreturn]] void EndWithoutAnException() {
  if (!std::current_exception()) std::_Exit(OutOfMemory());
  g_runtime_terminate();
  std::abort();
}

// The current directory's files for the commands that need no terminal; 0,
// or the status to end with after the message.
int OpenGameDirectory(std::unique_ptr<juxo::Files>& files) {
  try {
    files = juxo::MakeGameDirectoryFiles();
    return 0;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "juxocfg: the current directory cannot be read: %s\n", error.what());
    return kCannotGoOn;
  }
}

// --list and --check: the directory's files alone, no terminal.
int RunOverview(juxo::Command command, const std::vector<std::string>& directories) {
  std::unique_ptr<juxo::Files> files;
  if (const int status = OpenGameDirectory(files); status != 0) return status;
  const juxo::Charset charset = juxo::OutputCharset();
  try {
    // Written as each file is reported, so that a board of thousands of
    // nodes is never held at once; the first write that fails ends it.
    int error = 0;
    const juxo::OutputSink out = [&](std::string_view piece) {
      error = Write(piece, stdout, false);
      return error == 0;
    };
    const juxo::CommandResult result =
        command == juxo::Command::kList
            ? juxo::ListCommand(*files, charset, out)
            : juxo::CheckCommand(*files, charset, out, juxo::ProgramWithDirectories(directories));
    Write(result.err, stderr);
    return Written(error != 0 ? error : Write({}, stdout), result.status);  // the last flushed
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

// All of a stream, or none when it cannot be read to its end (a closed
// descriptor, a directory, a terminal that hangs up) or holds more than
// `most` bytes, with why in `reason`.
std::optional<std::string> ReadAll(std::FILE* stream, std::size_t most, const std::string& what,
                                   std::string& reason) {
  std::string text;
  char buffer[65536];
  std::size_t count = 0;
  errno = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    text.append(buffer, count);
    if (text.size() > most) {
      reason = what + " holds more than " + std::to_string(most >> 10) +
               " KiB, more than the settings of any board";
      return std::nullopt;
    }
  }
  if (std::ferror(stream)) {
    reason = what + " cannot be read: " + std::strerror(errno != 0 ? errno : EIO);
    return std::nullopt;
  }
  return text;
}

// What --import reads: the file named, or standard input for "-".
std::optional<std::string> ImportText(const std::string& name, std::string& reason) {
  if (name == "-") return ReadAll(stdin, juxo::kMostImport, "standard input", reason);
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    reason = juxo::QuotedWord(name) + " cannot be opened: " + std::strerror(errno);
    return std::nullopt;
  }
  std::optional<std::string> text =
      ReadAll(file, juxo::kMostImport, juxo::QuotedWord(name), reason);
  std::fclose(file);
  return text;
}

// --set, --get, --create, --export and --import: the directory's files and
// the system's clock, no terminal; a held file is waited for as in the menus.
int RunScripted(const juxo::CommandLine& line, std::optional<std::string> import_text) {
  std::unique_ptr<juxo::Files> files;
  if (const int status = OpenGameDirectory(files); status != 0) return status;
  juxo::SystemClock clock;
  juxo::ScriptOptions options;
  options.charset = juxo::OutputCharset();
  options.to_terminal = juxo::OutputIsTerminal();
  options.dry_run = line.dry_run;
  options.if_missing = line.if_missing;
  try {
    juxo::CommandResult result;
    std::optional<std::string> input = std::string();
    std::string reason;
    const bool reads_input =
        line.command == juxo::Command::kSet &&
        std::find(line.operands.begin(), line.operands.end(), "-") != line.operands.end();
    if (reads_input) input = ReadAll(stdin, juxo::kMostPairInput, "standard input", reason);
    if (line.command == juxo::Command::kImport) input = std::move(import_text);
    if (!input) {
      std::fprintf(stderr, "juxocfg: %s; nothing was stored\n", reason.c_str());
      return kCannotGoOn;
    }
    switch (line.command) {
      case juxo::Command::kSet:
        result = juxo::SetCommand(*files, clock, options, line.operands, *input);
        break;
      case juxo::Command::kGet:
        result = juxo::GetCommand(*files, clock, options, line.operands);
        break;
      case juxo::Command::kExport:
        result = juxo::ExportCommand(*files, clock, options);
        break;
      case juxo::Command::kImport:
        result = juxo::ImportCommand(*files, clock, options, *input);
        break;
      default:
        result = juxo::CreateCommand(*files, clock, options, line.operands);
        break;
    }
    Write(result.err, stderr);
    return Answer(result.out, result.status);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

int Run(int argc, char** argv) {
  const std::vector<std::string> words(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
  const juxo::ParsedCommandLine parsed = juxo::ParseCommandLine(words);
  if (!parsed.ok) {
    std::fprintf(stderr, "juxocfg: %s\n", parsed.error.c_str());
    return kCannotGoOn;
  }
  const juxo::CommandLine& line = parsed.line;
  const juxo::Command command = line.command;
  // --help and --version answer before the terminal or any file is touched.
  if (command != juxo::Command::kMenus) juxo::OutputFailuresAsErrors();
  if (command == juxo::Command::kHelp) return Answer(juxo::HelpText(), 0);
  if (command == juxo::Command::kVersion) return Answer(juxo::VersionText(), 0);
  // The program's own directory comes from the path it was started by,
  // which may be relative to where it was started: before -C moves away.
  std::string program_dir;
  if (command == juxo::Command::kMenus) {
    program_dir = juxo::FindProgramDir(argc > 0 ? argv[0] : nullptr);
  }
  // An import's file is named as the shell sees it, from where the program
  // was started, as an export's output redirected there is: read before -C.
  std::optional<std::string> import_text;
  if (command == juxo::Command::kImport) {
    std::string reason;
    import_text = ImportText(line.operands.front(), reason);
    if (!import_text) {
      std::fprintf(stderr, "juxocfg: %s; nothing was stored\n", reason.c_str());
      return kCannotGoOn;
    }
  }
  for (const std::string& directory : line.directories) {
    std::string reason;
    if (!juxo::EnterDirectory(directory, reason)) {
      std::fprintf(stderr, "juxocfg: cannot enter the directory %s: %s\n",
                   juxo::QuotedWord(directory).c_str(), reason.c_str());
      return kCannotGoOn;
    }
  }
  if (command == juxo::Command::kList || command == juxo::Command::kCheck) {
    return RunOverview(command, line.directories);
  }
  if (command == juxo::Command::kSet || command == juxo::Command::kGet ||
      command == juxo::Command::kCreate || command == juxo::Command::kExport ||
      command == juxo::Command::kImport) {
    return RunScripted(line, std::move(import_text));
  }

  juxo::Program program;
  program.ProgramDir = program_dir;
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
  g_runtime_terminate = std::set_terminate(EndWithoutAnException);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}
