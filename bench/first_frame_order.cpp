// `make first-frame-order`: writes cmake/first_frame.ld, the linker script
// that places the functions juxocfg runs from its start to its first main
// menu, and on to Q, ahead of the rest of its code. The kernel maps a
// program's code in runs of 64 KiB around each page that it touches, so
// that with those functions spread over the whole program nearly all of its
// code was mapped by the first screen.
//
// The program runs under callgrind on a pseudo-terminal of its own, in a
// copy of the demo game directory, with LANG=C and with LANG=C.UTF-8: its
// first main menu, then Q once it has read the terminal description. Every function of the program
// that ran is named in the script, as the section that -ffunction-sections gives it.
//
//   first_frame_order BINARY DEMO_DIR WORK_DIR SCRIPT
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/pty_process.h"

namespace juxo::bench {
namespace {

// What juxocfg writes once it has read the terminal description after its
// first frame, for TERM=xterm: the keypad back in its normal mode.
constexpr std::string_view kKeysLearned = "\x1b[?1l\x1b>";

// The names of the functions of `binary` that the callgrind profile at
// `profile` (written without compressed names, and mangled) shows to have
// run. Valgrind gives the object as "???" for code outside the .text
// section, as the functions that this script placed before it are: those
// count as the binary's too (a name of another object's matches nothing).
std::set<std::string> FunctionsRun(const std::string& profile, const std::string& binary) {
  std::ifstream in(profile);
  if (!in) throw std::runtime_error("no profile at " + profile);
  const std::string object = std::filesystem::canonical(binary).string();
  std::set<std::string> names;
  std::string line;
  std::string current;
  while (std::getline(in, line)) {
    if (line.rfind("ob=", 0) == 0) {
      current = line.substr(3);
    } else if (line.rfind("fn=", 0) == 0 && (current == object || current == "???")) {
      std::string name = line.substr(3);
      // The loader's caller, and code that no symbol names, have no section.
      if (name.empty() || name[0] == '(' || name.rfind("0x", 0) == 0) continue;
      names.insert(std::move(name));
    }
  }
  return names;
}

// The sections that hold `name`'s code. GCC gives a constructor's or a
// destructor's body the name of its base-object form (C2, D2), with the
// complete-object one (C1, D1), which a profile may show instead, an alias
// of it; main and the static initialisers go to .text.startup.
std::string SectionPatterns(const std::string& name) {
  std::string base = name;
  for (const char* complete : {"C1E", "D1E"}) {
    const std::size_t at = base.find(complete);
    if (at != std::string::npos) base[at + 1] = '2';
  }
  std::string patterns = ".text." + name + " .text.startup." + name;
  if (base != name) patterns += " .text." + base;
  return patterns;
}

std::string Script(const std::set<std::string>& names) {
  std::ostringstream out;
  out << "/* The functions that juxocfg runs from its start to its first main menu, and on\n"
         "   to Q, placed together ahead of the rest of its code: the kernel maps a\n"
         "   program's code in runs of 64 KiB around each page it touches, so that with\n"
         "   them spread over the whole program nearly all of its code was mapped by the\n"
         "   first screen. Written by `make first-frame-order` (bench/first_frame_order.cpp)\n"
         "   from a run under callgrind. A name that no longer exists matches nothing; a\n"
         "   function missing here only lies among the others. */\n"
         "SECTIONS\n"
         "{\n"
         "  .text.first_frame :\n"
         "  {\n";
  for (const std::string& name : names) out << "    *(" << SectionPatterns(name) << ")\n";
  out << "  }\n"
         "}\n"
         "INSERT BEFORE .text;\n";
  return out.str();
}

int Main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: first_frame_order BINARY DEMO_DIR WORK_DIR SCRIPT\n";
    return 2;
  }
  const std::string binary = std::filesystem::absolute(argv[1]).string();
  const std::filesystem::path demo = argv[2];
  const std::filesystem::path work = std::filesystem::absolute(argv[3]);
  const std::string script = argv[4];
  const std::optional<std::string> valgrind = FindOnPath("valgrind");
  if (!valgrind) {
    std::cerr << "first-frame-order needs valgrind (Debian's package of that name)\n";
    return 1;
  }
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  for (const auto& entry : std::filesystem::directory_iterator(demo)) {
    if (entry.is_regular_file())
      std::filesystem::copy_file(entry.path(), work / entry.path().filename());
  }
  // In both kinds of locale, whose first screens take ways of their own
  // (code page 437 shown as it is, or as UTF-8).
  std::set<std::string> names;
  for (const char* lang : {"C", "C.UTF-8"}) {
    const std::string profile = (work / ("callgrind." + std::string(lang))).string();
    PtyProcess program(
        *valgrind, work.string(), Environment(lang),
        {"valgrind", "--tool=callgrind", "--compress-strings=no", "--compress-pos=no",
         "--demangle=no", "--callgrind-out-file=" + profile, binary});
    if (!program.WaitFor(kKeysLearned, 0, 60000)) {
      std::cerr << "no first main menu under callgrind, LANG=" << lang << "\n";
      return 1;
    }
    program.Send("q");
    const Ending end = program.Wait(60000);
    if (!end.exited || end.status != 0) {
      std::cerr << "juxocfg did not end with status 0 after Q, LANG=" << lang << "\n";
      return 1;
    }
    names.merge(FunctionsRun(profile, binary));
  }
  if (names.empty()) {
    std::cerr << "the profile names no function of " << binary << "\n";
    return 1;
  }
  std::ofstream(script) << Script(names);
  std::cout << script << ": " << names.size() << " functions\n";
  return 0;
}

}  // namespace
}  // namespace juxo::bench

int main(int argc, char** argv) {
  try {
    return juxo::bench::Main(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "first_frame_order: " << error.what() << "\n";
    return 1;
  }
}
