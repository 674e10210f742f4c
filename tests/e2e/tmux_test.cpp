// The real juxocfg in a real terminal emulator: a private tmux server types
// the keys by name, and the field row and the cursor are read off its screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace juxo::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kDeadline{10000};

std::string FindTmux() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// One tmux server of our own, on a socket in a fresh directory.
class Tmux {
 public:
  explicit Tmux(std::string binary) : binary_(std::move(binary)) {}
  ~Tmux() {
    if (started_) Run({"kill-server"});
  }

  // Starts juxocfg in `directory` on an 80x25 screen. Its exit status is
  // written to the file `status` when it ends.
  bool Start(const std::string& directory, const std::string& status) {
    started_ = true;
    const std::string command = "'" JUXOCFG_BINARY "'; echo $? > '" + status + ".part' && mv '" +
                                status + ".part' '" + status + "'";
    return Run({"new-session", "-d", "-x", "80", "-y", "25", "-c", directory, command}) == 0;
  }

  void Keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), names.begin(), names.end());
    EXPECT_EQ(Run(args), 0);
  }
  void Text(const std::string& text) { EXPECT_EQ(Run({"send-keys", "-l", text}), 0); }

  std::vector<std::string> Screen() {
    std::string out;
    Run({"capture-pane", "-p"}, &out);
    std::vector<std::string> rows;
    std::stringstream lines(out);
    for (std::string row; std::getline(lines, row);) rows.push_back(row);
    return rows;
  }

  std::string Display(const std::string& format) {
    std::string out;
    Run({"display-message", "-p", format}, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

 private:
  // Runs one tmux command; its standard output goes through a file, so that
  // a server that it starts holds no pipe of ours.
  int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    const std::string capture = socket_dir_.File("out");
    std::vector<std::string> words = {binary_, "-S", socket_dir_.File("socket"), "-f", "/dev/null"};
    words.insert(words.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int none = open("/dev/null", O_RDWR);
      dup2(none, 0);
      dup2(fd, 1);
      dup2(none, 2);
      unsetenv("TMUX");
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    const auto end = steady_clock::now() + kDeadline;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
    if (out != nullptr) {
      std::ifstream file(capture);
      std::stringstream text;
      text << file.rdbuf();
      *out = text.str();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string binary_;
  TempDir socket_dir_;
  bool started_ = false;
};

// Polls until `done` holds, or the deadline passes.
bool Eventually(const std::function<bool()>& done) {
  const auto end = steady_clock::now() + kDeadline;
  while (!done()) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

constexpr char kPrompt[] = "Enter Plays per Day: ";
constexpr int kField = sizeof kPrompt - 1;  // the field's first column

// The field row and the cursor column, as the screen shows them.
struct Field {
  std::string row;
  int cursor = -1;
  bool operator==(const Field&) const = default;
};

Field FieldOnScreen(Tmux& tmux) {
  Field field;
  for (const std::string& row : tmux.Screen())
    if (row.starts_with(kPrompt)) field.row = row.substr(kField);
  const std::string x = tmux.Display("#{cursor_x}");
  field.cursor = x.empty() ? -1 : std::atoi(x.c_str()) - kField;
  return field;
}

bool ScreenHas(Tmux& tmux, const std::string& text) {
  for (const std::string& row : tmux.Screen())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

TEST(TmuxEndToEnd, EditingKeysInThePlaysPerDayField) {
  const std::string binary = FindTmux();
  if (binary.empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir game;
  TempDir run;
  Tmux tmux(binary);
  ASSERT_TRUE(tmux.Start(game.Path(), run.File("status")));
  ASSERT_TRUE(
      Eventually([&] { return ScreenHas(tmux, "  Enter Selection or (Q) to Quit to DOS"); }));

  tmux.Keys({"n"});
  struct Step {
    std::vector<std::string> keys;  // key names; a text of its own when `literal`
    bool literal;
    Field shown;  // the field (from its first column) and the cursor in it
  };
  const Step steps[] = {
      {{}, false, {"_____", 0}},
      {{"1234"}, true, {"1234_", 4}},
      {{"Left"}, false, {"1234_", 3}},
      {{"C-Left"}, false, {"1234_", 0}},
      {{"End"}, false, {"1234_", 4}},
      {{"Home"}, false, {"1234_", 0}},
      {{"DC"}, false, {"234__", 0}},
      {{"IC"}, false, {"234__", 0}},
      {{"9"}, true, {"934__", 1}},  // overwrite
      {{"IC"}, false, {"934__", 1}},
      {{"8"}, true, {"9834_", 2}},  // insert again
      {{"BSpace"}, false, {"934__", 1}},
      // Keys the field does not use change nothing and type nothing; the
      // next visible key shows that.
      {{"F10", "PPage", "NPage"}, false, {"934__", 1}},
      {{"End"}, false, {"934__", 3}},
      {{"Escape"}, false, {"_____", 0}},
      {{"12"}, true, {"12___", 2}},
  };
  for (const Step& step : steps) {
    std::string what;
    for (const std::string& k : step.keys) what += k + " ";
    SCOPED_TRACE(what);
    if (step.literal)
      tmux.Text(step.keys.front());
    else if (!step.keys.empty())
      tmux.Keys(step.keys);
    Field seen;
    EXPECT_TRUE(Eventually([&] { return (seen = FieldOnScreen(tmux)) == step.shown; }))
        << "row \"" << seen.row << "\" cursor " << seen.cursor;
  }

  tmux.Keys({"Enter"});
  EXPECT_TRUE(Eventually([&] { return ScreenHas(tmux, "  (N)umber of plays per day: 12"); }));
  tmux.Keys({"q"});
  EXPECT_TRUE(Eventually([&] { return run.Has("status"); }));
  if (run.Has("status")) {
    EXPECT_EQ(run.Get("status"), "0\n");
  }
  EXPECT_EQ(game.Get("JUXO.KEY"), "\r\n\r\n12\r\n\r\n");
}

}  // namespace
}  // namespace juxo::test
