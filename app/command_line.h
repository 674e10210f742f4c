// The command line: one command at most, its operands, and the directories
// to work in. Words are taken as a script writer expects of a POSIX tool:
// every option is known or refused, a command takes only the operands it
// names, and "--" ends the options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace juxo {

enum class Command {
  kMenus,    // no command: the interactive menus
  kHelp,     // --help, -h
  kVersion,  // --version, -V
  kList,     // --list
  kCheck,    // --check
  kSet,      // --set TARGET KEYWORD=VALUE... | --set TARGET -
  kGet,      // --get TARGET [KEYWORD...]
  kCreate,   // --create NODE [KEYWORD=VALUE...]
  kExport,   // --export
  kImport,   // --import FILE | --import -
};

struct CommandLine {
  Command command = Command::kMenus;
  // -C DIR, --directory=DIR, --directory DIR: entered in order, each from
  // the one before, as `make -C` and `git -C` do.
  std::vector<std::string> directories;
  // The words that are no option, in order: for --set, --get and --create
  // the target (a node number as typed, or "global") and what follows it;
  // for --import its file.
  std::vector<std::string> operands;
  // -n, --dry-run (--set, --create, --import): say what would change, change nothing.
  bool dry_run = false;
  // --if-missing (--create): a node whose file exists is left as it is.
  bool if_missing = false;
};

struct ParsedCommandLine {
  bool ok = false;
  CommandLine line;   // when ok
  std::string error;  // otherwise: one line, no "juxocfg: " and no line end
};

// Reads the words after the program's name. Refused: an unknown option, a
// second command, an operand a command does not take, a command without the
// operands it needs, and -C without its directory. Checks the operands'
// count only; what they say is the command's to judge.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words);

// A word of the command line as a message quotes it: its first 40 bytes in
// single quotes, "..." after them when there are more, and each byte or
// character that could act on a terminal in some locale (0 to 31, 127, any
// byte from 128 to 159, ill-formed UTF-8) shown as '?'.
std::string QuotedWord(std::string_view word);

}  // namespace juxo
