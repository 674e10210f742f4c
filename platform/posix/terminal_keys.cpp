// The key strings of the terminal description. Kept apart because the
// terminfo header defines many short macro names.
//
// libtinfo is not linked but loaded here, after the first screen: mapping
// and relocating it before then would delay that screen for nothing. The
// header gives only the functions' types. Without the library (a system
// that lacks it), nothing is learned and the built-in key forms serve.
#include <curses.h>
#include <dlfcn.h>
#include <term.h>

#include "console/pc_keys.h"
#include "platform/posix/terminal.h"

namespace juxo {

namespace {

// The library's functions that are needed, found by name.
struct Terminfo {
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  decltype(&::set_curterm) set_curterm = nullptr;
  decltype(&::del_curterm) del_curterm = nullptr;
  decltype(&::use_env) use_env = nullptr;  // optional
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// A string capability as the decoder takes it; none for a missing or
// cancelled one, or one that is not a string.
const char* StringOf(const Terminfo& terminfo, const char* name) {
  const char* bytes = terminfo.tigetstr(name);
  return bytes != nullptr && bytes != reinterpret_cast<char*>(-1) ? bytes : nullptr;
}

constexpr int kNoDescriptor = -1;

std::string LearnFrom(const Terminfo& terminfo, KeyDecoder& decoder) {
  struct Capability {
    const char* name;
    int key;
  };
  constexpr int X = KeyDecoder::kExtended;
  static constexpr Capability kKeys[] = {
      {"kcuu1", X + pc::kUp},       {"kcud1", X + pc::kDown},      {"kcub1", X + pc::kLeft},
      {"kcuf1", X + pc::kRight},    {"khome", X + pc::kHome},      {"kend", X + pc::kEnd},
      {"kpp", X + pc::kPgUp},       {"knp", X + pc::kPgDn},        {"kich1", X + pc::kIns},
      {"kdch1", X + pc::kDel},      {"kcbt", X + pc::kShiftTab},   {"kent", pc::kEnter},
      {"kf1", X + pc::kF1},         {"kf2", X + pc::kF2},          {"kf3", X + pc::kF3},
      {"kf4", X + pc::kF4},         {"kf5", X + pc::kF5},          {"kf6", X + pc::kF6},
      {"kf7", X + pc::kF7},         {"kf8", X + pc::kF8},          {"kf9", X + pc::kF9},
      {"kf10", X + pc::kF10},       {"kf11", X + pc::kF11},        {"kf12", X + pc::kF12},
      {"kLFT5", X + pc::kCtrlLeft}, {"kRIT5", X + pc::kCtrlRight}, {"kHOM5", X + pc::kCtrlHome},
      {"kEND5", X + pc::kCtrlEnd},  {"kPRV5", X + pc::kCtrlPgUp},  {"kNXT5", X + pc::kCtrlPgDn},
  };
  // Only strings are wanted, never the terminal's modes or its size, which
  // setupterm would ask the driver for, in six calls, for a terminal's
  // descriptor: it is given none, and the size is not looked for.
  if (terminfo.use_env != nullptr) terminfo.use_env(false);
  int error = 0;
  if (terminfo.setupterm(nullptr, kNoDescriptor, &error) != OK) return {};
  for (const Capability& c : kKeys) {
    if (const char* bytes = StringOf(terminfo, c.name)) decoder.AddSequence(bytes, c.key);
  }
  // kf13 to kf24 are Shift+F1 to F12.
  for (int n = 1; n <= 12; ++n) {
    const std::string name = "kf" + std::to_string(12 + n);
    if (const char* bytes = StringOf(terminfo, name.c_str()))
      decoder.AddSequence(bytes, X + pc::ShiftFunctionKey(n));
  }
  const char* rmkx = StringOf(terminfo, "rmkx");
  std::string keypad_off = rmkx != nullptr ? rmkx : "";
  terminfo.del_curterm(terminfo.set_curterm(nullptr));
  return keypad_off;
}

}  // namespace

std::string LearnTerminalKeys(KeyDecoder& decoder) {
  void* library = dlopen(JUXO_TINFO_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {};
  Terminfo terminfo;
  std::string keypad_off;
  if (Find(library, "setupterm", terminfo.setupterm) &&
      Find(library, "tigetstr", terminfo.tigetstr) &&
      Find(library, "set_curterm", terminfo.set_curterm) &&
      Find(library, "del_curterm", terminfo.del_curterm)) {
    Find(library, "use_env", terminfo.use_env);
    keypad_off = LearnFrom(terminfo, decoder);
  }
  // Never closed: what the library keeps for itself (its database paths)
  // stays where its own variables find it, as when it is linked.
  return keypad_off;
}

}  // namespace juxo
