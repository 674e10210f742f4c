// The bash completion (completion/juxocfg.bash), sourced in a real bash and
// asked to complete command lines as bash asks it: the options, the node
// numbers of a directory named with shell metacharacters, the keywords;
// never running a word of the line; and knowing every option and keyword
// that `juxocfg --help` names, and no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace juxo::test {
namespace {

const std::string kCompletion = std::string(JUXO_SOURCE_DIR) + "/completion/juxocfg.bash";

// Completes each line (the command line up to the cursor) as bash does:
// COMP_LINE and COMP_POINT as typed, and the word that bash replaces, the
// text after the last blank, "=" or ":" (bash's word breaks). compopt is
// recorded, not carried out. Each answer is "REPLY REPLY...|OPTIONS".
std::vector<std::string> Complete(const std::string& directory,
                                  const std::vector<std::string>& lines) {
  const std::string harness =
      "source \"$0\" || exit 9\n"
      "compopt() { flags+=\" $*\"; }\n"
      "while IFS= read -r line; do\n"
      "  COMP_LINE=$line COMP_POINT=${#line}\n"
      "  COMP_WORDS=(juxocfg \"${line##*[[:blank:]=:]}\") COMP_CWORD=1\n"
      "  flags='' COMPREPLY=()\n"
      "  _juxocfg\n"
      "  printf '%s|%s\\n' \"${COMPREPLY[*]}\" \"${flags# }\"\n"
      "done\n";
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  const PipedRun run =
      RunPiped(directory, input, {"--norc", "--noprofile", "-c", harness, kCompletion},
               {"PATH=/usr/bin:/bin", "HOME=" + directory}, 20000, "/bin/bash");
  EXPECT_TRUE(run.status.Exited(0)) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> answers;
  std::istringstream out(run.out);
  for (std::string answer; std::getline(out, answer);) answers.push_back(answer);
  EXPECT_EQ(answers.size(), lines.size()) << run.out;
  answers.resize(lines.size());
  return answers;
}

// A directory name that runs commands, globs and ends quotes wherever a
// word of the line is evaluated, in the three ways a user quotes it.
const std::string kGameName = "g $(touch ran1) `touch ran2` ;touch ran3 *?[ \"q\" 'x'";

std::string SingleQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
std::string DoubleQuoted(const std::string& word) {
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '$' || c == '`' || c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}
std::string Backslashed(const std::string& word) {
  std::string quoted;
  for (char c : word) {
    if (!std::isalnum(static_cast<unsigned char>(c))) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

TEST(CompletionE2E, CompletesOptionsNodeNumbersAndKeywordsAndNeverRunsAWord) {
  TempDir top;
  const std::string game = top.File(kGameName);
  std::filesystem::create_directories(game + "/sub");
  // The node files are JUXO<n>.CFG in any case, n from 1 to 32767 without
  // leading zeros; the other names are no node's.
  for (const char* name : {"JUXO1.CFG", "juxo2.cfg", "Juxo10.Cfg", "JUXO32767.CFG", "JUXO007.CFG",
                           "JUXO0.CFG", "JUXO32768.CFG", "JUXO4.CFG.bak", "JUXO5.CFG;touch ran4",
                           "$(touch ran5)JUXO6.CFG", "JUXO.KEY"}) {
    top.Put(kGameName + "/" + name, "");
  }
  top.Put(kGameName + "/sub/JUXO7.CFG", "");
  const std::string nodes = "global 1 2 10 32767|";
  struct Case {
    std::string line;
    std::string answer;
  } cases[] = {
      {"juxocfg --se", "--set|"},
      {"juxocfg --c", "--check --create|"},
      {"juxocfg -",
       "-C --directory= -- --help -h --version -V --list --check --get --set --create --export "
       "--import|"},
      {"juxocfg --dir", "--directory=|-o nospace"},
      // Once a command is given, no second one.
      {"juxocfg --list --", "--directory= --|"},
      {"juxocfg -- --se", "|"},
      {"juxocfg --set ", "global|"},  // the current directory holds no node file
      {"juxocfg -C " + SingleQuoted(kGameName) + " --set ", nodes},
      {"juxocfg -C " + DoubleQuoted(kGameName) + " --get ", nodes},
      {"juxocfg -C " + Backslashed(kGameName) + " --get 1", "1 10|"},
      {"juxocfg --directory=" + SingleQuoted(kGameName) + " --set 3", "32767|"},
      {"juxocfg -C" + SingleQuoted(kGameName) + " --get ", nodes},
      // Each -C from the one before; an absolute one from the root.
      {"juxocfg -C " + SingleQuoted(kGameName) + " -C sub --get ", "global 7|"},
      {"juxocfg -C /nowhere -C " + SingleQuoted(game) + " --get ", nodes},
      {"juxocfg -C ~/" + SingleQuoted(kGameName) + " --get ", nodes},
      {"juxocfg -C " + SingleQuoted(kGameName) + " --create ", "3|"},
      // A directory that only an expansion could name is no known one.
      {"juxocfg -C $(touch ran6) --set ", "global|"},
      {"juxocfg -C \"`touch ran7`\" --set ", "global|"},
      {"juxocfg -C ${HOME} --set ", "global|"},
      {"juxocfg -C g* --set ", "global|"},
      {"juxocfg -C $(touch ran8) --create ", "|"},
      {"juxocfg --set 2 S", "SystemName=|-o nospace"},
      {"juxocfg --set 2 SystemName=x P", "Personality= PortAddress= PortIRQ=|-o nospace"},
      {"juxocfg --set 2 SystemName=Fo", "|"},
      {"juxocfg --get 2 Port", "PortAddress PortIRQ|"},
      {"juxocfg --set GLOBAL ", "PlaysPerDay= Multinode=|-o nospace"},
      {"juxocfg --get global M", "Multinode|"},
      {"juxocfg --set 2 -", "-C --directory= -- -n --dry-run -|"},
      {"juxocfg --create 2 ", "|"},
      {"juxocfg 2", "|"},  // the menus take no operand
      {"juxocfg -C ", "|-o dirnames"},
      {"juxocfg --directory=", "|-o dirnames"},
      // The command after the last ; | & or ( is the one completed.
      {"cd /; juxocfg --cr", "--create|"},
      {"true | juxocfg --get global P", "PlaysPerDay|"},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  const std::vector<std::string> answers = Complete(top.Path(), lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(answers[i], cases[i].answer) << cases[i].line;
  }
  // Nothing of the line ran: no file was made, here or in the game.
  for (const std::string& dir : {top.Path(), game}) {
    for (const std::string& name : Names(dir)) {
      EXPECT_FALSE(name.starts_with("ran")) << dir << "/" << name;
    }
  }
}

// As a user has it: Tab in an interactive bash, on a real terminal emulator,
// once the completion is sourced.
TEST(CompletionE2E, TabCompletesInAnInteractiveBash) {
  const std::string binary = FindTmux();
  if (binary.empty()) GTEST_SKIP() << "no tmux";
  TempDir top;
  TempDir status;
  std::filesystem::create_directory(top.File(kGameName));
  for (const char* name : {"JUXO1.CFG", "JUXO2.CFG", "JUXO10.CFG"}) {
    top.Put(kGameName + "/" + name, "");
  }
  Tmux tmux(binary);
  ASSERT_TRUE(tmux.Start(top.Path(), status.File("status"),
                         "env -i HOME=" + SingleQuoted(top.Path()) +
                             " PATH=/usr/bin:/bin TERM=xterm PS1='$ ' INPUTRC=/dev/null"
                             " bash --norc --noprofile -i"));
  tmux.Text("source " + SingleQuoted(kCompletion));
  tmux.Keys({"Enter"});
  tmux.Text("juxocfg --se");
  tmux.Keys({"Tab"});
  EXPECT_TRUE(Eventually([&] { return ScreenHas(tmux, "$ juxocfg --set"); }))
      << testing::PrintToString(tmux.Screen());
  // The option is followed by a blank, the keyword's = by none.
  tmux.Text("2 Sys");
  tmux.Keys({"Tab"});
  tmux.Text("x");
  EXPECT_TRUE(Eventually([&] { return ScreenHas(tmux, "$ juxocfg --set 2 SystemName=x"); }))
      << testing::PrintToString(tmux.Screen());
  tmux.Keys({"C-u"});
  tmux.Text("juxocfg -C " + Backslashed(kGameName) + " --get 1");
  tmux.Keys({"Tab", "Tab"});
  // Two candidates, 1 and 10, listed on a row of their own.
  EXPECT_TRUE(Eventually([&] {
    for (const std::string& row : tmux.Screen()) {
      if (row.starts_with("1 ") && row.find("10") != std::string::npos) return true;
    }
    return false;
  })) << testing::PrintToString(tmux.Screen());
  tmux.Keys({"C-u"});
  tmux.Text("exit");
  tmux.Keys({"Enter"});
  EXPECT_TRUE(Eventually([&] { return status.Has("status"); }));
  for (const std::string& name : Names(top.File(kGameName))) {
    EXPECT_FALSE(name.starts_with("ran")) << name;
  }
  for (const std::string& name : Names(top.Path())) EXPECT_FALSE(name.starts_with("ran")) << name;
}

// The words of `text` that `pattern`'s first group matches, once each.
std::set<std::string> WordsOf(const std::string& text, const std::string& pattern) {
  std::set<std::string> words;
  const std::regex expression(pattern);
  for (auto match = std::sregex_iterator(text.begin(), text.end(), expression);
       match != std::sregex_iterator(); ++match) {
    words.insert((*match)[1]);
  }
  return words;
}

std::set<std::string> Split(const std::string& replies) {
  std::set<std::string> words;
  std::istringstream in(replies.substr(0, replies.find('|')));
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

// The completion cannot drift from the program: what --help names, the
// completion knows, and what the completion offers, the program takes.
TEST(CompletionE2E, KnowsEveryOptionAndKeywordThatHelpNamesAndNoOther) {
  TempDir dir;
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    std::filesystem::copy_file(std::string(JUXO_SOURCE_DIR) + "/examples/demo/" + name,
                               dir.File(name));
  }
  const PipedRun help = RunPiped(dir.Path(), "", {"--help"});
  ASSERT_TRUE(help.status.Exited(0)) << help.err;
  const std::string& text = help.out;
  const std::set<std::string> options = WordsOf(text, R"((?:^|[\s,\[])(--?[A-Za-z][A-Za-z-]*))");
  ASSERT_TRUE(options.count("--set") && options.count("-C")) << text;
  // "Node keywords: A, B (what it takes), C." and "Global keywords: ..."
  // with the parenthesised words taken out.
  auto keywords = [&text](const std::string& label) {
    const std::size_t from = text.find(label);
    const std::size_t to = text.find(".\n", from);
    EXPECT_NE(from, std::string::npos) << label << " in " << text;
    std::string list = text.substr(from + label.size(), to - from - label.size());
    list = std::regex_replace(list, std::regex(R"(\([^)]*\))"), "");
    return WordsOf(list, R"(([A-Za-z]+))");
  };
  const std::set<std::string> node_keywords = keywords("Node keywords:");
  const std::set<std::string> global_keywords = keywords("Global keywords:");
  ASSERT_TRUE(node_keywords.count("SystemName") && global_keywords.count("PlaysPerDay")) << text;

  const std::vector<std::string> answers =
      Complete(dir.Path(), {"juxocfg -", "juxocfg --get 1 ", "juxocfg --get global ",
                            "juxocfg --set 1 ", "juxocfg --set global ", "juxocfg --create -"});
  // The options that go with a command are offered after it.
  std::set<std::string> offered = Split(answers[0]);
  const std::set<std::string> with_create = Split(answers[5]);
  offered.insert(with_create.begin(), with_create.end());
  for (const std::string& option : options) {
    // --directory is offered as --directory=, which takes its directory.
    EXPECT_TRUE(offered.count(option) || offered.count(option + "="))
        << option << " is in --help but not completed: " << answers[0];
  }
  EXPECT_EQ(Split(answers[1]), node_keywords) << "--get on a node completes " << answers[1];
  EXPECT_EQ(Split(answers[2]), global_keywords) << "--get global completes " << answers[2];
  std::set<std::string> pairs;
  for (const std::string& keyword : node_keywords) pairs.insert(keyword + "=");
  EXPECT_EQ(Split(answers[3]), pairs) << "--set on a node completes " << answers[3];
  pairs.clear();
  for (const std::string& keyword : global_keywords) pairs.insert(keyword + "=");
  EXPECT_EQ(Split(answers[4]), pairs) << "--set global completes " << answers[4];

  // Every option offered is one the program knows, and every keyword one
  // that --get prints.
  for (std::string option : offered) {
    if (option.ends_with("=")) option += ".";
    const bool with_a_command = with_create.count(option) && !Split(answers[0]).count(option);
    const PipedRun run =
        RunPiped(dir.Path(), "",
                 with_a_command ? std::vector<std::string>{"--create", "-n", "1", option}
                                : std::vector<std::string>{option, "--version"});
    EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << option << ": " << run.err;
  }
  for (const auto& [target, words] :
       {std::pair{"1", Split(answers[1])}, std::pair{"global", Split(answers[2])}}) {
    for (const std::string& keyword : words) {
      const PipedRun run = RunPiped(dir.Path(), "", {"--get", target, keyword});
      EXPECT_TRUE(run.status.Exited(0)) << target << " " << keyword << ": " << run.err;
      EXPECT_TRUE(run.out.starts_with(keyword + "=")) << run.out;
    }
  }
}

}  // namespace
}  // namespace juxo::test
