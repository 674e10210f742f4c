// Measures the built juxocfg on a pseudo-terminal and the file routines it
// uses, and prints one table (Markdown) with the machine it ran on.
//
//   juxo_bench <path of juxocfg> <work directory> <the limit, static>
//              <the same linked to the shared libc> <... and libtinfo> <the raw sink>
//
// Every figure is measured on this run; medians over repeated runs unless the
// row says otherwise.

#include <dirent.h>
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
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/pty_process.h"
#include "config/node_config.h"
#include "console/console.h"
#include "console/io.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/faulty_system_calls.h"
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
// terminfo's rmkx for TERM=xterm, which juxocfg writes once it has read the
// terminal description after its first frame.
constexpr std::string_view kKeypadOff = "\033[?1l\033>";
// The plays-per-day field as the main menu's N opens it, the cursor back at
// its start.
constexpr std::string_view kPlaysField = "Enter Plays per Day: _____\b\b\b\b\b";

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
  std::int64_t Milliseconds() const override {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
  }
  void Nap(int milliseconds) override {
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
};

// Runs every measurement once a round, forwards in even rounds and
// backwards in odd ones, so that none is always first after another.
void Interleave(int rounds, const std::vector<std::function<void()>>& measurements) {
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      for (const auto& measure : measurements) measure();
    } else {
      for (auto measure = measurements.rbegin(); measure != measurements.rend(); ++measure) {
        (*measure)();
      }
    }
  }
}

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

void PutNodeFiles(const std::string& dir, int first, int last,
                  Spelling spelling = Spelling::kUpper) {
  for (int node = first; node <= last; ++node) {
    PutFile(dir + "/" + Spelled("JUXO" + std::to_string(node) + ".CFG", spelling),
            CrLfFile(NodeLines(node)));
  }
}

