#include "app/command_line.h"

#include <optional>
#include <string_view>

namespace juxo {
namespace {

struct CommandWord {
  std::string_view word;
  Command command;
};

constexpr CommandWord kCommandWords[] = {
    {"--help", Command::kHelp},       {"-h", Command::kHelp},
    {"--version", Command::kVersion}, {"-V", Command::kVersion},
    {"--list", Command::kList},       {"--check", Command::kCheck},
    {"--set", Command::kSet},         {"--get", Command::kGet},
    {"--create", Command::kCreate},   {"--export", Command::kExport},
    {"--import", Command::kImport},
};

std::optional<Command> CommandOfWord(std::string_view word) {
  for (const CommandWord& known : kCommandWords) {
    if (known.word == word) return known.command;
  }
  return std::nullopt;
}

std::string_view NameOf(Command command) {
  for (const CommandWord& known : kCommandWords) {
    if (known.command == command && known.word.starts_with("--")) return known.word;
  }
  return "";
}

// The operands each command takes: at least `least`, at most `most` (-1:
// any number).
struct Arity {
  int least;
  int most;
};

Arity ArityOf(Command command) {
  switch (command) {
    case Command::kSet:
      return {2, -1};
    case Command::kGet:
      return {1, -1};
    case Command::kCreate:
      return {1, -1};
    case Command::kImport:
      return {1, 1};
    default:
      return {0, 0};
  }
}

std::string Usage(std::string text) {
  return text + "; see 'juxocfg --help'";
}

std::string MissingOperands(Command command) {
  switch (command) {
    case Command::kSet:
      return Usage("--set needs a node number or global, then KEYWORD=VALUE pairs or -");
    case Command::kGet:
      return Usage("--get needs a node number or global");
    case Command::kImport:
      return Usage("--import needs a file, or - for standard input");
    default:
      return Usage("--create needs a node number");
  }
}

}  // namespace

std::string QuotedWord(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    quoted += byte < 32 || byte == 127 ? '?' : c;
  }
  return quoted + "'";
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words) {
  ParsedCommandLine parsed;
  CommandLine& line = parsed.line;
  bool command_given = false;
  bool options_ended = false;
  auto fail = [&parsed](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is an operand: --set's "read the pairs from standard input".
    if (options_ended || !word.starts_with('-') || word == "-") {
      line.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
    } else if (word == "-C" || word == "--directory") {
      if (i + 1 == words.size() || words[i + 1].empty()) {
        return fail(Usage(word + " needs a directory"));
      }
      line.directories.push_back(words[++i]);
    } else if (word.starts_with("--directory=") || (word.starts_with("-C") && word[1] != '-')) {
      const std::size_t at = word.starts_with("-C") ? 2 : std::string_view("--directory=").size();
      if (word.size() == at)
        return fail(Usage(word.substr(0, at - (at > 2)) + " needs a directory"));
      line.directories.push_back(word.substr(at));
    } else if (word == "-n" || word == "--dry-run") {
      line.dry_run = true;
    } else if (word == "--if-missing") {
      line.if_missing = true;
    } else if (const std::optional<Command> command = CommandOfWord(word)) {
      if (command_given) {
        return fail(Usage(std::string(NameOf(line.command)) + " and " +
                          std::string(NameOf(*command)) + " cannot be given together"));
      }
      command_given = true;
      line.command = *command;
    } else {
      return fail(Usage("unknown option " + QuotedWord(word)));
    }
  }
  const Arity arity = ArityOf(line.command);
  const int count = static_cast<int>(line.operands.size());
  if (arity.most >= 0 && count > arity.most) {
    return fail(Usage("unexpected word " +
                      QuotedWord(line.operands[static_cast<std::size_t>(arity.most)])));
  }
  if (count < arity.least) return fail(MissingOperands(line.command));
  const Command command = line.command;
  if (line.dry_run && command != Command::kSet && command != Command::kCreate &&
      command != Command::kImport) {
    return fail(Usage("--dry-run goes with --set, --create or --import"));
  }
  if (line.if_missing && command != Command::kCreate) {
    return fail(Usage("--if-missing goes with --create"));
  }
  parsed.ok = true;
  return parsed;
}

}  // namespace juxo
