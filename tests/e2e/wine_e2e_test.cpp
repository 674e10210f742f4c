// The Windows console build end to end: juxocfg.exe under Wine in a tmux
// pane, in a fresh directory, with another node held by a small Windows
// program; then --set and --get on the files the menus made. Runs in the Windows stage of the
// tests, which names the build in JUXO_WINDOWS_BUILD and Wine's loader in JUXO_WINE64; skipped
// elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/node_files.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace juxo::test {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

// The Windows holder, started under Wine: holds `file` with share mode 0
// for `ms` milliseconds. Returns once it says it holds it.
class WindowsHolder {
 public:
  WindowsHolder(const std::string& wine, const std::string& holder, const std::string& directory,
                const std::string& file, int ms) {
    int report[2];
    if (pipe(report) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      dup2(report[1], 1);
      const int none = open("/dev/null", O_RDWR);
      dup2(none, 0);
      dup2(none, 2);
      if (chdir(directory.c_str()) != 0) _exit(126);
      execl(wine.c_str(), wine.c_str(), holder.c_str(), file.c_str(), std::to_string(ms).c_str(),
            nullptr);
      _exit(127);
    }
    close(report[1]);
    std::string said;
    char buffer[64];
    ssize_t count;
    while (said.find('\n') == std::string::npos &&
           (count = read(report[0], buffer, sizeof buffer)) > 0) {
      said.append(buffer, static_cast<std::size_t>(count));
    }
    close(report[0]);
    holding_ = said.rfind("holding", 0) == 0;
  }
  ~WindowsHolder() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool Holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

// The environment that Wine needs to reach the stage's prefix and server,
// taken from the stage's, and nothing else.
std::vector<std::string> WineEnvironment() {
  std::vector<std::string> environment{"LANG=C"};
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "HOME", "PATH", "USER",
                           "TMPDIR", "XDG_RUNTIME_DIR"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

constexpr const char* kMainPrompt = "  Enter Selection or (Q) to Quit to DOS";
constexpr const char* kNodePrompt = "  Enter selection to change or (Q) to Quit.";

TEST(WineEndToEnd, TheWindowsBuildInTheConsole) {
  const std::string build = Environment("JUXO_WINDOWS_BUILD");
  const std::string wine = Environment("JUXO_WINE64");
  if (build.empty() || wine.empty()) GTEST_SKIP() << "only in the Windows stage";
  const std::string tmux_binary = FindTmux();
  ASSERT_FALSE(tmux_binary.empty()) << "the Windows stage needs tmux";
  TempDir game;
  TempDir run;
  Tmux tmux(tmux_binary);
  ASSERT_TRUE(
      tmux.Start(game.Path(), run.File("status"), "'" + wine + "' '" + build + "/juxocfg.exe'"));
  ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, kMainPrompt); }, 30000));
  EXPECT_TRUE(ScreenHas(tmux, "  (N)umber of plays per day: 5"));

  // The field's editing keys. Wine's console turns tmux's Home and End
  // (ESC [ 1 ~, ESC [ 4 ~) into no key, but reads the ESC [ H and ESC [ F
  // forms: those are sent.
  tmux.Keys({"n"});
  ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, "Enter Plays per Day: _____"); }));
  tmux.Text("3x4");
  tmux.Keys({"Left", "BSpace", "Left"});
  tmux.Text("\033[F");  // End
  tmux.Text("5");
  tmux.Text("\033[H");  // Home
  tmux.Keys({"DC"});
  tmux.Text("1");
  tmux.Keys({"C-Right"});
  tmux.Text("2");
  ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, "Enter Plays per Day: 1452_"); }))
      << "the field shows what the keys made";
  // Esc erases it all; then 12.
  tmux.Keys({"Escape"});
  ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, "Enter Plays per Day: _____"); }));
  tmux.Text("12");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, "  (N)umber of plays per day: 12"); }));
  EXPECT_EQ(game.Get("JUXO.KEY"), "\r\n\r\n12\r\n\r\n");

  // A board name for node 1, whose file does not exist yet.
  tmux.Keys({"s"});
  ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, kNodePrompt); }));
  tmux.Keys({"2"});
  ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, "Enter System Name: "); }));
  tmux.Text("Wine Board");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, "(2) BBS Name          : Wine Board"); }));
  const std::string stored = NodeHeader(1) + "\r\nSystemName Wine Board\r\n";
  EXPECT_EQ(game.Get("JUXO1.CFG").substr(0, stored.size()), stored);

  // Another node holds the file for a second: the save waits, then goes in.
  {
    WindowsHolder holder(wine, build + "/tests/platform/windows/windows_holder.exe", game.Path(),
                         "JUXO1.CFG", 1500);
    ASSERT_TRUE(holder.Holding());
    tmux.Keys({"2"});
    ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, "Enter System Name: "); }));
    tmux.Text("Held Board");
    tmux.Keys({"Enter"});
    ASSERT_TRUE(
        Eventually([&] { return ScreenHas(tmux, "(2) BBS Name          : Held Board"); }, 30000));
  }
  EXPECT_FALSE(ScreenHas(tmux, "Can't"));
  EXPECT_NE(game.Get("JUXO1.CFG").find("SystemName Held Board\r\n"), std::string::npos);

  // Node numbers that Windows would take for a stream of another file, or
  // cannot name, are refused before any file is made.
  for (const char* typed : {"1:x", "2*", "3?"}) {
    SCOPED_TRACE(typed);
    tmux.Keys({"1"});
    ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, "Enter Node Number: "); }));
    tmux.Text(typed);
    tmux.Keys({"Enter"});
    ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, "That can't be part of a file name."); }));
    ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, kNodePrompt); }, 30000));
  }
  EXPECT_TRUE(ScreenHas(tmux, "(1) Node Number       : 1"));
  EXPECT_EQ(Names(game), (std::vector<std::string>{"JUXO.KEY", "JUXO1.CFG"}));

  tmux.Keys({"q"});
  ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, kMainPrompt); }));
  tmux.Keys({"q"});
  ASSERT_TRUE(Eventually([&] { return run.Has("status"); }, 30000));
  EXPECT_EQ(run.Get("status"), "0\n");

  // The scripted commands on the files the menus made, through pipes: a set
  // changes the one line, and a get shows it.
  auto juxocfg = [&](std::vector<std::string> words) {
    words.insert(words.begin(), build + "/juxocfg.exe");
    return RunPiped(game.Path(), "", words, WineEnvironment(), 60000, wine);
  };
  std::string expected = game.Get("JUXO1.CFG");
  const std::string held = "SystemName Held Board\r\n";
  ASSERT_NE(expected.find(held), std::string::npos);
  expected.replace(expected.find(held), held.size(), "SystemName Set Board\r\n");
  const PipedRun set = juxocfg({"--set", "1", "SystemName=Set Board"});
  EXPECT_TRUE(set.status.Exited(0)) << set.err;
  EXPECT_EQ(set.out + set.err, "");
  EXPECT_EQ(game.Get("JUXO1.CFG"), expected);
  const PipedRun get = juxocfg({"--get", "1", "SystemName"});
  EXPECT_TRUE(get.status.Exited(0)) << get.err;
  // Standard output is in text mode on Windows: each line ends in CR LF.
  EXPECT_EQ(get.out, "SystemName=Set Board\r\n");
  EXPECT_EQ(get.err, "");
}

