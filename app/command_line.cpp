/*
 * Turns the program's argument words into a ParsedCommandLine. One pass over the words sorts them
 * into options, the command and operands. The checks that depend on the command wait until the
 * pass is over, because options and operands may stand before or after the command word. The first
 * failure ends the parse with its message. One table serves both directions, from a typed word to
 * its command and from a command back to the name shown in messages.
 */
#include "app/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "util/cp437.h"

namespace juxo {
namespace {

struct CommandWord {
  std::string_view word;
  Command command;
};

// Each command has exactly one spelling with two dashes, which NameOf relies on. Command::kMenus
// has no entry, since it is what remains when no command is typed.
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
    // Short spellings are passed over, so "-h --list" is reported as "--help and --list cannot be
    // given together".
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
    // Command::kMenus lands here too, so a bare word without a command, as in "juxocfg foo", is
    // refused as unexpected.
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
    // Only --create gets here: the commands not named above need no operands, and so can never
    // have too few.
    default:
      return Usage("--create needs a node number");
  }
}

}  // namespace

std::string QuotedWord(std::string_view word) {
  // A word is a script's, of any length and any bytes: a message shows
  // enough of it to find it, and no byte that a terminal would act on.
  // The locale is not known here, so a byte from 128 on passes only within
  // a well-formed UTF-8 character none of whose bytes is from 128 to 159,
  // which no terminal takes for an 8-bit control: "é" passes, a lone 0x9B
  // or the UTF-8 form of U+009B does not.
  constexpr std::size_t kShown = 40;
  const std::string_view shown = word.substr(0, kShown);
  std::string quoted = "'";
  for (std::size_t i = 0; i < shown.size();) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    if (byte < 128) {
      // A line feed in the word becomes '?' too, which keeps the message on one line.
      quoted += byte < 32 || byte == 127 ? '?' : shown[i];
      ++i;
      continue;
    }
    const Utf8Char character = ReadUtf8(shown.substr(i));
    // A length of 0 takes all the bytes left, so the loop moves on whatever ReadUtf8 finds.
    const std::size_t length = character.length == 0 ? shown.size() - i : character.length;
    const std::string_view bytes = shown.substr(i, length);
    // "É" is well-formed, but its bytes are 0xC3 0x89 and the second is in the refused range, so
    // the whole character becomes a single '?'.
    const bool safe = character.valid && std::none_of(bytes.begin(), bytes.end(), [](char c) {
                        const auto b = static_cast<unsigned char>(c);
                        return b >= 128 && b < 160;
                      });
    quoted += safe ? std::string(bytes) : std::string("?");
    i += length;
  }
  quoted += "'";
  if (word.size() > kShown) quoted += "...";
  return quoted;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words) {
  ParsedCommandLine parsed;
  CommandLine& line = parsed.line;
  bool command_given = false;
  bool options_ended = false;
  // Returns a copy of `parsed` with ok still false; its `line` may be half filled by then.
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
      // The next word is taken as the directory whatever it looks like: "-C --list" names a
      // directory called "--list" and gives no command.
      if (i + 1 == words.size() || words[i + 1].empty()) {
        return fail(Usage(word + " needs a directory"));
      }
      line.directories.push_back(words[++i]);
    } else if (word.starts_with("--directory=") || (word.starts_with("-C") && word[1] != '-')) {
      const std::size_t at = word.starts_with("-C") ? 2 : std::string_view("--directory=").size();
      // "-C" alone was handled above, so only "--directory=" can end here. Its `at` is 12, and
      // taking 1 off drops the "=" from the name in the message.
      if (word.size() == at)
        return fail(Usage(word.substr(0, at - (at > 2)) + " needs a directory"));
      line.directories.push_back(word.substr(at));
    } else if (word == "-n" || word == "--dry-run") {
      line.dry_run = true;
    } else if (word == "--if-missing") {
      line.if_missing = true;
    } else if (const std::optional<Command> command = CommandOfWord(word)) {
      // The same command twice is refused as well, not only two different ones.
      if (command_given) {
        return fail(Usage(std::string(NameOf(line.command)) + " and " +
                          std::string(NameOf(*command)) + " cannot be given together"));
      }
      command_given = true;
      line.command = *command;
    } else {
      // Short options cannot be joined: "-nV" matches nothing above and ends here.
      return fail(Usage("unknown option " + QuotedWord(word)));
    }
  }
  const Arity arity = ArityOf(line.command);
  const int count = static_cast<int>(line.operands.size());
  // Operands count from 0, so the one at index `most` is the first too many: "--import a b" has a
  // most of 1 and quotes 'b'. A most of -1 skips the check.
  if (arity.most >= 0 && count > arity.most) {
    return fail(Usage("unexpected word " +
                      QuotedWord(line.operands[static_cast<std::size_t>(arity.most)])));
  }
  if (count < arity.least) return fail(MissingOperands(line.command));
  const Command command = line.command;
  // With no command the value is still Command::kMenus, so --dry-run alone is refused too.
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
