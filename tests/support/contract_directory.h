// A fresh game directory and one platform's Files over it, with the ways a
// suite reaches the directory other than through those Files: what every
// suite that holds each Files to the same rules is instantiated with (the
// files contract, the waits for a held file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "util/files.h"

namespace juxo::test {

// Whom another node holds a file against: readers and writers (the game's
// write lock, a share mode that denies all), or writers only (a read lock, a
// share mode that denies writing).
enum class HeldAgainst { kReadersAndWriters, kWriters };

class ContractDirectory {
 public:
  virtual ~ContractDirectory() = default;
  virtual Files& files() = 0;
  // Writes `bytes` as the whole file of exactly that name, and reads it back
  // ("" when there is none), as another program would.
  virtual void Put(const std::string& name, const std::string& bytes) = 0;
  virtual std::string Get(const std::string& name) = 0;
  // Another node holds the file against `against` until the returned object
  // goes: for ever, or for the next `attempts` attempts that it holds off
  // when that is not negative. Null when the platform cannot hold it so.
  virtual std::shared_ptr<void> Hold(const std::string& name,
                                     HeldAgainst against = HeldAgainst::kReadersAndWriters,
                                     int attempts = -1) = 0;
  // Puts something under `name` that exists but cannot be read as a file.
  virtual void MakeUnreadable(const std::string& name) = 0;
  // A save of `bytes` over the file `name`, cut short by a kill after its
  // temporary file has a name and before it takes the file's place: the name
  // left behind, or "" where the platform cannot cut a save short.
  virtual std::string CutShortSave(const std::string& name, const std::string& bytes) {
    (void)name, (void)bytes;
    return {};
  }
  // How many descriptors the Files hold open now (they must hold none
  // between calls); 0 where the platform cannot count them.
  virtual std::size_t OpenDescriptors() { return 0; }
  // Another copy of the program's Files over the same directory, kept by
  // this object, as another process would have it; null where the platform
  // cannot make one.
  virtual Files* OtherCopy() { return nullptr; }
  // What tells the file `name` from another (its inode, its file index): a
  // save that replaces the file changes it, one that writes nothing keeps
  // it. 0 where the platform cannot tell, or nothing stands there.
  virtual std::uint64_t Identity(const std::string& name) {
    (void)name;
    return 0;
  }
  // Gives the file `name` a second name, `other` (a hard link): false where
  // the platform has no such files to update.
  virtual bool AddName(const std::string& name, const std::string& other) {
    (void)name, (void)other;
    return false;
  }
  // Runs `body` in `copies` other processes at once, each with its own
  // Files over this directory and its number (0 on), and gives what they
  // returned, joined ("" when each returned ""). None where the platform
  // cannot start them.
  using CopyBody = std::function<std::string(Files& files, int copy)>;
  virtual std::optional<std::string> RunCopies(int copies, const CopyBody& body) {
    (void)copies, (void)body;
    return std::nullopt;
  }
};

struct FilesPlatform {
  const char* name;
  std::function<std::unique_ptr<ContractDirectory>()> make;
};

inline std::ostream& operator<<(std::ostream& out, const FilesPlatform& platform) {
  return out << platform.name;
}

// The game directory in memory (support/memory_files.h), "Memory".
FilesPlatform MemoryPlatform();

}  // namespace juxo::test