void PutGameDir(const std::string& dir, int nodes, Spelling spelling = Spelling::kUpper) {
  PutFile(dir + "/" + Spelled("JUXO.KEY", spelling),
          CrLfFile({"Registered to nobody", "0000-0000", "10", "1"}));
  PutNodeFiles(dir, 1, nodes, spelling);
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

// --- the measurements ------------------------------------------------------

// Waits for the first main menu and then for the rmkx string that juxocfg
// writes once it has read the terminal description, so that keys sent from
// here on meet a program that has done all it does after its first frame.
// Gives where the main menu's prompt begins; throws when a step fails.
std::size_t WaitForKeys(PtyProcess& program) {
  if (!program.WaitFor(kMainPrompt)) throw std::runtime_error("no main menu");
  const std::size_t at = program.Output().find(kMainPrompt);
  if (!program.WaitFor(kKeypadOff, at + kMainPrompt.size(), 5000)) {
    throw std::runtime_error("no rmkx string (\\033[?1l\\033>) after the first frame");
  }
  return at;
}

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

// The first frame on a fresh terminal. juxocfg is held against the same C
// program linked as juxocfg is before its frame, to the shared libc only
// (bench/first_frame_limit.c, which writes the same bytes in one call), and
// against dialog's first menu where dialog is installed. Beside them, for
// information: the same C program linked static, the limit that no program
// can beat, and linked to the shared libc and libtinfo, for what libtinfo
// costs when it is linked in. The C programs stay after their frame, as
// juxocfg does, until they are killed outside the timed span. All take
// turns, interleaved, in one run, once with LANG=C and once with LANG=C.UTF-8.
struct Contender {
  enum Kind { kJuxocfg, kC, kDialog };
  Kind kind;
  std::string label;              // in the table
  std::string binary;             // empty: not available, for the reason in `method`
  std::vector<std::string> args;  // argv, argv[0] first
  std::string done;               // the text that completes the frame
  std::string method;
};

// "goal at most 1.15 (met)", or "(missed)".
std::string Goal(double value, double most, int decimals, const std::string& unit = "") {
  return "goal at most " + Fixed(most, decimals) + unit + (value <= most ? " (met)" : " (missed)");
}

// One start: the milliseconds from the fork to the read that completes the
// frame, and what the terminal showed up to there. Throws when it fails.
struct Start {
  double ms = 0;
  std::string shown;
};

// Ends a contender after its frame, outside any timed span: juxocfg with Q,
// the others, which wait for a key or stay, with a kill. A program that had
// ended by itself meanwhile did not stay as it should.
void EndContender(const Contender& who, PtyProcess& program) {
  if (who.kind == Contender::kJuxocfg) {
    program.Send("q");
    Ending end = program.Wait();
    if (!end.exited || end.status != 0) throw std::runtime_error("Q did not end with status 0");
    return;
  }
  Ending end = program.Stop();
  if (end.exited || end.status != 128 + SIGKILL) {
    throw std::runtime_error(who.label + " ended before it was killed");
  }
}

Start StartOnce(const Contender& who, const std::string& dir, const std::string& lang) {
  PtyProcess program(who.binary, dir, Environment(lang), who.args);
  auto shown = program.WaitFor(who.done);
  if (!shown) throw std::runtime_error(who.label + " showed no first frame within 10 s");
  Start start{Milliseconds(*shown - program.Started()),
              program.Output().substr(0, program.Output().find(who.done) + who.done.size())};
  EndContender(who, program);
  return start;
}

// VmHWM once the frame is complete, and 100 ms later, so that what the
// program does right after the frame (the terminal description) counts too.
long PeakOnce(const Contender& who, const std::string& dir, const std::string& lang) {
  PtyProcess program(who.binary, dir, Environment(lang), who.args);
  if (!program.WaitFor(who.done)) throw std::runtime_error(who.label + " showed no first frame");
  program.Drain(100);
  std::optional<long> kib = StatusKib(program.Pid(), "VmHWM:");
  if (!kib) throw std::runtime_error("/proc/<pid>/status shows no VmHWM");
  EndContender(who, program);
  return *kib;
}

// VmHWM just before the frame: the program stopped (traced) as it enters
// its first write to the terminal, the write of the frame, so that nothing
// it does after the frame counts.
long PeakAtTheFrame(const std::string& binary, const std::string& dir, const std::string& lang) {
  PtyProcess program(binary, dir, Environment(lang), {"juxocfg"}, true);
  std::optional<long> kib;
  if (!program.StopAtFirstOutput([&] { kib = StatusKib(program.Pid(), "VmHWM:"); }))
    throw std::runtime_error("juxocfg wrote no first frame");
  if (!kib) throw std::runtime_error("/proc/<pid>/status shows no VmHWM");
  if (!program.WaitFor(kMainPrompt)) throw std::runtime_error("juxocfg showed no first frame");
  program.Send("Q");
  program.Wait();
  return *kib;
}

std::vector<Row> FirstFrame(const std::string& binary, const std::vector<std::string>& limits,
                            const std::string& base) {
  const TempDir work(base);
  const std::string& dir = work.Path();
  PutGameDir(dir, 2);
  // The places of the contenders in the list below.
  constexpr std::size_t kProgram = 0, kLimit = 1, kShared = 2, kTinfo = 3, kDialog = 4;
  const std::vector<std::string> c_labels = {
      "the limit (the C program, static)", "the same C program linked to the shared libc only",
      "the same C program linked to the shared libc and libtinfo"};
  const std::vector<std::string> c_methods = {
      "bench/first_frame_limit.c linked with -static, which writes the same bytes in one call; "
      "what no program can beat",
      "the same C program, linked against the shared libc only, as juxocfg is before its first "
      "frame; the reference of the goal",
      "the same C program, linked against the shared libc and libtinfo"};
  std::vector<Contender> contenders = {{Contender::kJuxocfg,
                                        "juxocfg",
                                        binary,
                                        {"juxocfg"},
                                        std::string(kMainPrompt),
                                        "JUXO.KEY with 10 plays, multinode on"}};
  for (std::size_t i = 0; i < c_labels.size(); ++i) {
    contenders.push_back({Contender::kC,
                          c_labels[i],
                          limits[i],
                          {"first_frame_limit", "--stay"},
                          std::string(kMainPrompt),
                          c_methods[i] + "; it stays (--stay) until it is killed after the frame"});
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
  contenders.push_back({Contender::kDialog, "dialog --menu", dialog.value_or(""), menu, "Cancel",
                        dialog ? "the same four items; to the read that brings its last label, "
                                 "Cancel; killed after it"
                               : "dialog is not installed (not on PATH)"});
  std::vector<std::size_t> present;
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    if (!contenders[i].binary.empty()) present.push_back(i);
  }
  const std::string method_tail =
      "; fork+exec on a fresh 80x25 pseudo-terminal to the read that completes the frame, "
      "interleaved with the others in one run";
  constexpr int kRounds = 200;
  const std::string each = std::to_string(kRounds) + " each";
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
        if (contenders[who].kind == Contender::kC && frames[who] != frames[kProgram]) {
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
    auto ratio = [&](std::size_t over, std::size_t under) {
      return Median(ms[over]) / Median(ms[under]);
    };
    const std::string of_medians = "ratio of the medians above";
    const double shared = ratio(kProgram, kShared);
    rows.push_back({"juxocfg / " + contenders[kShared].label + in, Fixed(shared, 2),
                    Goal(shared, 1.15, 2), each, of_medians});
    const std::string dialog_what = "juxocfg / dialog --menu" + in;
    if (contenders[kDialog].binary.empty()) {
      rows.push_back({dialog_what, "n/a", "goal at most 0.50", "", contenders[kDialog].method});
    } else {
      const double against_dialog = ratio(kProgram, kDialog);
      rows.push_back(
          {dialog_what, Fixed(against_dialog, 2), Goal(against_dialog, 0.5, 2), each, of_medians});
    }
    for (std::size_t who : {kProgram, kShared, kTinfo}) {
      rows.push_back({contenders[who].label + " / the limit" + in, Fixed(ratio(who, kLimit), 2), "",
                      each, of_medians + "; for information"});
    }
  }
  for (const std::string lang : {"C", "C.UTF-8"}) {
    const std::string before_what =
        "Peak resident memory just before the first frame, LANG=" + lang + ": juxocfg";
    try {
      std::vector<double> kib;
      for (int run = 0; run < 5; ++run) {
        kib.push_back(static_cast<double>(PeakAtTheFrame(binary, dir, lang)));
      }
      auto [low, high] = std::minmax_element(kib.begin(), kib.end());
      rows.push_back({before_what, Fixed(Median(kib), 0) + " KiB",
                      Fixed(*low, 0) + " to " + Fixed(*high, 0) + " KiB",
                      std::to_string(kib.size()),
                      "VmHWM from /proc/<pid>/status with the program stopped (ptrace) as it "
                      "enters the write of its first frame; for information"});
    } catch (const std::exception& error) {
      rows.push_back(Failed(before_what, error.what()));
    }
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
      const std::string range = Fixed(*low, 0) + " to " + Fixed(*high, 0) + " KiB";
      std::string method =
          "VmHWM from /proc/<pid>/status 100 ms after the frame is complete, the process still "
          "running";
      if (one.kind == Contender::kJuxocfg) method += "; " + Goal(Median(kib), 2200, 0, " KiB");
      if (one.kind == Contender::kC) method += "; the C program waits (--stay) instead of exiting";
      rows.push_back({what, Fixed(Median(kib), 0) + " KiB", range, std::to_string(kib.size()),
                      std::move(method)});
    }
  }
  return rows;
}

