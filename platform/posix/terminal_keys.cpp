// The key strings of the terminal description. Kept apart because the
// terminfo header defines many short macro names.
#include <curses.h>
#include <term.h>

#include "platform/posix/terminal.h"

namespace juxo {

void LearnTerminalKeys(KeyDecoder& decoder, int output_fd) {
  struct Capability {
    const char* name;
    int key;
  };
  constexpr int X = KeyDecoder::kExtended;
  static constexpr Capability kKeys[] = {
      {"kcuu1", X + 72},  {"kcud1", X + 80},  {"kcub1", X + 75},  {"kcuf1", X + 77},
      {"khome", X + 71},  {"kend", X + 79},   {"kpp", X + 73},    {"knp", X + 81},
      {"kich1", X + 82},  {"kdch1", X + 83},  {"kcbt", X + 15},   {"kent", 13},
      {"kf1", X + 59},    {"kf2", X + 60},    {"kf3", X + 61},    {"kf4", X + 62},
      {"kf5", X + 63},    {"kf6", X + 64},    {"kf7", X + 65},    {"kf8", X + 66},
      {"kf9", X + 67},    {"kf10", X + 68},   {"kf11", X + 133},  {"kf12", X + 134},
      {"kLFT5", X + 115}, {"kRIT5", X + 116}, {"kHOM5", X + 119}, {"kEND5", X + 117},
      {"kPRV5", X + 132}, {"kNXT5", X + 118},
  };
  int error = 0;
  if (setupterm(nullptr, output_fd, &error) != OK) return;
  for (const Capability& c : kKeys) {
    const char* bytes = tigetstr(c.name);
    if (bytes != nullptr && bytes != reinterpret_cast<char*>(-1)) decoder.AddSequence(bytes, c.key);
  }
  del_curterm(cur_term);
}

}  // namespace juxo
