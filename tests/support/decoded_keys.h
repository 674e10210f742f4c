// One read's keys from a KeyDecoder as a vector of their own, for the tests
// and the fuzzer that look at each read's keys apart: the decoder appends
// them to the console's one buffer.
#pragma once

#include <vector>

#include "console/key_decoder.h"

namespace juxo::test {

// The keys that Decode(idle) completes, and nothing else.
inline std::vector<int> Decoded(KeyDecoder& decoder, int idle) {
  std::vector<int> keys;
  decoder.Decode(idle, keys);
  return keys;
}

// The keys that Finish completes at the end of input.
inline std::vector<int> Finished(KeyDecoder& decoder) {
  std::vector<int> keys;
  decoder.Finish(keys);
  return keys;
}

}  // namespace juxo::test
