// The command line: what each word list asks for, and what it refuses.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace juxo::test {
namespace {

// Feeds word lists to ParseCommandLine and compares what comes back: the command, directories and
// operands of an accepted line, or the error of a refused one. No game directory is involved, so
// operands are judged by their number and place and not by what they mean. The last test takes
// QuotedWord by itself; the refusals show the same replacement of bytes in the words they repeat.
TEST(CommandLine, EachCommandWithItsOperandsAndDirectories) {
  struct Case {
    std::vector<std::string> words;
    // kMenus is the answer when no command is named, be the list empty or made of directories
    // alone.
    Command command;
    // The spellings -C a, --directory=b, -Cc and --directory d all add to one list in the order
    // given; a later one does not replace an earlier one.
    std::vector<std::string> directories;
    // Operands stay text, so 007 is not made 7 here. A lone "-" counts as an operand, and an
    // operand may stand before its command, as in "3 --get".
    std::vector<std::string> operands;
  } cases[] = {
      {{}, Command::kMenus, {}, {}},
      {{"--help"}, Command::kHelp, {}, {}},
      {{"-h"}, Command::kHelp, {}, {}},
      {{"--version"}, Command::kVersion, {}, {}},
      {{"-V"}, Command::kVersion, {}, {}},
      {{"--list"}, Command::kList, {}, {}},
      {{"--check", "-C", "/srv/bbs"}, Command::kCheck, {"/srv/bbs"}, {}},
      {{"-C", "a", "--directory=b", "-Cc", "--directory", "d"},
       Command::kMenus,
       {"a", "b", "c", "d"},
       {}},
      {{"--set", "2", "SystemName=My Board", "LockedBPS=9600"},
       Command::kSet,
       {},
       {"2", "SystemName=My Board", "LockedBPS=9600"}},
      {{"--set", "global", "-"}, Command::kSet, {}, {"global", "-"}},
      {{"-C", "game", "--set", "1", "DoorDir=C:\\DOORS\\TW"},
       Command::kSet,
       {"game"},
       {"1", "DoorDir=C:\\DOORS\\TW"}},
      // After "--" every word is an operand, even one that looks like an option.
      {{"--set", "1", "--", "SystemName=--x"}, Command::kSet, {}, {"1", "SystemName=--x"}},
      {{"--set", "--", "1", "-C"}, Command::kSet, {}, {"1", "-C"}},
      {{"--get", "3"}, Command::kGet, {}, {"3"}},
      {{"--get", "global", "PlaysPerDay"}, Command::kGet, {}, {"global", "PlaysPerDay"}},
      {{"3", "--get"}, Command::kGet, {}, {"3"}},
      {{"--create", "007"}, Command::kCreate, {}, {"007"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const ParsedCommandLine parsed = ParseCommandLine(c.words);
    // A refused line ends the test here, because the fields compared below mean something only
    // when the parse succeeded.
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.line.command, c.command);
    EXPECT_EQ(parsed.line.directories, c.directories);
    EXPECT_EQ(parsed.line.operands, c.operands);
  }
}

TEST(CommandLine, UnknownWordsAndMissingOperandsAreRefused) {
  // The hint ends each refusal alike, so the table holds only the part that differs and the loop
  // adds this.
  const std::string see = "; see 'juxocfg --help'";
  struct Case {
    std::vector<std::string> words;
    // An error names -C or --directory as it was typed, but speaks of --dry-run for -n. Two
    // commands clash even when they are the same one, and an empty directory name counts as none
    // given.
    std::string error;
  } cases[] = {
      {{"--lst"}, "unknown option '--lst'"},
      {{"--Help"}, "unknown option '--Help'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--list", "--helpme"}, "unknown option '--helpme'"},
      {{"--list=1"}, "unknown option '--list=1'"},
      {{"-\x1b[2J"}, "unknown option '-?[2J'"},  // no raw escape reaches the terminal
      {{"/?"}, "unexpected word '/?'"},
      {{"JUXO.KEY"}, "unexpected word 'JUXO.KEY'"},
      {{"--list", "x"}, "unexpected word 'x'"},
      {{"--version", "--help"}, "--version and --help cannot be given together"},
      {{"--list", "--check"}, "--list and --check cannot be given together"},
      {{"--list", "--list"}, "--list and --list cannot be given together"},
      {{"-C"}, "-C needs a directory"},
      {{"--list", "--directory"}, "--directory needs a directory"},
      {{"--directory="}, "--directory needs a directory"},
      {{"-C", ""}, "-C needs a directory"},
      {{"--set"}, "--set needs a node number or global, then KEYWORD=VALUE pairs or -"},
      {{"--set", "2"}, "--set needs a node number or global, then KEYWORD=VALUE pairs or -"},
      {{"--get"}, "--get needs a node number or global"},
      {{"--create"}, "--create needs a node number"},
      {{"--import", "a", "b"}, "unexpected word 'b'"},
      {{"--import"}, "--import needs a file, or - for standard input"},
      {{"--get", "1", "-n"}, "--dry-run goes with --set, --create or --import"},
      {{"--set", "1", "x=1", "--if-missing"}, "--if-missing goes with --create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const ParsedCommandLine parsed = ParseCommandLine(c.words);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.error, c.error + see);
  }
}

TEST(QuotedWord, ShowsNoByteThatATerminalActsOnAndNoMoreThanFortyBytes) {
  struct Case {
    // Some literals are split, as in "\x9b" "2J", because a hex escape takes in every hex digit
    // that follows: unsplit, the 2 would become part of the escape.
    std::string word;
    // A refused character becomes one "?" whatever its length, so C2 9B gives one, while the two
    // stray E9 bytes give one each. The limit counts bytes and is applied even inside a character:
    // 39 x and a two-byte é make 41, the cut leaves a lone C3, and that shows as "?". The dots
    // stand outside the quotes, so they cannot be taken for part of the word.
    std::string quoted;
  } cases[] = {
      {"plain", "'plain'"},
      {"a\x1b[2Jb\x7f", "'a?[2Jb?'"},
      {"\x9b"
       "2J",
       "'?2J'"},  // CSI as one byte
      {"\xc2\x9b"
       "2J",
       "'?2J'"},                         // CSI as the UTF-8 of U+009B
      {"Caf\xc3\xa9", "'Caf\xc3\xa9'"},  // a UTF-8 character passes
      {"\xc4\x81", "'?'"},               // its bytes hold 0x81
      {"\xe9t\xe9", "'?t?'"},            // Latin-1 is no UTF-8
      {std::string(45, 'x'), "'" + std::string(40, 'x') + "'..."},
      {std::string(39, 'x') + "\xc3\xa9", "'" + std::string(39, 'x') + "?'..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(QuotedWord(c.word), c.quoted);
  }
}

}  // namespace
}  // namespace juxo::test
