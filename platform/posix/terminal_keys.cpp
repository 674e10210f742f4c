// The key strings of the terminal description. Kept apart because the
// terminfo header defines many short macro names.
#include <curses.h>
#include <term.h>

#include "console/pc_keys.h"
#include "platform/posix/terminal.h"

namespace juxo {

std::string LearnTerminalKeys(KeyDecoder& decoder, int output_fd) {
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
  int error = 0;
  if (setupterm(nullptr, output_fd, &error) != OK) return {};
  for (const Capability& c : kKeys) {
    const char* bytes = tigetstr(c.name);
    if (bytes != nullptr && bytes != reinterpret_cast<char*>(-1)) decoder.AddSequence(bytes, c.key);
  }
  // kf13 to kf24 are Shift+F1 to F12.
  for (int n = 1; n <= 12; ++n) {
    const std::string name = "kf" + std::to_string(12 + n);
    const char* bytes = tigetstr(name.c_str());
    if (bytes != nullptr && bytes != reinterpret_cast<char*>(-1))
      decoder.AddSequence(bytes, X + pc::ShiftFunctionKey(n));
  }
  const char* rmkx = tigetstr("rmkx");
  std::string keypad_off = rmkx != nullptr && rmkx != reinterpret_cast<char*>(-1) ? rmkx : "";
  del_curterm(cur_term);
  return keypad_off;
}

}  // namespace juxo
