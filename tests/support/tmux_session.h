// A private tmux server for end-to-end tests that type real key names in a
// real terminal emulator and read the screen back:
//
//   Tmux tmux(FindTmux());
//   ASSERT_TRUE(tmux.Start(game.Path(), run.File("status")));
//   ASSERT_TRUE(Eventually([&] { return ScreenHas(tmux, "Main Menu"); }));
//   tmux.Keys({"n"});
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace juxo::test {

// tmux on PATH, or empty.
std::string FindTmux();

// One tmux server of our own, on a socket in a fresh directory.
class Tmux {
 public:
  explicit Tmux(std::string binary) : binary_(std::move(binary)) {}
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Starts `command` (juxocfg, through the emulator of a cross build, when
  // empty) in `directory` on an 80x25 screen, through the shell. Its exit
  // status is written to the file `status` when it ends.
  bool Start(const std::string& directory, const std::string& status,
             const std::string& command = {});

  void Keys(const std::vector<std::string>& names);
  void Text(const std::string& text);
  std::vector<std::string> Screen();
  std::string Display(const std::string& format);

 private:
  // Runs one tmux command; its standard output goes through a file, so that
  // a server that it starts holds no pipe of ours.
  int Run(const std::vector<std::string>& args, std::string* out = nullptr);

  std::string binary_;
  TempDir socket_dir_;
  bool started_ = false;
};

// Polls until `done` holds, or ten seconds pass (or `timeout_ms`).
bool Eventually(const std::function<bool()>& done, int timeout_ms = 10000);

bool ScreenHas(Tmux& tmux, const std::string& text);

}  // namespace juxo::test
