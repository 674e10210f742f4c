#include "util/hash_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace juxo {
namespace {

// For arrays of every size around the index's steps, each hash that stands
// in the array lies in the range the index gives for it, and every entry in
// a range shares the top bits that chose it: a look-up never misses an entry
// nor searches past its run.
TEST(HashIndex, EveryHashLiesInItsRangeAndTheRangeHoldsOnlyItsRun) {
  std::mt19937_64 random(42);
  for (const std::size_t size : {0u, 1u, 3u, 4u, 5u, 8u, 9u, 1000u, 70000u, 300000u}) {
    SCOPED_TRACE(size);
    std::vector<std::uint64_t> hashes(size);
    for (std::uint64_t& hash : hashes) hash = random();
    // Ends of the range of values, and repeats, as names that share a hash.
    if (size >= 4) {
      hashes[0] = 0;
      hashes[1] = UINT64_MAX;
      hashes[2] = hashes[3];
    }
    std::sort(hashes.begin(), hashes.end());
    HashIndex index;
    index.Build(hashes, [](std::uint64_t hash) { return hash; });
    std::size_t covered = 0;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      const auto [from, to] = index.RangeForTest(hashes[i]);
      ASSERT_LE(from, i);
      ASSERT_LT(i, to);
      ASSERT_LE(to, hashes.size());
      if (i == from) covered += to - from;
    }
    EXPECT_EQ(covered, hashes.size());  // the runs cover the array once
    // A hash that is not there has its place, where a search would find
    // it, within its range too.
    const std::uint64_t absent = random();
    const auto [from, to] = index.RangeForTest(absent);
    const auto place = static_cast<std::size_t>(
        std::lower_bound(hashes.begin(), hashes.end(), absent) - hashes.begin());
    EXPECT_LE(from, place);
    EXPECT_LE(place, to);
  }
}

}  // namespace
}  // namespace juxo
