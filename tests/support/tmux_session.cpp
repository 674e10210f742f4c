/*
 * Drives a terminal session by running the tmux binary once per request: each method builds an
 * argument list, and Run forks, waits and hands back the exit code and, if asked, the output. The
 * socket path given to every command ties them to one server. Start must come before keys and
 * screen reads, as it creates the session they act on. The screen changes some time after a key is
 * sent, so callers poll with Eventually.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/emulator.h"

namespace juxo::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kDeadline{10000};

}  // namespace

std::string FindTmux() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry in PATH means the current directory, as it does to the shell.
    const std::string candidate = (dir.empty() ? "." : dir) + "/tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

Tmux::~Tmux() {
  if (started_) Run({"kill-server"});
}

bool Tmux::Start(const std::string& directory, const std::string& status,
                 const std::string& command) {
  // Set before the command runs, so that a start that fails or times out halfway still gets its
  // kill-server.
  started_ = true;
  const std::string program =
      command.empty() ? EmulatorForShell() + "'" JUXOCFG_BINARY "'" : command;
  // The status is written under another name and then moved, so whoever polls for the status file
  // finds it complete. The paths stand in single quotes and must not contain one.
  const std::string line =
      program + "; echo $? > '" + status + ".part' && mv '" + status + ".part' '" + status + "'";
  return Run({"new-session", "-d", "-x", "80", "-y", "25", "-c", directory, line}) == 0;
}

void Tmux::Keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys"};
  args.insert(args.end(), names.begin(), names.end());
  Run(args);
}

void Tmux::Text(const std::string& text) {
  // With -l the text is typed literally: "Enter" becomes five letters here, but one key press
  // through Keys.
  Run({"send-keys", "-l", text});
}

std::vector<std::string> Tmux::Screen() {
  std::string out;
  Run({"capture-pane", "-p"}, &out);
  std::vector<std::string> rows;
  std::stringstream lines(out);
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  return rows;
}

std::string Tmux::Display(const std::string& format) {
  std::string out;
  Run({"display-message", "-p", format}, &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Returns the command's exit code, or -1 when it ran past the deadline or was ended by a signal.
int Tmux::Run(const std::vector<std::string>& args, std::string* out) {
  const std::string capture = socket_dir_.File("out");
  // Reading /dev/null as the configuration keeps the user's own tmux settings out of the tests.
  std::vector<std::string> words = {binary_, "-S", socket_dir_.File("socket"), "-f", "/dev/null"};
  words.insert(words.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int none = open("/dev/null", O_RDWR);
    dup2(none, 0);
    dup2(fd, 1);
    dup2(none, 2);
    // The tests may themselves run inside tmux; the child must not take that session for its own.
    unsetenv("TMUX");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and the buffered output that the child inherited from the test
    // program.
    _exit(127);
  }
  int status = 0;
  const auto end = steady_clock::now() + kDeadline;
  // Polling instead of blocking lets a hung command be killed after ten seconds; the second
  // waitpid then reaps it.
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

bool Eventually(const std::function<bool()>& done, int timeout_ms) {
  const auto end = steady_clock::now() + milliseconds(timeout_ms);
  // The condition is checked before the time, so even a timeout of 0 gives it one try, and it gets
  // a last look after the sleep that crosses the deadline.
  while (!done()) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

bool ScreenHas(Tmux& tmux, const std::string& text) {
  for (const std::string& row : tmux.Screen())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace juxo::test
