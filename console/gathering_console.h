// The output half of the platforms' consoles (the POSIX terminal, the
// Windows console): what is written is gathered, in the form that the
// console's charset shows (util/cp437.h), and written at once, before
// every key read and pause (the console calls Flush) and whenever a chunk's
// worth has been gathered. Each console brings its key read, its pause, and
// the one write of what is gathered.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "util/cp437.h"

namespace juxo {

class GatheringConsole : public Console {
 public:
  void Write(std::string_view text) final;
  void WriteData(std::string_view text) final;
  void WriteHostText(std::string_view text) final;
  void PutChar(unsigned char code) final;

 protected:
  // Output is gathered up to this size before it is written.
  static constexpr std::size_t kOutputChunk = 4096;

  explicit GatheringConsole(Charset charset) : charset_(charset) {}
  // The charset is looked up with `look_up` only when first needed: when a
  // text holds a byte that not every charset shows alike, or when the
  // console asks. Finding it may cost more than writing a first screen of
  // plain ASCII, which needs none.
  explicit GatheringConsole(Charset (*look_up)()) : look_up_(look_up) {}

  // Looks the charset up, once.
  Charset charset() const;

  // Writes what is gathered, if anything, and starts gathering anew, all of
  // it written or not.
  void Flush();

 private:
  // One write of `bytes` (never empty), all of it where it can. A failure
  // is the console's to note, never thrown: the next key read or pause ends
  // the program, so that no write of a file is cut short by a message on
  // the screen.
  virtual void WriteGathered(std::string_view bytes) = 0;

  // Appends a host path as the output shows it: AppendHostText in the
  // charset, unless the console knows better.
  virtual void AppendHost(std::string& out, std::string_view text) const;

  void FlushWhenFull();

  Charset (*look_up_)() = nullptr;
  mutable std::optional<Charset> charset_;  // once looked up
  std::string gathered_;
};

}  // namespace juxo