// Two copies of juxocfg.exe that set one node again and again at once: on
// Windows the node's name is gone for a moment while the other copy's
// replace has moved the old file aside, and no run may take that for a
// missing node. A soak test of many runs.
TEST(WineEndToEnd, TwoCopiesSettingOneNodeAtOnceAlwaysFindIt) {
  const std::string build = Environment("JUXO_WINDOWS_BUILD");
  const std::string wine = Environment("JUXO_WINE64");
  if (build.empty() || wine.empty()) GTEST_SKIP() << "only in the Windows stage";
  TempDir game;
  game.Put("JUXO1.CFG", NodeFile(1, "Start"));
  const std::string script =
      "j() { \"$WINE\" \"$EXE\" \"$@\"; }\n"
      "copy() {\n"
      "  i=0; n=0\n"
      "  while [ $i -lt 200 ]; do\n"
      "    j --set 1 \"SystemName=$1$i\" >/dev/null 2>err$1 || { n=$((n+1)); cat err$1 >&2; }\n"
      "    i=$((i+1))\n"
      "  done\n"
      "  echo $n > refused$1\n"
      "}\n"
      "copy A & copy B & wait\n"
      "echo \"refused $(cat refusedA) $(cat refusedB)\"\n"
      "tr -d '\\r' < JUXO1.CFG | grep -x 'SystemName [AB]199'\n";
  std::vector<std::string> environment = WineEnvironment();
  environment.push_back("WINE=" + wine);
  environment.push_back("EXE=" + build + "/juxocfg.exe");
  const PipedRun run = RunPiped(game.Path(), "", {"-c", script}, environment, 600000, "/bin/sh");
  EXPECT_TRUE(run.out == "refused 0 0\nSystemName A199\n" ||
              run.out == "refused 0 0\nSystemName B199\n")
      << run.out << run.err;
}

}  // namespace
}  // namespace juxo::test
