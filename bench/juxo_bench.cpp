// Measures the built juxocfg on a pseudo-terminal and the file routines it
// uses, and prints one table (Markdown) with the machine it ran on.
//
//   juxo_bench <path of juxocfg> <work directory>
//
// Every figure is measured on this run; medians over repeated runs unless the
// row says otherwise.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/pty_process.h"
#include "console/console.h"
#include "console/io.h"
#include "node/node_config.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/node_files.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/shared_files.h"

namespace juxo::bench {
namespace {

using test::CrLfFile;
using test::TempDir;

constexpr std::string_view kMainPrompt = "Enter Selection or (Q) to Quit to DOS";
constexpr std::string_view kNodePrompt = "Enter selection to change or (Q) to Quit.";

struct Row {
  std::string what;
  std::string median;
  std::string spread;  // min to max, or a second figure
  std::string runs;
  std::string method;
};

// --- small helpers --------------------------------------------------------

class SystemClock : public juxo::Clock {
 public:
  std::int64_t Seconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  void Nap(int milliseconds) override {
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Median and range of milliseconds, with a precision that suits them.
Row TimeRow(std::string what, const std::vector<double>& ms, std::string method) {
  auto [low, high] = std::minmax_element(ms.begin(), ms.end());
  int decimals = Median(ms) < 1 ? 3 : Median(ms) < 100 ? 2 : 1;
  return {std::move(what), Fixed(Median(ms), decimals) + " ms",
          Fixed(*low, decimals) + " to " + Fixed(*high, decimals) + " ms",
          std::to_string(ms.size()), std::move(method)};
}

Row Failed(std::string what, const std::string& why) {
  return {std::move(what), "failed", "", "", why};
}

void PutFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string GetFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A made-up board: the settings a sysop would have after the first set-up;
// the lines after the settings are empty comments.
std::vector<std::string> NodeLines(int node) {
  std::vector<std::string> lines(kNodeLines, std::string(1, kSwitchedOff));
  lines[kHeader] = std::string(kNodeHeader) + std::to_string(node);
  lines[kSystemName] = SettingLine(kSystemName, "The Lamplit Cellar");
  lines[kBBSDir] = SettingLine(kBBSDir, "C:\\BBS\\NODE" + std::to_string(node) + "\\DOOR.SYS");
  lines[kDoorDir] = SettingLine(kDoorDir, "C:\\DOORS\\TARN");
  lines[kPersonality] = SettingLine(kPersonality, "Standard");
  lines[kInactivityTimeout] = SettingLine(kInactivityTimeout, "300");
  lines[kLockedBPS] = SettingLine(kLockedBPS, "38400");
  lines[kPortAddress] = SettingLine(kPortAddress, "3F8");
  lines[kPortIRQ] = SettingLine(kPortIRQ, "4");
  lines[kNoFossil] = KeywordOf(kNoFossil);
  return lines;
}

// How the files of a game directory are spelled: as the DOS game names them,
// or in lower case, as DOS emulators create them on Linux.
enum class Spelling { kUpper, kLower };

std::string Spelled(std::string name, Spelling spelling) {
  for (char& c : name) {
    c = static_cast<char>(spelling == Spelling::kUpper
                              ? std::toupper(static_cast<unsigned char>(c))
                              : std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

void PutGameDir(const std::string& dir, int nodes, Spelling spelling = Spelling::kUpper) {
  PutFile(dir + "/" + Spelled("JUXO.KEY", spelling),
          CrLfFile({"Registered to nobody", "0000-0000", "10", "1"}));
  for (int node = 1; node <= nodes; ++node) {
    PutFile(dir + "/" + Spelled("JUXO" + std::to_string(node) + ".CFG", spelling),
            CrLfFile(NodeLines(node)));
  }
}

// A name in `dir` that is not spelled as `spelling` wants, if there is one.
std::optional<std::string> MisspelledName(const std::string& dir, Spelling spelling) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (Spelled(name, spelling) != name) return name;
  }
  return std::nullopt;
}

// A figure in KiB from /proc/<pid>/status (`key` as "VmHWM:"), or nothing
// where it is not shown.
std::optional<long> StatusKib(pid_t pid, std::string_view key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) != 0) continue;
    long kib = -1;
    std::istringstream(line.substr(key.size())) >> kib;
    if (kib >= 0) return kib;
  }
  return std::nullopt;
}

std::vector<std::string> Environment(const std::string& lang = "C.UTF-8") {
  std::vector<std::string> env = {"TERM=xterm", "LANG=" + lang, "HOME=/nonexistent"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  return env;
}

// The full name of `name` in the first directory of PATH that has it as a
// program, or nothing.
std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view left = path != nullptr ? path : "";
  while (!left.empty()) {
    std::size_t end = left.find(':');
    std::string directory(left.substr(0, end));
    left.remove_prefix(end == std::string_view::npos ? left.size() : end + 1);
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// --- the measurements ------------------------------------------------------

// exec to the last byte of the first main menu (the prompt), then Q.
Row StartToMenu(const std::string& binary, const std::string& base) {
  const char* what = "Start to the last byte of the first main menu";
  const TempDir work(base);
  const std::string& dir = work.Path();
  PutGameDir(dir, 2);
  std::vector<double> ms;
  for (int run = 0; run < 30; ++run) {
    PtyProcess program(binary, dir, Environment());
    auto shown = program.WaitFor(kMainPrompt);
    if (!shown) return Failed(what, "no main menu within 10 s");
    ms.push_back(Milliseconds(*shown - program.Started()));
    program.Send("q");
    Ending end = program.Wait();
    if (!end.exited || end.status != 0) return Failed(what, "Q did not end with status 0");
  }
  return TimeRow(what, ms, "fork+exec to the read that completes the menu's prompt");
}

// The first frame on a fresh terminal against the limit, a static C program
// that writes the same bytes and exits; beside them the same C program linked
// against the shared libc, and against the shared libc and libtinfo (what the
// Release build links), which show what the shared libraries cost alone; and
// dialog's first menu where dialog is installed. All take turns, interleaved,
// in one run, once with LANG=C and once with LANG=C.UTF-8.
struct Contender {
  enum Kind { kJuxocfg, kLimit, kDialog };
  Kind kind;
  std::string label;                   // in the table
  std::string binary;                  // empty: not available, for the reason in `method`
  std::vector<std::string> args;       // argv, argv[0] first
  std::vector<std::string> stay_args;  // the same, but it stays after the frame
  std::string done;                    // the text that completes the frame
  std::string method;
};

// One start: the milliseconds from the fork to the read that completes the
// frame, and what the terminal showed up to there. Throws when it fails.
struct Start {
  double ms = 0;
  std::string shown;
};

Start StartOnce(const Contender& who, const std::string& dir, const std::string& lang) {
  PtyProcess program(who.binary, dir, Environment(lang), who.args);
  auto shown = program.WaitFor(who.done);
  if (!shown) throw std::runtime_error(who.label + " showed no first frame within 10 s");
  Start start{Milliseconds(*shown - program.Started()),
              program.Output().substr(0, program.Output().find(who.done) + who.done.size())};
  if (who.kind == Contender::kJuxocfg) {
    program.Send("q");
    Ending end = program.Wait();
    if (!end.exited || end.status != 0) throw std::runtime_error("Q did not end with status 0");
  } else if (who.kind == Contender::kLimit) {
    Ending end = program.Wait();
    if (!end.exited || end.status != 0) throw std::runtime_error(who.label + " failed");
  }  // dialog waits for a key; it is killed as its terminal goes
  return start;
}

// VmHWM once the frame is complete, and 100 ms later, so that what the
// program does right after the frame (the terminal description) counts too.
long PeakOnce(const Contender& who, const std::string& dir, const std::string& lang) {
  PtyProcess program(who.binary, dir, Environment(lang), who.stay_args);
  if (!program.WaitFor(who.done)) throw std::runtime_error(who.label + " showed no first frame");
  program.Drain(100);
  std::optional<long> kib = StatusKib(program.Pid(), "VmHWM:");
  if (!kib) throw std::runtime_error("/proc/<pid>/status shows no VmHWM");
  if (who.kind == Contender::kJuxocfg) {
    program.Send("q");
    program.Wait();
  }
  return *kib;
}

std::vector<Row> FirstFrame(const std::string& binary, const std::vector<std::string>& limits,
                            const std::string& base) {
  const TempDir work(base);
  const std::string& dir = work.Path();
  PutGameDir(dir, 2);
  const std::vector<std::string> limit_labels = {
      "the limit", "the limit linked to the shared libc",
      "the limit linked to the shared libc and libtinfo"};
  const std::vector<std::string> limit_methods = {
      "a static C program (bench/first_frame_limit.c) that writes the same bytes and exits",
      "the same C program, linked against the shared libc",
      "the same C program, linked against the shared libc and libtinfo, as juxocfg is"};
  std::vector<Contender> contenders = {{Contender::kJuxocfg,
                                        "juxocfg",
                                        binary,
                                        {"juxocfg"},
                                        {"juxocfg"},
                                        std::string(kMainPrompt),
                                        "JUXO.KEY with 10 plays, multinode on"}};
  for (std::size_t i = 0; i < limits.size() && i < limit_labels.size(); ++i) {
    contenders.push_back({Contender::kLimit,
                          limit_labels[i],
                          limits[i],
                          {"first_frame_limit"},
                          {"first_frame_limit", "--stay"},
                          std::string(kMainPrompt),
                          limit_methods[i]});
  }
  std::vector<std::string> menu = {"dialog",
                                   "--title",
                                   "Main Menu",
                                   "--menu",
                                   "JuxoCfg v1.00",
                                   "0",
                                   "0",
                                   "4",
                                   "S",
                                   "Setup Nodes",
                                   "N",
                                   "Number of plays per day: 10",
                                   "M",
                                   "Multinode support is ON!",
                                   "Q",
                                   "Quit to Dos"};
  std::optional<std::string> dialog = FindOnPath("dialog");
  contenders.push_back({Contender::kDialog, "dialog --menu", dialog.value_or(""), menu, menu,
                        "Cancel",
                        dialog ? "the same four items; to the read that brings its last label, "
                                 "Cancel"
                               : "dialog is not installed (not on PATH)"});
  std::vector<std::size_t> present;
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    if (!contenders[i].binary.empty()) present.push_back(i);
  }
  const std::string method_tail =
      "; fork+exec on a fresh 80x25 pseudo-terminal to the read that completes the frame, "
      "interleaved with the others in one run";
  constexpr int kRounds = 200;
  std::vector<Row> rows;
  for (const std::string lang : {"C", "C.UTF-8"}) {
    const std::string in = ", LANG=" + lang;
    std::vector<std::vector<double>> ms(contenders.size());
    try {
      // A few starts of each first, uncounted, so that all start with their
      // files in the page cache.
      for (int round = 0; round < 3; ++round) {
        for (std::size_t who : present) StartOnce(contenders[who], dir, lang);
      }
      // What the terminal showed, the same on every run of each; juxocfg's
      // and the C programs' byte for byte.
      std::vector<std::optional<std::string>> frames(contenders.size());
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t turn = 0; turn < present.size(); ++turn) {
          std::size_t who = present[(static_cast<std::size_t>(round) + turn) % present.size()];
          Start start = StartOnce(contenders[who], dir, lang);
          ms[who].push_back(start.ms);
          if (frames[who] && *frames[who] != start.shown) {
            throw std::runtime_error(contenders[who].label + " showed another first frame");
          }
          frames[who] = start.shown;
        }
      }
      for (std::size_t who : present) {
        if (contenders[who].kind == Contender::kLimit && frames[who] != frames[0]) {
          throw std::runtime_error(contenders[who].label +
                                   " showed other bytes than juxocfg's first frame");
        }
      }
    } catch (const std::exception& error) {
      rows.push_back(Failed("First main menu" + in, error.what()));
      continue;
    }
    for (std::size_t who = 0; who < contenders.size(); ++who) {
      const Contender& one = contenders[who];
      const std::string what = "First main menu" + in + ": " + one.label;
      if (one.binary.empty()) {
        rows.push_back({what, "n/a", "", "", one.method});
      } else {
        rows.push_back(TimeRow(what, ms[who], one.method + method_tail));
      }
    }
    if (limits.empty()) continue;
    const double limit_ms = Median(ms[1]);
    for (std::size_t who = 0; who < contenders.size(); ++who) {
      const Contender& one = contenders[who];
      if (who == 1) continue;
      const std::string what = one.label + " / the limit" + in;
      if (one.binary.empty()) {
        rows.push_back({what, "n/a", "", "", one.method});
        continue;
      }
      std::string goal;
      if (one.kind == Contender::kJuxocfg)
        goal = lang == "C" ? "goal at most 1.15" : "goal at most 1.25";
      rows.push_back({what, Fixed(Median(ms[who]) / limit_ms, 2), goal,
                      std::to_string(kRounds) + " each", "ratio of the medians above"});
    }
  }
  for (const std::string lang : {"C", "C.UTF-8"}) {
    for (const Contender& one : contenders) {
      const std::string what =
          "Peak resident memory at the first frame, LANG=" + lang + ": " + one.label;
      if (one.binary.empty()) {
        rows.push_back({what, "n/a", "", "", one.method});
        continue;
      }
      std::vector<double> kib;
      try {
        for (int run = 0; run < 5; ++run) {
          kib.push_back(static_cast<double>(PeakOnce(one, dir, lang)));
        }
      } catch (const std::exception& error) {
        rows.push_back(Failed(what, error.what()));
        continue;
      }
      auto [low, high] = std::minmax_element(kib.begin(), kib.end());
      rows.push_back({what, Fixed(Median(kib), 0) + " KiB",
                      Fixed(*low, 0) + " to " + Fixed(*high, 0) + " KiB",
                      std::to_string(kib.size()),
                      std::string("VmHWM from /proc/<pid>/status 100 ms after the frame is "
                                  "complete, the process still running") +
                          (one.kind == Contender::kJuxocfg ? "; goal at most 2250 KiB"
                           : one.kind == Contender::kLimit
                               ? "; the C program waits (--stay) instead of exiting"
                               : "")});
    }
  }
  return rows;
}

// Keys typed in the plays-per-day field: a digit and a Backspace, each
// awaited until its echo is back; the kernel's count of write calls over all
// of them.
std::vector<Row> KeyEcho(const std::string& binary, const std::string& base) {
  const char* what = "Key typed in the input field to its echo";
  const char* writes_what = "write(2) calls per key in the input field";
  const TempDir work(base);
  const std::string& dir = work.Path();
  PutGameDir(dir, 1);
  PtyProcess program(binary, dir, Environment());
  if (!program.WaitFor(kMainPrompt)) return {Failed(what, "no main menu")};
  program.Send("n");
  if (!program.WaitFor("Enter Plays per Day: _____")) return {Failed(what, "no field")};
  program.Drain(100);

  constexpr int kPairs = 100;
  std::vector<double> ms;
  std::optional<long> writes_before = program.WriteCalls();
  for (int pair = 0; pair < kPairs; ++pair) {
    for (std::string_view key : {std::string_view("7"), std::string_view("\x7f")}) {
      std::string_view echo = key == "7" ? std::string_view("7") : std::string_view("\b_\b");
      std::size_t from = program.Size();
      auto sent = Clock::now();
      program.Send(key);
      auto seen = program.WaitFor(echo, from, 5000);
      if (!seen) return {Failed(what, "no echo for a key")};
      ms.push_back(Milliseconds(*seen - sent));
    }
  }
  program.Drain(200);  // whatever a key still writes is counted too
  std::optional<long> writes_after = program.WriteCalls();
  program.Send("\rq");
  program.Wait();

  std::vector<Row> rows = {TimeRow(what, ms, "a digit, then Backspace (127), alternately")};
  if (writes_before && writes_after) {
    double per_key = static_cast<double>(*writes_after - *writes_before) / (2.0 * kPairs);
    rows.push_back({writes_what, Fixed(per_key, 2), "", std::to_string(2 * kPairs) + " keys",
                    "kernel's count of write-family calls (/proc/<pid>/io syscw), total / keys"});
  } else {
    rows.push_back({writes_what, "n/a", "", "", "/proc/<pid>/io is not readable here"});
  }
  return rows;
}

// ru_maxrss also covers the forked copy of this process before its exec. A
// fork counts only the pages it copies; measure what a copy counts.
std::string MemoryMethod() {
  pid_t copy = fork();
  if (copy == 0) {
    for (;;) pause();
  }
  std::optional<long> kib = StatusKib(copy, "VmRSS:");
  kill(copy, SIGKILL);
  waitpid(copy, nullptr, 0);
  if (!kib) return "ru_maxrss from wait4";
  return "ru_maxrss from wait4; the forked copy of the benchmark counts " + std::to_string(*kib) +
         " KiB before its exec";
}

// The typical change, typed ahead in one go: S ] 5 F Q Q on two node files.
std::vector<Row> Session(const std::string& binary, const std::string& base) {
  const char* what = "Whole session S ] 5 F Q Q, start to exit";
  const char* memory_what = "Peak resident memory of juxocfg (that session)";
  const TempDir work(base);
  const std::string& dir = work.Path();
  std::vector<double> ms;
  std::vector<double> kib;
  for (int run = 0; run < 20; ++run) {
    PutGameDir(dir, 2);
    PtyProcess program(binary, dir, Environment());
    if (!program.WaitFor(kMainPrompt)) return {Failed(what, "no main menu")};
    program.Send("S]5FQQ");
    Ending end = program.Wait();
    auto ended = Clock::now();
    if (!end.exited || end.status != 0) return {Failed(what, "did not end with status 0")};
    const std::string speed = SettingLine(kLockedBPS, "9600");
    if (GetFile(dir + "/JUXO2.CFG").find("\r\n" + speed + "\r\n") == std::string::npos) {
      return {Failed(what, "JUXO2.CFG does not hold " + speed)};
    }
    ms.push_back(Milliseconds(ended - program.Started()));
    kib.push_back(static_cast<double>(end.usage.ru_maxrss));
  }
  auto [low, high] = std::minmax_element(kib.begin(), kib.end());
  return {TimeRow(what, ms, "keys sent after the first menu; ends when wait4 reaps it"),
          {memory_what, Fixed(Median(kib), 0) + " KiB",
           Fixed(*low, 0) + " to " + Fixed(*high, 0) + " KiB", std::to_string(kib.size()),
           MemoryMethod()}};
}

// SaveTextFile called directly: temporary file, write, fsync, rename, fsync
// of the directory.
Row OneSave(const std::string& base) {
  const char* what = "One save of a node file, fsync included";
  const TempDir work(base);
  const std::string& dir = work.Path();
  PutGameDir(dir, 1);
  PosixSystemCalls calls(dir);
  PosixFiles files(calls);
  SystemClock clock;
  std::vector<double> ms;
  for (int run = 0; run < 50; ++run) {
    std::vector<std::string> lines = NodeLines(1);
    lines[kLockedBPS] = SettingLine(kLockedBPS, run % 2 == 0 ? "9600" : "19200");
    auto start = Clock::now();
    SaveStatus status = SaveTextFile(files, clock, "JUXO1.CFG", lines);
    auto end = Clock::now();
    if (status != SaveStatus::kSaved) return Failed(what, "SaveTextFile did not save");
    ms.push_back(Milliseconds(end - start));
  }
  return TimeRow(what, ms, "SaveTextFile on 17 lines");
}

// A child holds a POSIX write lock on the whole file; this process waits in
// OpenShared until the 20-second limit and counts its own CPU time meanwhile.
Row LockedWait(const std::string& base) {
  const char* what = "CPU time while OpenShared waits 20 s on a locked file";
  const TempDir work(base);
  const std::string& dir = work.Path();
  PutGameDir(dir, 1);
  std::string path = dir + "/JUXO1.CFG";
  int ready[2];
  if (pipe(ready) != 0) return Failed(what, "pipe");
  pid_t holder = fork();
  if (holder == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
    char done = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    if (write(ready[1], &done, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char done = 'n';
  if (read(ready[0], &done, 1) != 1 || done != 'y') {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    return Failed(what, "the helper could not lock the file");
  }
  close(ready[0]);

  PosixSystemCalls calls(dir);
  PosixFiles files(calls);
  SystemClock clock;
  struct rusage before = {}, after = {};
  getrusage(RUSAGE_SELF, &before);
  auto start = Clock::now();
  bool opened = OpenShared(files, clock, "JUXO1.CFG", OpenMode::kWriteText, 20) == Outcome::kOpened;
  auto end = Clock::now();
  getrusage(RUSAGE_SELF, &after);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  if (opened) return Failed(what, "the locked file was opened");

  auto seconds = [](const struct timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
               seconds(before.ru_stime);
  return {what, Fixed(cpu, 3) + " s",
          "gave up after " + Fixed(Milliseconds(end - start) / 1000, 2) + " s", "1",
          "getrusage user+system of the waiting process; target under 0.2 s"};
}

// CountNodeFiles called directly, then "[" at node 1 through the program, on
// 999 node files spelled as `spelling` says.
std::vector<Row> ManyNodes(const std::string& binary, const std::string& base, Spelling spelling) {
  const bool lower = spelling == Spelling::kLower;
  const std::string count_what =
      lower ? "CountNodeFiles with 999 lower-case node files (juxo1.cfg ...)"
            : "CountNodeFiles with 999 upper-case node files (JUXO1.CFG ...)";
  const std::string wrap_what = std::string("\"[\" at node 1 to the redrawn menu of node 999, ") +
                                (lower ? "lower-case" : "upper-case") + " files";
  const std::string count_method =
      lower ? "one listing of the directory, then JUXO1.CFG ... JUXO1000.CFG each found in it as "
              "juxo1.cfg ... and opened"
            : "one listing of the directory, then JUXO1.CFG ... JUXO1000.CFG each found in it and "
              "opened";
  const std::string wrap_method =
      lower ? "count, load and save of JUXO999.CFG (as juxo999.cfg), redraw; no upper-case name "
              "made"
            : "count, load and save of JUXO999.CFG, redraw";
  const TempDir work(base);
  const std::string& dir = work.Path();
  PutGameDir(dir, 999, spelling);
  std::vector<Row> rows;

  {
    PosixSystemCalls calls(dir);
    PosixFiles files(calls);
    SystemClock clock;
    test::ScriptedConsole console;  // the file routines print nothing
    Io io{console, files, clock};
    std::vector<double> ms;
    for (int run = 0; run < 10; ++run) {
      NodeState state;
      auto start = Clock::now();
      CountNodeFiles(io, state);
      auto end = Clock::now();
      if (state.NodeCount != 999) {
        rows.push_back(Failed(count_what, "counted " + std::to_string(state.NodeCount)));
        break;
      }
      ms.push_back(Milliseconds(end - start));
    }
    if (rows.empty()) rows.push_back(TimeRow(count_what, ms, count_method));
  }

  PtyProcess program(binary, dir, Environment());
  if (!program.WaitFor(kMainPrompt)) {
    rows.push_back(Failed(wrap_what, "no main menu"));
    return rows;
  }
  program.Send("s");
  if (!program.WaitFor(kNodePrompt)) {
    rows.push_back(Failed(wrap_what, "no node setup menu"));
    return rows;
  }
  std::vector<double> ms;
  for (int run = 0; run < 10; ++run) {
    std::size_t from = program.Size();
    auto sent = Clock::now();
    program.Send("[");
    std::optional<Clock::time_point> shown;
    if (program.WaitFor("Node Number       : 999", from)) {
      std::size_t at = program.Output().find("Node Number       : 999", from);
      shown = program.WaitFor(kNodePrompt, at);
    }
    if (!shown) {
      rows.push_back(Failed(wrap_what, "node 999 was not shown"));
      return rows;
    }
    ms.push_back(Milliseconds(*shown - sent));
    // Back to node 1 by number; its file exists, so nothing is created.
    from = program.Size();
    program.Send("1");
    if (!program.WaitFor("Enter Node Number: ", from)) break;
    from = program.Size();
    program.Send("1\r");
    if (!program.WaitFor(kNodePrompt, from)) break;
  }
  program.Send("qq");
  program.Wait();
  // The saves keep each file's own spelling; a second spelling would mean
  // that some step missed the file that is there.
  std::optional<std::string> misspelled = MisspelledName(dir, spelling);
  if (ms.empty()) {
    rows.push_back(Failed(wrap_what, "could not return to node 1"));
  } else if (misspelled) {
    rows.push_back(Failed(wrap_what, "the program made " + *misspelled));
  } else {
    rows.push_back(TimeRow(wrap_what, ms, wrap_method));
  }
  return rows;
}

// JUXO1.CFG of the made-up board, its SystemName line (line 1) stretched to
// one line that makes the file `bytes` long; the value ends in kNameEnd.
constexpr std::string_view kNameEnd = "#END-OF-NAME#";

// The length of that line, its CR LF not counted.
std::size_t StretchedLineBytes(std::size_t bytes) {
  std::vector<std::string> lines = NodeLines(1);
  return bytes - (CrLfFile(lines).size() - lines[kSystemName].size());
}

std::string StretchedNodeFile(std::size_t bytes) {
  std::vector<std::string> lines = NodeLines(1);
  std::size_t wanted = StretchedLineBytes(bytes);
  std::string name = SettingLine(kSystemName, "");
  while (name.size() + kNameEnd.size() < wanted) name += "The Lamplit Cellar ";
  name.resize(wanted - kNameEnd.size());
  lines[kSystemName] = name + std::string(kNameEnd);
  return CrLfFile(lines);
}

struct NodeMenuPeak {
  long kib = 0;                    // VmHWM
  std::optional<long> read_bytes;  // rchar from the main menu to the node menu
};

// Starts juxocfg in `dir`, presses S, waits for `shown` and then for the
// node setup menu's prompt, and reads the program's peak resident set
// (VmHWM) while it waits there for a key, and the bytes its read calls took
// since the main menu; then Q Q. `never` must not have been shown. Throws
// with the reason when a step fails.
NodeMenuPeak PeakAtNodeMenu(const std::string& binary, const std::string& dir,
                            std::string_view shown, std::string_view never) {
  PtyProcess program(binary, dir, Environment());
  if (!program.WaitFor(kMainPrompt)) throw std::runtime_error("no main menu");
  std::size_t from = program.Size();
  std::optional<long> read_before = program.IoCounter("rchar:");
  program.Send("s");
  // A refused file is reported with a pause of 5 s before the menu.
  if (!program.WaitFor(shown, from, 20000)) {
    throw std::runtime_error("no \"" + std::string(shown) + "\" after S");
  }
  std::size_t at = program.Output().find(shown, from);
  if (!program.WaitFor(kNodePrompt, at, 20000)) throw std::runtime_error("no node setup menu");
  std::optional<long> kib = StatusKib(program.Pid(), "VmHWM:");
  std::optional<long> read_after = program.IoCounter("rchar:");
  bool wrong = program.Output().find(never, from) != std::string::npos;
  program.Send("qq");
  Ending end = program.Wait();
  if (!kib) throw std::runtime_error("/proc/<pid>/status shows no VmHWM");
  if (wrong) throw std::runtime_error("the menu showed \"" + std::string(never) + "\"");
  if (!end.exited || end.status != 0) throw std::runtime_error("Q Q did not end with status 0");
  NodeMenuPeak peak{*kib, std::nullopt};
  if (read_before && read_after) peak.read_bytes = *read_after - *read_before;
  return peak;
}

// The peak resident memory of the program once S has loaded JUXO1.CFG: an
// ordinary one, one of exactly kMaxFileBytes whose line 1 is one huge line,
// and one a byte larger, which is refused.
std::vector<Row> LargestFile(const std::string& binary, const std::string& base) {
  const std::string method =
      "VmHWM from /proc/<pid>/status at the menu's prompt after S, the program still running; "
      "then Q Q";
  struct Case {
    std::string what;
    std::string bytes;
    std::string_view shown;  // after S, before the menu's prompt
    std::string_view never;
    std::string note;  // after the method
    int runs;
  };
  const std::string ordinary = CrLfFile(NodeLines(1));
  const std::string largest = StretchedNodeFile(kMaxFileBytes);
  const std::string over = StretchedNodeFile(kMaxFileBytes + 1);
  const std::string what = "Peak resident memory of juxocfg at the node menu, JUXO1.CFG of ";
  const std::vector<Case> cases = {
      {what + std::to_string(ordinary.size()) + " bytes (ordinary)", ordinary,
       "(1) Node Number       : 1", "Can't open", "", 5},
      {what + std::to_string(largest.size()) + " bytes (the largest accepted)", largest, kNameEnd,
       "Can't open",
       "line 1 is one line of " + std::to_string(StretchedLineBytes(largest.size())) +
           " bytes, 16 ordinary lines, CR LF; its end shown in the menu",
       5},
      {what + std::to_string(over.size()) + " bytes (refused)", over, "Can't open JUXO1.CFG",
       kNameEnd, "the same with line 1 a byte longer; the menu shows \"Can't open JUXO1.CFG\"", 3},
  };
  std::vector<Row> rows;
  std::optional<double> ordinary_kib;
  for (const Case& one : cases) {
    const TempDir work(base);
    const std::string& dir = work.Path();
    PutGameDir(dir, 1);
    PutFile(dir + "/JUXO1.CFG", one.bytes);
    std::vector<double> kib;
    std::vector<double> read_bytes;
    try {
      if (std::filesystem::file_size(dir + "/JUXO1.CFG") != one.bytes.size()) {
        throw std::runtime_error("JUXO1.CFG was not written whole");
      }
      for (int run = 0; run < one.runs; ++run) {
        NodeMenuPeak peak = PeakAtNodeMenu(binary, dir, one.shown, one.never);
        kib.push_back(static_cast<double>(peak.kib));
        if (peak.read_bytes) read_bytes.push_back(static_cast<double>(*peak.read_bytes));
      }
    } catch (const std::exception& error) {
      rows.push_back(Failed(one.what, error.what()));
    }
    if (kib.size() != static_cast<std::size_t>(one.runs)) continue;

    auto [low, high] = std::minmax_element(kib.begin(), kib.end());
    double median = Median(kib);
    std::string how = method;
    if (!one.note.empty()) how += "; " + one.note;
    how += read_bytes.size() == kib.size()
               ? "; read calls took " + Fixed(Median(read_bytes), 0) +
                     (Median(read_bytes) == 1 ? " byte" : " bytes") +
                     " from S to the prompt (/proc/<pid>/io rchar, the key S included)"
               : "; bytes read n/a (/proc/<pid>/io is not readable here)";
    if (&one == &cases.front()) {
      ordinary_kib = median;
    } else if (ordinary_kib) {
      double more = median - *ordinary_kib;
      how += "; " + std::string(more < 0 ? "" : "+") + Fixed(more, 0) +
             " KiB against the ordinary file";
    }
    rows.push_back({one.what, Fixed(median, 0) + " KiB",
                    Fixed(*low, 0) + " to " + Fixed(*high, 0) + " KiB", std::to_string(kib.size()),
                    std::move(how)});
  }
  return rows;
}

// --- the machine ------------------------------------------------------------

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown CPU";
}

std::string FileSystemType(const std::string& dir) {
  struct statfs info = {};
  if (statfs(dir.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:
      return "ext4";
    case 0x58465342UL:
      return "xfs";
    case 0x9123683EUL:
      return "btrfs";
    case 0x01021994UL:
      return "tmpfs";
    case 0x794C7630UL:
      return "overlayfs";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(info.f_type));
      return text;
    }
  }
}

void PrintTable(const std::vector<Row>& rows, const std::string& base) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  struct utsname system = {};
  uname(&system);
  std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));