// Keys typed in the plays-per-day field: a digit and a Backspace, each
// awaited until its echo is back; the kernel's count of write calls over all
// of them.
// Keys into the plays-per-day field, a digit and a Backspace alternately,
// each from its write to the read that brings its echo; and the same keys
// to the raw echo (bench/raw_echo.c), a pair to each in turn.
std::vector<Row> KeyEcho(const std::string& binary, const std::string& echo,
                         const std::string& base) {
  const char* what = "Key typed in the input field to its echo";
  const char* echo_what = "Key typed to its echo: the raw echo";
  const char* ratio_what = "juxocfg / the raw echo, key to its echo";
  const char* writes_what = "write(2) calls per key in the input field";
  const TempDir work(base);
  const std::string& dir = work.Path();
  PutGameDir(dir, 1);
  PtyProcess program(binary, dir, Environment());
  if (!program.WaitFor(kMainPrompt)) return {Failed(what, "no main menu")};
  program.Send("n");
  if (!program.WaitFor("Enter Plays per Day: _____")) return {Failed(what, "no field")};
  program.Drain(100);
  PtyProcess reference(echo, dir, Environment(), {"raw_echo"});
  if (!reference.WaitFor("[ready]")) return {Failed(echo_what, "the raw echo did not start")};

  constexpr int kPairs = 100;
  std::vector<double> ms, echo_ms;
  // One digit and one Backspace, each timed to its echo; false when an echo
  // does not come.
  auto pair = [](PtyProcess& process, std::vector<double>& times) {
    for (std::string_view key : {std::string_view("7"), std::string_view("\x7f")}) {
      std::string_view answer = key == "7" ? std::string_view("7") : std::string_view("\b_\b");
      std::size_t from = process.Size();
      auto sent = Clock::now();
      process.Send(key);
      auto seen = process.WaitFor(answer, from, 5000);
      if (!seen) return false;
      times.push_back(Milliseconds(*seen - sent));
    }
    return true;
  };
  std::optional<long> writes_before = program.WriteCalls();
  bool echoed = true;
  Interleave(kPairs, {[&] { echoed = pair(program, ms) && echoed; },
                      [&] { echoed = pair(reference, echo_ms) && echoed; }});
  if (!echoed) return {Failed(what, "no echo for a key")};
  program.Drain(200);  // whatever a key still writes is counted too
  std::optional<long> writes_after = program.WriteCalls();
  program.Send("\rq");
  program.Wait();
  reference.Send("q");
  reference.Wait();

  std::vector<Row> rows = {
      TimeRow(what, ms, "a digit, then Backspace (127), alternately"),
      TimeRow(echo_what, echo_ms,
              "the same keys to bench/raw_echo.c, which answers each as the field does in one "
              "write, in juxocfg's raw mode; a pair to each in turn"),
      {ratio_what, Fixed(Median(ms) / Median(echo_ms), 2),
       Goal(Median(ms) / Median(echo_ms), 1.10, 2), std::to_string(ms.size()) + " each",
       "ratio of the medians above"}};
  if (writes_before && writes_after) {
    double per_key = static_cast<double>(*writes_after - *writes_before) / (2.0 * kPairs);
    rows.push_back({writes_what, Fixed(per_key, 2), "", std::to_string(2 * kPairs) + " keys",
                    "kernel's count of write-family calls (/proc/<pid>/io syscw), total / keys"});
  } else {
    rows.push_back({writes_what, "n/a", "", "", "/proc/<pid>/io is not readable here"});
  }
  return rows;
}

