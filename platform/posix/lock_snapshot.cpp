/*
 * Turns the text of the kernel's lock table into a sorted list of write-locked inodes on one
 * device. Each line is taken apart word by word and judged a holder, no holder or unreadable, and
 * a single unreadable line voids the whole answer. The other two functions tell whether the table
 * can be relied on at all; WriteLocksNow asks both before it reads the table. Where any of this
 * fails, files are probed one by one instead.
 */
#include "platform/posix/lock_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace juxo {
namespace {

// The next word of `text` (blanks between), taken off its front.
std::string_view NextWord(std::string_view& text) {
  // An exhausted line gives an empty word, which matches no kind or type below and which
  // ParseWhole refuses.
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  text.remove_prefix(start);
  // The last word has no blank after it: `find` gives npos, cut here to the length left.
  const std::size_t end = std::min(text.find(' '), text.size());
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

// The number must fill the text: "12x" fails because parsing stops early, and a value too large
// for `Number` fails too.
template <typename Number>
bool ParseWhole(std::string_view text, Number& number, int base = 10) {
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, number, base);
  return error == std::errc() && last == end && !text.empty();
}

// kNoHolder skips a line; kUnreadable gives up the table.
enum class Line { kHolder, kNoHolder, kUnreadable };

// One line of the table. `inode` and `start` are set for a holder.
Line ReadLine(std::string_view line, unsigned major, unsigned minor, ino_t& inode,
              std::uint64_t& start) {
  // For example, "7: POSIX ADVISORY WRITE 912 08:01:5321 100 200" on device 8:1 gives inode 5321
  // and start 100; the end is not read.
  const std::string_view id = NextWord(line);
  if (id.size() < 2 || id.back() != ':') return Line::kUnreadable;
  std::string_view kind = NextWord(line);
  if (kind == "->") return Line::kNoHolder;  // waiting for a lock, holding none
  const bool record = kind == "POSIX" || kind == "OFDLCK";
  if (!record) {
    // Known kinds that do not matter here are passed over; an unknown one might block a probe, so
    // it counts as unreadable.
    return kind == "FLOCK" || kind == "LEASE" || kind == "DELEG" ? Line::kNoHolder
                                                                 : Line::kUnreadable;
  }
  NextWord(line);  // ADVISORY, or MANDATORY on old kernels: either blocks a probe
  const std::string_view type = NextWord(line);
  if (type == "READ") return Line::kNoHolder;
  if (type != "WRITE") return Line::kUnreadable;
  NextWord(line);  // the holder's process, -1 for an open file description's lock
  const std::string_view file = NextWord(line);
  const std::size_t first = file.find(':');
  // Without a first colon, `first + 1` wraps to 0 and this search is harmless; the check below
  // catches it.
  const std::size_t second = file.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) {
    return Line::kUnreadable;
  }
  unsigned file_major = 0;
  unsigned file_minor = 0;
  std::uint64_t file_inode = 0;
  // Device numbers are hexadecimal, inode and start decimal: "fd:10:77" is device 253:16, inode
  // 77.
  if (!ParseWhole(file.substr(0, first), file_major, 16) ||
      !ParseWhole(file.substr(first + 1, second - first - 1), file_minor, 16) ||
      !ParseWhole(file.substr(second + 1), file_inode) || !ParseWhole(NextWord(line), start)) {
    return Line::kUnreadable;
  }
  // Compared only after all fields parse, so a malformed write lock line counts as unreadable
  // whatever its device.
  if (file_major != major || file_minor != minor) return Line::kNoHolder;
  inode = static_cast<ino_t>(file_inode);
  return Line::kHolder;
}

// Types as statfs gives them (linux/magic.h).
constexpr std::int64_t kExt = 0xEF53;  // ext2, ext3 and ext4
constexpr std::int64_t kXfs = 0x58465342;
constexpr std::int64_t kTmpfs = 0x01021994;
constexpr std::int64_t kRamfs = 0x858458f6;
constexpr std::int64_t kF2fs = 0xF2F52010;
constexpr std::int64_t kMsdos = 0x4d44;  // FAT, vfat
constexpr std::int64_t kExfat = 0x2011BAB0;

}  // namespace

// Makes one pass over the table, then sorts what it gathered.
std::optional<std::vector<ino_t>> WriteLockedInodes(std::string_view table, unsigned major,
                                                    unsigned minor, std::uint64_t first_free_byte) {
  std::vector<ino_t> held;
  while (!table.empty()) {
    const std::size_t end = std::min(table.find('\n'), table.size());
    const std::string_view line = table.substr(0, end);
    // Steps past the line end, but never beyond the text when the last line has none.
    table.remove_prefix(std::min(end + 1, table.size()));
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    ino_t inode = 0;
    std::uint64_t start = 0;
    switch (ReadLine(line, major, minor, inode, start)) {
      case Line::kHolder:
        // The start alone decides: a range that begins below the limit covers a byte there, one
        // that begins at or above it cannot.
        if (start < first_free_byte) held.push_back(inode);
        break;
      case Line::kNoHolder:
        break;
      case Line::kUnreadable:
        return std::nullopt;
    }
  }
  // Callers use binary_search, which needs this order. One file may have several locks, and
  // `unique` drops only neighbours: 9, 4, 9 becomes 4, 9.
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  return held;
}

// A type not listed gives false, which costs only the separate probes.
bool TableShowsEveryHolder(std::int64_t type) {
  return type == kExt || type == kXfs || type == kTmpfs || type == kRamfs || type == kF2fs ||
         type == kMsdos || type == kExfat;
}

// The inode number of the system's first process namespace, which the
// kernel gives it for good (PROC_PID_INIT_INO).
constexpr ino_t kFirstProcessNamespace = 0xEFFFFFFCu;

// Compares the inode behind this process's namespace entry with the fixed one.
bool InFirstProcessNamespace(SystemCalls& calls) {
  const int descriptor = calls.Open(SystemCalls::kGameDirectory, "/proc/self/ns/pid",
                                    O_RDONLY | O_NOCTTY | O_NONBLOCK, 0);
  if (descriptor < 0) return false;
  struct stat status {};
  const bool first =
      calls.Fstat(descriptor, status) == 0 && status.st_ino == kFirstProcessNamespace;
  calls.Close(descriptor);
  return first;
}

}  // namespace juxo
