// Opening, reading and saving the configuration files that other nodes may
// hold at the same moment. Names are file names in the game directory, matched
// without regard to case; the exact spelling wins where several exist, and a
// new file gets the name as given.
//
// Symbolic links are followed by this code itself, one at a time through
// descriptors, and only when they can be trusted: a link owned by the
// effective user or by root, or one whose owner also owns what it points at.
// Any other link, a dangling one, and a loop are refused: no link that
// another user plants can send a load or a save to a file of someone else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace juxo {

class FileSystem;
class Clock;

// The stream modes in use: "rt", "wt", "a+t" and "rb". None of them creates
// a missing file (only a save does, SaveTextFile) or empties one. "wt" and
// "a+t" wait for other nodes as writers do; "a+t" falls back to reading
// alone when only writing is refused (a read-only file or mount).
enum class OpenMode { kReadText, kWriteText, kReadAppendText, kReadBinary };

// Files larger than this are no configuration files: they count as
// unreadable and are never saved over.
inline constexpr std::size_t kMaxFileBytes = 1048576;

// An open file, owned by the caller; closed when it goes.
class SharedFile {
 public:
  SharedFile(FileSystem& files, int descriptor, std::string name);
  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&&) = delete;
  SharedFile(const SharedFile&) = delete;
  ~SharedFile();

  int Descriptor() const { return descriptor_; }
  // Hands the descriptor to the caller, who then closes it (and can check
  // what the close reports).
  int Release();
  // The name as it stands in its directory (its own spelling).
  const std::string& Name() const { return name_; }

 private:
  FileSystem* files_;
  int descriptor_;
  std::string name_;
};

// The names of the game directory, listed once for many look-ups in a row
// (counting the node files), so that each look-up costs no listing.
class DirectoryNames {
 public:
  // False when the directory cannot be listed.
  bool List(FileSystem& files);
  // The spelling that stands in the directory for `name`: the exact one,
  // else the least of those that differ only in case; none when absent.
  std::optional<std::string> Find(const std::string& name) const;

 private:
  std::unordered_set<std::string> exact_;
  std::unordered_map<std::string, std::string> folded_;  // lower case to spelling
};

// Opens `name` in `mode`. While another process holds the file against this
// use, the open is retried for more than `limit_seconds` and at most one
// second longer, with a short sleep between tries. Any other failure gives
// nothing at once.
std::optional<SharedFile> OpenShared(FileSystem& files, Clock& clock, const std::string& name,
                                     OpenMode mode, std::int32_t limit_seconds);

// 1 when the file can be opened for reading within OpenShared's rule and a
// limit of 20 seconds. With `names`, its spelling is taken from that listing.
bool FileExists(FileSystem& files, Clock& clock, const std::string& name);
bool FileExists(FileSystem& files, Clock& clock, const std::string& name,
                const DirectoryNames& names);

// A whole text file read by lines: carriage returns dropped, a Ctrl-Z ends the
// file, lines split at line feeds (a last line without one counts; a final
// line feed does not start another line). Lines are kept whole. False on a
// read error and for a file of more than kMaxFileBytes (`lines` then holds
// what came before).
bool ReadTextLines(FileSystem& files, const SharedFile& file, std::vector<std::string>& lines);

enum class LoadStatus {
  kLoaded,   // lines hold the file
  kMissing,  // no such file, in any spelling: a save creates it
  kFailed,   // it exists, or might, but could not be opened or read
};

struct TextFileContent {
  LoadStatus status = LoadStatus::kFailed;
  std::vector<std::string> lines;
};

// OpenShared, then ReadTextLines, then close.
TextFileContent LoadTextFile(FileSystem& files, Clock& clock, const std::string& name,
                             OpenMode mode);

enum class SaveMode {
  kReplace,  // replaces the file; where there is none, creates it as kCreate does
  kCreate,   // creates the file, and never replaces one that exists
};

enum class SaveStatus {
  kSaved,
  // Refused (held past the limit, not writable, a link that is not followed,
  // or no new file allowed in its directory): the old file is untouched.
  // Shown as "Can't open %s".
  kCantOpen,
  // A new file's name is taken, in some spelling: nothing was created or
  // changed. Shown as "Can't open %s".
  kExists,
  // A write, sync or rename failed. The old file is untouched, except for a
  // file rewritten in place, once its first byte was written. Shown as
  // "Can't write %s".
  kCantWrite,
  // The new content stands under the name, but the last flush (of the
  // directory, or the close) failed, so it may not have reached the disk.
  // Shown as "Can't write %s".
  kCantSync,
};

// Writes `lines`, each followed by CR LF, as the whole file, so that at any
// moment the file holds either its old or its new content in full. Opening
// for writing follows OpenShared with a limit of 20 seconds. A symbolic link
// stays a link (the file it names is replaced), and the permission bits
// stay. A new file appears under its name only whole, and only where no file
// of that name (in any spelling) stands.
//
// A file with several hard links is rewritten in place, so that they stay:
// room for the new length is reserved first and the size limit checked, so
// that a full disk or the limit leaves it unchanged; copies of this program
// take turns through a lock far above the ranges that DOS programs lock.
SaveStatus SaveTextFile(FileSystem& files, Clock& clock, const std::string& name,
                        const std::vector<std::string>& lines,
                        SaveMode mode = SaveMode::kReplace);

}  // namespace juxo
