// Opening, reading and saving the configuration files that other nodes may
// hold at the same moment. Names are file names in the game directory, matched
// without regard to case; the exact spelling wins where several exist, and a
// new file gets the name as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace juxo {

class FileSystem;
class Clock;

// The stream modes in use: "rt", "wt", "a+t" and "rb". "wt" creates a missing
// file but never empties one: a save replaces the file whole (SaveTextFile).
enum class OpenMode { kReadText, kWriteText, kReadAppendText, kReadBinary };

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
  // The name as it stands in the directory (its own spelling).
  const std::string& Name() const { return name_; }

 private:
  FileSystem* files_;
  int descriptor_;
  std::string name_;
};

// Opens `name` in `mode`. While another process holds the file against this
// use, the open is retried for more than `limit_seconds` and at most one
// second longer, with a short sleep between tries. Any other failure gives
// nothing at once.
std::optional<SharedFile> OpenShared(FileSystem& files, Clock& clock, const std::string& name,
                                     OpenMode mode, std::int32_t limit_seconds);

// 1 when the file can be opened for reading within OpenShared's rule and a
// limit of 20 seconds.
bool FileExists(FileSystem& files, Clock& clock, const std::string& name);

// A whole text file read by lines: carriage returns dropped, a Ctrl-Z ends the
// file, lines split at line feeds (a last line without one counts; a final
// line feed does not start another line). Lines are kept whole.
std::vector<std::string> ReadTextLines(FileSystem& files, const SharedFile& file);
// The same, telling a read error (false; `lines` then holds what came before).
bool ReadTextLines(FileSystem& files, const SharedFile& file, std::vector<std::string>& lines);

enum class LoadStatus {
  kLoaded,   // lines hold the file (a file that "a+t" created is loaded and empty)
  kMissing,  // no such file ("rt" and "rb" only)
  kFailed,   // it exists, or might, but could not be opened or read
};

struct TextFileContent {
  LoadStatus status = LoadStatus::kFailed;
  std::vector<std::string> lines;
};

// OpenShared, then ReadTextLines, then close.
TextFileContent LoadTextFile(FileSystem& files, Clock& clock, const std::string& name,
                             OpenMode mode);

enum class SaveStatus {
  kSaved,
  // Refused (held past the limit, not writable, or no new file allowed in its
  // directory): the old file is untouched. Shown as "Can't open %s".
  kCantOpen,
  // A write, sync or rename failed: the old file is untouched. Shown as
  // "Can't write %s".
  kCantWrite,
};

// Replaces the file whole with `lines`, each followed by CR LF, so that at any
// moment the file holds either its old or its new content in full. Opening
// for writing follows OpenShared with a limit of 20 seconds. A symbolic link
// stays a link (the file it names is replaced), and the permission bits stay;
// a file with several hard links is rewritten in place, so that they stay.
SaveStatus SaveTextFile(FileSystem& files, Clock& clock, const std::string& name,
                        const std::vector<std::string>& lines);

}  // namespace juxo
