// Terminal bytes of any kind, cut into reads of any size and with pauses of
// any length between them: every code the decoder gives is 0 to 255 or,
// when the terminal has them, one of its signal keys; an
// extended key's 0 always comes with its code in the same batch, nothing is
// held back once the Esc delay has passed, the keys appended to a buffer are
// those given back, and without such a pause the way the bytes were cut up
// changes nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "fuzz_support.h"
#include "support/decoded_keys.h"

namespace {

using juxo::KeyDecoder;
using juxo::test::Check;
using juxo::test::Decoded;
using juxo::test::Finished;

// Reads the input front to back; past its end every byte is 0.
class Input {
 public:
  explicit Input(std::string_view bytes) : bytes_(bytes) {}
  bool Empty() const { return at_ == bytes_.size(); }
  unsigned char Byte() { return Empty() ? 0 : static_cast<unsigned char>(bytes_[at_++]); }
  std::string_view Take(std::size_t count) {
    const std::string_view part = bytes_.substr(at_, count);
    at_ += part.size();
    return part;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

struct Setup {
  unsigned char erase;
  bool utf8;
  bool signal_keys;
  bool st;  // TERM names st
  bool normal_cursor_keys;
  int delay;
  struct Learned {
    std::string bytes;
    int key;
  };
  std::vector<Learned> learned;

  KeyDecoder Make() const {
    KeyDecoder decoder(erase, utf8, delay);
    for (const Learned& l : learned) decoder.AddSequence(l.bytes, l.key);
    if (signal_keys) decoder.SetSignalKeys(3, 28, 26);
    decoder.SetTerminal(st ? "st-256color" : "xterm", normal_cursor_keys);
    return decoder;
  }
};

Setup ReadSetup(Input& in) {
  static constexpr std::array<int, 8> kDelays = {0, 1, 10, 25, 50, 100, 250, 1000};
  Setup setup{};
  const unsigned char flags = in.Byte();
  setup.utf8 = (flags & 1) != 0;
  setup.delay = kDelays[(flags >> 1) & 7];
  setup.signal_keys = (flags & 16) != 0;
  setup.st = (flags & 32) != 0;
  setup.normal_cursor_keys = (flags & 64) != 0;
  setup.erase = in.Byte();
  // Key strings as a terminal description gives them: Esc and a few bytes,
  // for a plain code or an extended key.
  for (int n = in.Byte() % 4; n > 0; --n) {
    std::string bytes = "\x1b";
    bytes += in.Take(1 + in.Byte() % 7);
    const unsigned char code = in.Byte();
    const bool extended = (in.Byte() & 1) != 0;
    setup.learned.push_back(
        {bytes, extended ? KeyDecoder::kExtended + code : (code == 0 ? 13 : code)});
  }
  return setup;
}

bool IsSignalKey(int code) {
  return code >= KeyDecoder::kInterruptKey && code <= KeyDecoder::kSuspendKey;
}

// One batch of codes as the console would take it.
void CheckBatch(const Setup& setup, const std::vector<int>& codes, std::vector<int>& all) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (setup.signal_keys && IsSignalKey(codes[i])) continue;
    Check(codes[i] >= 0 && codes[i] <= 255, "every code is 0 to 255");
    if (codes[i] == 0) {
      Check(i + 1 < codes.size(), "an extended key's 0 comes with its code");
      ++i;
      Check(codes[i] >= 0 && codes[i] <= 255, "every code is 0 to 255");
    }
  }
  all.insert(all.end(), codes.begin(), codes.end());
}

void Decode(std::string_view data) {
  Input in(data);
  const Setup setup = ReadSetup(in);

  // The rest is reads: a control byte gives the read's size and what pause
  // follows it, then come the read's bytes.
  struct Read {
    std::string_view bytes;
    int idle;  // -1: the next read comes at once
  };
  std::vector<Read> reads;
  std::string stream;
  while (!in.Empty()) {
    const unsigned char control = in.Byte();
    const std::string_view bytes = in.Take(1 + control % 16);
    int idle = -1;
    switch (control >> 4) {
      case 8:
        idle = setup.delay - 1;
        break;
      case 9:
        idle = setup.delay;
        break;
      case 10:
        idle = setup.delay + 1;
        break;
      case 11:
        idle = 1;
        break;
      case 12:
        idle = 100000;
        break;
      default:
        break;
    }
    reads.push_back({bytes, idle});
    stream += bytes;
  }

  // As it comes: each read decoded at once, then again after its pause; and
  // the same appended to one buffer, as a console keeps the keys.
  KeyDecoder timed = setup.Make();
  KeyDecoder appending = setup.Make();
  std::vector<int> as_they_come;
  std::vector<int> appended;
  for (const Read& read : reads) {
    timed.Feed(read.bytes);
    appending.Feed(read.bytes);
    CheckBatch(setup, Decoded(timed, 0), as_they_come);
    appending.Decode(0, appended);
    if (read.idle >= 0) {
      CheckBatch(setup, Decoded(timed, read.idle), as_they_come);
      appending.Decode(read.idle, appended);
      if (read.idle >= setup.delay) Check(!timed.Waiting(), "after the Esc delay nothing waits");
    }
  }
  CheckBatch(setup, Finished(timed), as_they_come);
  appending.Finish(appended);
  Check(!timed.Waiting(), "at the end of input nothing waits");
  Check(appended == as_they_come, "the keys appended to one buffer are those given back");

  // With no pause the reads' sizes must not matter.
  if (setup.delay == 0) return;
  KeyDecoder piecewise = setup.Make();
  std::vector<int> from_pieces;
  for (const Read& read : reads) {
    piecewise.Feed(read.bytes);
    CheckBatch(setup, Decoded(piecewise, 0), from_pieces);
  }
  CheckBatch(setup, Finished(piecewise), from_pieces);

  KeyDecoder whole = setup.Make();
  std::vector<int> from_whole;
  whole.Feed(stream);
  CheckBatch(setup, Decoded(whole, 0), from_whole);
  CheckBatch(setup, Finished(whole), from_whole);
  Check(from_pieces == from_whole, "the same bytes give the same keys however they are read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Decode(juxo::test::Bytes(data, size));
  return 0;
}
