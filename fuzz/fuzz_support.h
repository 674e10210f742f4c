// What the fuzz targets share: a console and a clock that stand still, and
// the check that turns a broken rule into a crash that the fuzzer keeps. The
// targets that load and save work on a game directory in memory
// (tests/support/memory_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "util/clock.h"

namespace juxo::test {

// Aborts with the rule's text when `holds` is false; the fuzzer then saves
// the input that broke it.
void Check(bool holds, const char* rule);

// The input as the bytes of a file.
std::string_view Bytes(const std::uint8_t* data, std::size_t size);

// A console for code that must not ask anything: output is kept, pauses are
// added up, and a key read breaks the rule.
class QuietConsole : public Console {
 public:
  int ReadKey() override;
  void Write(std::string_view text) override { output_.append(text); }
  void WriteData(std::string_view text) override { output_.append(text); }
  void WriteHostText(std::string_view text) override { output_.append(text); }
  void PutChar(unsigned char code) override { output_.push_back(static_cast<char>(code)); }
  void Pause(int milliseconds) override { paused_ += milliseconds; }

  const std::string& Output() const { return output_; }
  long Paused() const { return paused_; }

 private:
  std::string output_;
  long paused_ = 0;
};

// A clock whose seconds move only through its naps, so that a retry loop
// ends after a fixed number of tries whatever the machine's speed.
class StillClock : public Clock {
 public:
  std::int64_t Seconds() override { return milliseconds_ / 1000; }
  void Nap(int milliseconds) override { milliseconds_ += milliseconds; }

 private:
  std::int64_t milliseconds_ = 1'700'000'000'000;
};

// A text file's lines as the loaders take them: carriage returns dropped, a
// Ctrl-Z ends the file, lines split at line feeds (a final line feed starts
// no further line), and trailing blanks, carriage returns and line feeds
// removed from each line.
std::vector<std::string> TrimmedLines(std::string_view bytes);

// Lines written as a save writes them: each followed by CR LF.
std::string CrLfFile(const std::vector<std::string>& lines);

}  // namespace juxo::test