  std::cout << "\nMachine: " << count << " CPUs (nproc), " << CpuModel() << ", Linux "
            << system.release << "; work files on " << FileSystemType(base) << "; " << date
            << "\n\n";
  std::cout << "| Measurement | Median | Range | Runs | Method |\n";
  std::cout << "|---|---|---|---|---|\n";
  for (const Row& row : rows) {
    std::cout << "| " << row.what << " | " << row.median << " | " << row.spread << " | " << row.runs
              << " | " << row.method << " |\n";
  }
  std::cout << std::flush;
}

int Main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: juxo_bench <path of juxocfg> <work directory> <path of the limit>"
                 " [<the limit linked to the shared libc> [... and libtinfo]]\n";
    return 2;
  }
  std::string binary = std::filesystem::absolute(argv[1]).string();
  std::string base = std::filesystem::absolute(argv[2]).string();
  std::vector<std::string> limits;
  for (int i = 3; i < argc; ++i) limits.push_back(std::filesystem::absolute(argv[i]).string());
  std::filesystem::create_directories(base);
  signal(SIGPIPE, SIG_IGN);

  std::vector<Row> rows;
  auto add = [&rows](const char* label, const std::function<std::vector<Row>()>& measure) {
    std::cerr << "measuring: " << label << "\n";
    try {
      for (Row& row : measure()) rows.push_back(std::move(row));
    } catch (const std::exception& error) {
      rows.push_back(Failed(label, error.what()));
    }
  };
  add("first frame against the limit", [&] { return FirstFrame(binary, limits, base); });
  add("start", [&] { return std::vector<Row>{StartToMenu(binary, base)}; });
  add("key echo", [&] { return KeyEcho(binary, base); });
  add("session", [&] { return Session(binary, base); });
  add("save", [&] { return std::vector<Row>{OneSave(base)}; });
  add("999 nodes", [&] { return ManyNodes(binary, base, Spelling::kUpper); });
  add("999 lower-case nodes", [&] { return ManyNodes(binary, base, Spelling::kLower); });
  add("largest node file", [&] { return LargestFile(binary, base); });
  add("locked file (20 s)", [&] { return std::vector<Row>{LockedWait(base)}; });
  PrintTable(rows, base);
  return 0;
}

}  // namespace
}  // namespace juxo::bench

int main(int argc, char** argv) {
  return juxo::bench::Main(argc, argv);
}
