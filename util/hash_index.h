#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace juxo {

// An index over an array sorted by a 64-bit hash: for each value of the
// hash's top bits, where the entries with those bits start. A look-up then
// searches a run of a few entries instead of the whole array, which for a
// board of 30,000 node files saves a dozen cache misses a name, at 4 bytes
// for every 4 entries. The array must not change between Build and the
// look-ups.
class HashIndex {
 public:
  // `hash_of(entry)` gives an entry's hash; `sorted` is in ascending order
  // of it.
  template <typename Entry, typename HashOf>
  void Build(const std::vector<Entry>& sorted, HashOf hash_of) {
    constexpr std::size_t kPerRun = 4;
    constexpr unsigned kMostBits = 16;
    const std::size_t runs = std::bit_ceil(std::max<std::size_t>(sorted.size() / kPerRun, 1));
    const unsigned bits = std::min<unsigned>(
        static_cast<unsigned>(std::countr_zero(static_cast<std::uint64_t>(runs))), kMostBits);
    shift_ = 64 - bits;
    starts_.assign((std::size_t{1} << bits) + 1, 0);
    // starts_[r] is the first entry whose top bits are r or more.
    std::size_t entry = 0;
    for (std::size_t run = 0; run < starts_.size(); ++run) {
      while (entry < sorted.size() && Run(hash_of(sorted[entry])) < run) ++entry;
      starts_[run] = static_cast<std::uint32_t>(entry);
    }
  }

  // The entries [first, last) of `sorted`, the array the index was built
  // over with the same `hash_of`, whose hash is `hash`: empty where none is.
  template <typename Entry, typename HashOf>
  std::pair<std::size_t, std::size_t> EqualRange(const std::vector<Entry>& sorted, HashOf hash_of,
                                                 std::uint64_t hash) const {
    const auto [from, to] = Range(hash);
    const auto begin = sorted.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(to);
    auto first =
        std::lower_bound(begin + static_cast<std::ptrdiff_t>(from), end, hash,
                         [&](const Entry& entry, std::uint64_t h) { return hash_of(entry) < h; });
    auto last = first;
    while (last != end && hash_of(*last) == hash) ++last;
    return {static_cast<std::size_t>(first - begin), static_cast<std::size_t>(last - begin)};
  }

  // For tests only.

  // Range, for the test that each run holds its entries and no others.
  std::pair<std::size_t, std::size_t> RangeForTest(std::uint64_t hash) const { return Range(hash); }

 private:
  // The entries [first, last) among which one of hash `hash` can stand.
  std::pair<std::size_t, std::size_t> Range(std::uint64_t hash) const {
    if (starts_.empty()) return {0, 0};
    const std::size_t run = Run(hash);
    return {starts_[run], starts_[run + 1]};
  }
  std::size_t Run(std::uint64_t hash) const {
    // A shift by 64 is undefined: no bits at all is a single run.
    return shift_ >= 64 ? 0 : static_cast<std::size_t>(hash >> shift_);
  }

  unsigned shift_ = 64;
  std::vector<std::uint32_t> starts_;
};

}  // namespace juxo