// A paste of 1 MiB of printable bytes into the plays-per-day field, then Esc,
// which empties the field, and Enter, which leaves it as it was: from the
// first write to the read that completes the redrawn main menu. Against the
// raw sink (bench/raw_sink.c), which reads the same bytes in raw mode and
// answers with one byte; for information also against the same sink with the
// signal keys on, as juxocfg has them. They take turns, each run on a fresh
// terminal.
std::vector<Row> PasteRows(const std::string& binary, const std::string& sink,
                           const std::string& base) {
  const std::string what = "Paste of 1 MiB into the plays-per-day field";
  constexpr std::size_t kPasteBytes = 1 << 20;
  std::string paste;
  paste.reserve(kPasteBytes + 2);
  for (std::size_t i = 0; i < kPasteBytes; ++i) paste += static_cast<char>('0' + i % 10);
  paste += "\033\r";
  const TempDir work(base);
  const std::string& dir = work.Path();
  PutGameDir(dir, 1);
  std::vector<double> read_bytes;
  // The read-family calls each made for the paste (/proc/<pid>/io syscr).
  std::vector<double> program_reads, sink_reads, signals_reads;
  auto reads = [](const PtyProcess& program) { return program.IoCounter("syscr:"); };

  auto program_once = [&]() {
    PtyProcess program(binary, dir, Environment());
    WaitForKeys(program);
    std::size_t from = program.Size();
    program.Send("n");
    if (!program.WaitFor(kPlaysField, from)) throw std::runtime_error("no plays-per-day field");
    from = program.Size();
    std::optional<long> before = program.IoCounter("rchar:");
    std::optional<long> calls_before = reads(program);
    auto sent = Clock::now();
    auto shown = program.Paste(paste, kMainPrompt, from, 30000);
    if (!shown) throw std::runtime_error("no main menu after the paste");
    double ms = Milliseconds(*shown - sent);
    std::optional<long> after = program.IoCounter("rchar:");
    std::optional<long> calls_after = reads(program);
    if (calls_before && calls_after) {
      program_reads.push_back(static_cast<double>(*calls_after - *calls_before));
    }
    // The menu still shows 10 plays: the field was emptied and left as it was.
    const std::string& out = program.Output();
    constexpr std::string_view kTen = "(N)umber of plays per day: 10";
    std::size_t plays = out.find(kTen, from);
    if (plays == std::string::npos ||
        std::isdigit(static_cast<unsigned char>(out[plays + kTen.size()])) != 0) {
      throw std::runtime_error("the redrawn menu does not show 10 plays per day");
    }
    if (before && after) {
      if (*after - *before < static_cast<long>(kPasteBytes)) {
        throw std::runtime_error("juxocfg's read calls took only " +
                                 std::to_string(*after - *before) + " bytes of the paste");
      }
      read_bytes.push_back(static_cast<double>(*after - *before));
    }
    program.Send("q");
    Ending end = program.Wait();
    if (!end.exited || end.status != 0) throw std::runtime_error("Q did not end with status 0");
    return ms;
  };
  auto sink_once = [&](bool signals) {
    std::vector<std::string> args = {"raw_sink", std::to_string(paste.size())};
    if (signals) args.emplace_back("signals");
    PtyProcess program(sink, dir, Environment(), args);
    if (!program.WaitFor("[ready]")) throw std::runtime_error("the raw sink did not start");
    const std::size_t from = program.Size();
    std::optional<long> calls_before = reads(program);
    auto sent = Clock::now();
    auto answered = program.Paste(paste, "!", from, 30000);
    if (!answered) throw std::runtime_error("the raw sink did not answer");
    double ms = Milliseconds(*answered - sent);
    std::optional<long> calls_after = reads(program);
    if (calls_before && calls_after) {
      (signals ? signals_reads : sink_reads)
          .push_back(static_cast<double>(*calls_after - *calls_before));
    }
    Ending end = program.Stop();
    if (end.exited) throw std::runtime_error("the raw sink ended before it was killed");
    return ms;
  };

  constexpr int kRounds = 20;
  std::vector<double> program_ms, sink_ms, signals_ms;
  try {
    for (int round = 0; round < 2; ++round) {  // uncounted, to warm the caches
      program_once();
      sink_once(false);
      sink_once(true);
    }
    read_bytes.clear();
    program_reads.clear();
    sink_reads.clear();
    signals_reads.clear();
    Interleave(kRounds, {[&] { program_ms.push_back(program_once()); },
                         [&] { sink_ms.push_back(sink_once(false)); },
                         [&] { signals_ms.push_back(sink_once(true)); }});
  } catch (const std::exception& error) {
    return {Failed(what, error.what())};
  }
  const std::string bytes = std::to_string(paste.size());
  const std::string how =
      "1048576 printable bytes, then Esc and Enter, written to the terminal in one go as fast as "
      "it takes them; from the first write to the read that ";
  auto calls = [](const std::vector<double>& counts, std::size_t runs) {
    return counts.size() == runs
               ? "; " + Fixed(Median(counts), 0) + " read calls (/proc/<pid>/io syscr, median)"
               : std::string();
  };
  const std::string read = read_bytes.size() == program_ms.size()
                               ? "; its read calls took " + Fixed(Median(read_bytes), 0) +
                                     " bytes meanwhile (/proc/<pid>/io rchar)" +
                                     calls(program_reads, program_ms.size())
                               : "; bytes read n/a (/proc/<pid>/io is not readable here)";
  const double ratio = Median(program_ms) / Median(sink_ms);
  const double signals_ratio = Median(program_ms) / Median(signals_ms);
  return {
      TimeRow(what + ", to the redrawn main menu: juxocfg", program_ms,
              how + "completes the main menu's prompt" + read + "; interleaved with the raw sink"),
      TimeRow(what + ": the raw sink", sink_ms,
              how +
                  "brings its answer; bench/raw_sink.c, in raw mode, reads (up to 64 KiB a call) "
                  "until it has " +
                  bytes + " bytes, then writes one" + calls(sink_reads, sink_ms.size())),
      {"juxocfg / the raw sink, paste of 1 MiB", Fixed(ratio, 2), Goal(ratio, 1.25, 2),
       std::to_string(kRounds) + " each", "ratio of the medians above"},
      TimeRow(what + ": the raw sink with the signal keys on", signals_ms,
              how +
                  "brings its answer; bench/raw_sink.c with \"signals\": the same in juxocfg's "
                  "raw mode, which keeps the signal keys (ISIG), so that the kernel's line "
                  "discipline looks at each byte on its own as it does for juxocfg" +
                  calls(signals_reads, signals_ms.size())),
      {"juxocfg / the raw sink with the signal keys on, paste of 1 MiB", Fixed(signals_ratio, 2),
       "", std::to_string(kRounds) + " each",
       "ratio of the medians above; for information: the floor of a program that keeps the "
       "signal keys"}};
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

// The system calls of one TryUpdate of a node file, counted by kind.
std::map<std::string, int> CallsOfOneUpdate(const std::string& dir) {
  PosixSystemCalls real(dir);
  test::FaultySystemCalls calls(real);  // fails nothing: counts
  PosixFiles files(calls);
  const std::string bytes = CrLfFile(NodeLines(1));
  auto same = [&](const std::optional<std::string>&) { return std::optional<std::string>(bytes); };
  if (files.TryUpdate("JUXO1.CFG", kMaxFileBytes, same, "") != SaveStatus::kSaved) {
    throw std::runtime_error("the update did not save");
  }
  std::map<std::string, int> counts;
  for (const auto& call : calls.Calls()) ++counts[test::FaultySystemCalls::OpName(call.op)];
  return counts;
}

// TryUpdate called directly, the program's one save: temporary file, write,
// fsync, rename, fsync of the directory, under the copies' lock.
std::vector<Row> OneUpdate(const std::string& base) {
  const char* what = "One update of a node file under the copies' lock";
  const TempDir work(base);
  const std::string& dir = work.Path();
  PutGameDir(dir, 1);
  PosixSystemCalls calls(dir);
  PosixFiles files(calls);
  std::vector<double> update_ms;
  for (int run = 0; run < 50; ++run) {
    std::vector<std::string> lines = NodeLines(1);
    lines[kLockedBPS] = SettingLine(kLockedBPS, run % 2 == 0 ? "9600" : "19200");
    const std::string bytes = CrLfFile(lines);
    auto start = Clock::now();
    const SaveStatus status = files.TryUpdate(
        "JUXO1.CFG", kMaxFileBytes,
        [&](const std::optional<std::string>&) { return std::optional(bytes); }, "");
    auto end = Clock::now();
    if (status != SaveStatus::kSaved) return {Failed(what, "the update did not save")};
    update_ms.push_back(Milliseconds(end - start));
  }
  int total = 0;
  std::string kinds;
  for (const auto& [name, count] : CallsOfOneUpdate(dir)) {
    total += count;
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + name;
  }
  return {
      TimeRow(what, update_ms,
              "TryUpdate on 17 lines: " + std::to_string(total) + " system calls (" + kinds + ")")};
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
    std::vector<double> ms;
    for (int run = 0; run < 10; ++run) {
      NodeState state;
      auto start = Clock::now();
      CountNodeFiles(files, clock, state);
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

// The least that a count of the node files can do: one listing of the
// directory, then an open and a close of each of JUXO1.CFG ... JUXO<nodes>.CFG.
// Throws when one is missing.
void CountFloor(const std::string& dir, int nodes) {
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) throw std::runtime_error("cannot list " + dir);
  long names = 0;
  while (readdir(listing) != nullptr) ++names;
  const int at = dirfd(listing);
  for (int node = 1; node <= nodes; ++node) {
    char name[32];
    std::snprintf(name, sizeof name, "JUXO%d.CFG", node);
    const int fd = openat(at, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      closedir(listing);
      throw std::runtime_error(std::string("cannot open ") + name);
    }
    close(fd);
  }
  closedir(listing);
  if (names < nodes) throw std::runtime_error("the listing holds too few names");
}

// The system calls of one session of juxocfg in `dir` under strace -f -c, by
// name: S, then "[" if `wrap`, then Q Q. `nodes` names the node "[" shows.
std::map<std::string, long> TracedCalls(const std::string& strace, const std::string& binary,
                                        const std::string& dir, const std::string& out, bool wrap,
                                        int nodes) {
  std::filesystem::remove(out);
  PtyProcess program(strace, dir, Environment(),
                     {"strace", "-f", "-c", "-U", "calls,name", "-o", out, "--", binary});
  WaitForKeys(program);
  std::size_t from = program.Size();
  program.Send("s");
  if (!program.WaitFor(kNodePrompt, from)) throw std::runtime_error("no node setup menu");
  if (wrap) {
    from = program.Size();
    program.Send("[");
    const std::string shown = "Node Number       : " + std::to_string(nodes);
    if (!program.WaitFor(shown, from, 60000)) throw std::runtime_error("no node " + shown);
    if (!program.WaitFor(kNodePrompt, program.Output().find(shown, from), 60000)) {
      throw std::runtime_error("no node setup menu after \"[\"");
    }
  }
  program.Send("qq");
  Ending end = program.Wait(60000);
  if (!end.exited || end.status != 0) throw std::runtime_error("strace did not end with status 0");
  std::map<std::string, long> calls;
  std::istringstream lines(GetFile(out));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    long count = 0;
    std::string name;
    if (words >> count >> name && name != "total") calls[name] += count;
  }
  std::filesystem::remove(out);
  if (calls.empty()) throw std::runtime_error("strace counted no calls");
  return calls;
}

// The system calls per node file of "[", as strace counts them: those of a
// session S [ Q Q less those of S Q Q, over the node files. Under strace each
// call costs tens of microseconds, so this takes a smaller board than the
// timed "[": the count makes the same calls for each node file.
Row CallsPerNode(const std::string& binary, const std::string& dir, const std::string& base,
                 int nodes) {
  const std::string what = "System calls per node file of \"[\"";
  std::optional<std::string> strace = FindOnPath("strace");
  if (!strace) return {what, "n/a", "", "", "strace is not installed (not on PATH)"};
  const std::string out = base + "/strace-counts.txt";
  std::map<std::string, long> without = TracedCalls(*strace, binary, dir, out, false, nodes);
  std::map<std::string, long> with = TracedCalls(*strace, binary, dir, out, true, nodes);
  long total = 0;
  std::vector<std::pair<long, std::string>> more;
  for (const auto& [name, count] : with) {
    const long added = count - (without.count(name) != 0 ? without[name] : 0);
    total += added;
    if (added * 10 >= nodes) more.push_back({added, name});  // 0.1 per node or more
  }
  std::sort(more.rbegin(), more.rend());
  std::string each;
  for (const auto& [added, name] : more) {
    each += (each.empty() ? "" : ", ") + name + " " + Fixed(static_cast<double>(added) / nodes, 2);
  }
  return {what, Fixed(static_cast<double>(total) / nodes, 2), "", "1 each",
          "strace -f -c on a board of " + std::to_string(nodes) +
              " node files (traced, the calls are too slow for 30000): the calls of a session S "
              "[ Q Q less those of S Q Q, over the node files; by name, those of 0.1 or more a "
              "node: " +
              each};
}

// "[" at node 1 through the program, to the redrawn menu of the last node,
// against the floor of its count, CountFloor, taking turns in one run.
std::vector<Row> WrapAround(const std::string& binary, const std::string& dir, int nodes) {
  const std::string n = std::to_string(nodes);
  const std::string what =
      "\"[\" at node 1 to the redrawn menu of node " + n + ", " + n + " node files";
  const std::string floor_what =
      "The floor of that count: one listing of the directory, then "
      "open and close of each of the " +
      n + " node files";
  const std::string shown = "Node Number       : " + n;
  std::vector<double> ms, floor_ms;
  try {
    PtyProcess program(binary, dir, Environment());
    WaitForKeys(program);
    std::size_t from = program.Size();
    program.Send("s");
    if (!program.WaitFor(kNodePrompt, from)) throw std::runtime_error("no node setup menu");
    auto wrap = [&]() {
      from = program.Size();
      auto sent = Clock::now();
      program.Send("[");
      if (!program.WaitFor(shown, from, 30000))
        throw std::runtime_error("node " + n + " not shown");
      auto done = program.WaitFor(kNodePrompt, program.Output().find(shown, from), 30000);
      if (!done) throw std::runtime_error("no node setup menu after \"[\"");
      double took = Milliseconds(*done - sent);
      // Back to node 1 by number; its file exists, so nothing is created.
      from = program.Size();
      program.Send("1");
      if (!program.WaitFor("Enter Node Number: ", from)) throw std::runtime_error("no node field");
      from = program.Size();
      program.Send("1\r");
      if (!program.WaitFor(kNodePrompt, from)) throw std::runtime_error("no return to node 1");
      return took;
    };
    auto floor = [&]() {
      auto start = Clock::now();
      CountFloor(dir, nodes);
      return Milliseconds(Clock::now() - start);
    };
    wrap();  // uncounted, so that both find the directory in the caches
    floor();
    Interleave(10, {[&] { ms.push_back(wrap()); }, [&] { floor_ms.push_back(floor()); }});
    program.Send("qq");
    Ending end = program.Wait();
    if (!end.exited || end.status != 0) throw std::runtime_error("Q Q did not end with status 0");
  } catch (const std::exception& error) {
    return {Failed(what, error.what())};
  }
  const double ratio = Median(ms) / Median(floor_ms);
  std::vector<Row> rows = {
      TimeRow(what, ms,
              "the count (one listing of the directory, each name looked up in it and opened), "
              "load and save of JUXO" +
                  n + ".CFG, redraw; interleaved with the floor"),
      TimeRow(floor_what, floor_ms,
              "opendir and readdir once, then openat and close of JUXO1.CFG ... JUXO" + n +
                  ".CFG, in the benchmark itself"),
      {"\"[\" / the floor of its count, " + n + " node files", Fixed(ratio, 2), Goal(ratio, 1.5, 2),
       "10 each", "ratio of the medians above"}};
  return rows;
}

// One run of juxocfg with `args` (a command) in `dir`, without a terminal:
// its output read from a pipe and dropped as it comes, its standard input
// /dev/null.
struct CommandRun {
  bool exited = false;
  int status = -1;
  long maxrss_kib = 0;
  std::size_t output_bytes = 0;
  std::string tail;  // the last bytes of the output
};

CommandRun RunCommand(const std::string& binary, const std::string& dir,
                      const std::vector<std::string>& args) {
  std::vector<std::string> args_copy = args;
  std::vector<char*> argv;
  for (std::string& arg : args_copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copy = Environment();
  std::vector<char*> envp;
  for (std::string& entry : env_copy) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    if (dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  if (null >= 0) close(null);
  if (pid < 0) {
    close(out[0]);
    throw std::runtime_error("fork");
  }
  CommandRun run;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output_bytes += static_cast<std::size_t>(n);
    run.tail.append(buffer, static_cast<std::size_t>(n));
    if (run.tail.size() > 4096) run.tail.erase(0, run.tail.size() - 4096);
  }
  close(out[0]);
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4");
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.maxrss_kib = usage.ru_maxrss;
  return run;
}

// The peak resident memory of --list and --check on boards of 1, 999 and
// 32,767 node files, and how much more the largest takes than the smallest.
std::vector<Row> CommandPeaks(const std::string& binary,
                              const std::vector<std::pair<int, std::string>>& boards) {
  std::vector<Row> rows;
  const std::string forked = MemoryMethod();
  for (const std::string command : {"--list", "--check"}) {
    std::vector<double> medians;
    for (const auto& [nodes, dir] : boards) {
      const std::string what = "Peak resident memory of juxocfg " + command + ", " +
                               std::to_string(nodes) + (nodes == 1 ? " node file" : " node files");
      const std::string last = "JUXO" + std::to_string(nodes) + ".CFG";
      std::vector<double> kib;
      std::size_t output_bytes = 0;
      try {
        for (int run = 0; run < 3; ++run) {
          CommandRun done = RunCommand(binary, dir, {"juxocfg", command});
          if (!done.exited || done.status != 0) {
            throw std::runtime_error("ended with status " + std::to_string(done.status));
          }
          if (command == std::string("--list") && done.tail.find(last) == std::string::npos) {
            throw std::runtime_error("the list does not end with " + last);
          }
          kib.push_back(static_cast<double>(done.maxrss_kib));
          output_bytes = done.output_bytes;
        }
      } catch (const std::exception& error) {
        rows.push_back(Failed(what, error.what()));
        continue;
      }
      auto [low, high] = std::minmax_element(kib.begin(), kib.end());
      medians.push_back(Median(kib));
      rows.push_back({what, Fixed(Median(kib), 0) + " KiB",
                      Fixed(*low, 0) + " to " + Fixed(*high, 0) + " KiB",
                      std::to_string(kib.size()),
                      "run in the game directory, its output (" + std::to_string(output_bytes) +
                          " bytes) read from a pipe and dropped, exit status 0; " + forked});
    }
    if (medians.size() != boards.size()) continue;
    const double ratio = medians.back() / medians.front();
    rows.push_back({"juxocfg " + command + ", peak at " + std::to_string(boards.back().first) +
                        " node files / at " + std::to_string(boards.front().first),
                    Fixed(ratio, 2), Goal(ratio, 1.5, 2), "3 each", "ratio of the medians above"});
  }
  return rows;
}

// A board of 30,000 node files, for "[" against the floor of its count; one
// of 999, for the system calls of that count; and then boards of 1, 999 and
// 32,767 (the most the count goes to), the largest the first grown, for the
// memory of --list and --check.
std::vector<Row> LargeBoards(const std::string& binary, const std::string& base) {
  const TempDir one(base);
  PutGameDir(one.Path(), 1);
  const TempDir some(base);
  PutGameDir(some.Path(), 999);
  const TempDir big(base);
  PutGameDir(big.Path(), 30000);
  std::vector<Row> rows = WrapAround(binary, big.Path(), 30000);
  try {
    rows.push_back(CallsPerNode(binary, some.Path(), base, 999));
  } catch (const std::exception& error) {
    rows.push_back(Failed("System calls per node file of \"[\"", error.what()));
  }
  PutNodeFiles(big.Path(), 30001, 32767);
  for (Row& row :
       CommandPeaks(binary, {{1, one.Path()}, {999, some.Path()}, {32767, big.Path()}})) {
    rows.push_back(std::move(row));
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

// Starts juxocfg in `dir`, waits until it has read the terminal description
// after its first frame (its rmkx string), presses S, waits for `shown` and
// then for the node setup menu's prompt, and reads the program's peak
// resident set (VmHWM) while it waits there for a key, and the bytes its read
// calls took since S; then Q Q. `never` must not have been shown. Throws
// with the reason when a step fails.
NodeMenuPeak PeakAtNodeMenu(const std::string& binary, const std::string& dir,
                            std::string_view shown, std::string_view never) {
  PtyProcess program(binary, dir, Environment());
  WaitForKeys(program);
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
      "S sent once the rmkx string has come after the first frame; then Q Q";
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
  if (argc != 8) {
    std::cerr << "usage: juxo_bench <path of juxocfg> <work directory> <the limit, static>"
                 " <the same linked to the shared libc> <... and libtinfo> <the raw sink>"
                 " <the raw echo>\n";
    return 2;
  }
  std::string binary = std::filesystem::absolute(argv[1]).string();
  std::string base = std::filesystem::absolute(argv[2]).string();
  std::vector<std::string> limits;
  for (int i = 3; i < 6; ++i) limits.push_back(std::filesystem::absolute(argv[i]).string());
  std::string sink = std::filesystem::absolute(argv[6]).string();
  std::string echo = std::filesystem::absolute(argv[7]).string();
  std::filesystem::create_directories(base);
  signal(SIGPIPE, SIG_IGN);

  std::vector<Row> rows;
  // BENCH_ONLY names one measurement (a part of its label) to take alone,
  // for a quick look at one figure while working on it.
  const char* only = std::getenv("BENCH_ONLY");
  auto add = [&rows, only](const char* label, const std::function<std::vector<Row>()>& measure) {
    if (only != nullptr && *only != '\0' &&
        std::string_view(label).find(only) == std::string_view::npos) {
      return;
    }
    std::cerr << "measuring: " << label << "\n";
    try {
      for (Row& row : measure()) rows.push_back(std::move(row));
    } catch (const std::exception& error) {
      rows.push_back(Failed(label, error.what()));
    }
  };
  add("first frame against the limit", [&] { return FirstFrame(binary, limits, base); });
  add("start", [&] { return std::vector<Row>{StartToMenu(binary, base)}; });
  add("key echo", [&] { return KeyEcho(binary, echo, base); });
  add("1 MiB paste", [&] { return PasteRows(binary, sink, base); });
  add("session", [&] { return Session(binary, base); });
  add("update", [&] { return OneUpdate(base); });
  add("999 nodes", [&] { return ManyNodes(binary, base, Spelling::kUpper); });
  add("999 lower-case nodes", [&] { return ManyNodes(binary, base, Spelling::kLower); });
  add("30,000 and 32,767 nodes", [&] { return LargeBoards(binary, base); });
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
