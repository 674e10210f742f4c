// What every Files must do, as a suite that each implementation's tests
// instantiate with its own pieces:
//
//   INSTANTIATE_TEST_SUITE_P(Posix, FilesContract, testing::Values(PosixContract()));
//
// The suite's tests are in files_contract.cpp, which a test program that
// instantiates it links whole (once, however many instantiations it holds).
//
// Every test works in a fresh, empty game directory through the Files, one
// attempt at a time (the waiting is the portable code's), and sets the
// directory up and looks at it through the hooks, as another program would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/list_names.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace juxo::test {

// A fresh game directory and the Files over it, with the ways the suite
// reaches the directory other than through those Files.
class ContractDirectory {
 public:
  virtual ~ContractDirectory() = default;
  virtual Files& files() = 0;
  // Writes `bytes` as the whole file of exactly that name, and reads it back.
  virtual void Put(const std::string& name, const std::string& bytes) = 0;
  virtual std::string Get(const std::string& name) = 0;
  // Another process holding the file against readers and writers until the
  // returned object goes; null when it cannot.
  virtual std::shared_ptr<void> Hold(const std::string& name) = 0;
  // Puts something under `name` that exists but cannot be read as a file.
  virtual void MakeUnreadable(const std::string& name) = 0;
};

struct FilesPlatform {
  const char* name;
  std::function<std::unique_ptr<ContractDirectory>()> make;
};

inline std::ostream& operator<<(std::ostream& out, const FilesPlatform& platform) {
  return out << platform.name;
}

// A platform's files over a real directory, which the suite writes and reads
// with the standard library.
struct DiskPlatform {
  const char* name;
  // The platform's Files over the directory `directory`.
  std::function<std::unique_ptr<Files>(const std::string& directory)> make;
  // Another process holding the file at `path` against readers and writers
  // until the returned object goes; null when it cannot.
  std::function<std::shared_ptr<void>(const std::string& path)> hold;
  // Puts something under `name` that exists but cannot be read as a file.
  std::function<void(const TempDir& dir, const std::string& name)> make_unreadable;
};

inline FilesPlatform OnDisk(DiskPlatform platform) {
  class OnDiskDirectory : public ContractDirectory {
   public:
    explicit OnDiskDirectory(const DiskPlatform& platform)
        : platform_(platform), files_(platform.make(dir_.Path())) {}
    Files& files() override { return *files_; }
    void Put(const std::string& name, const std::string& bytes) override { dir_.Put(name, bytes); }
    std::string Get(const std::string& name) override { return dir_.Get(name); }
    std::shared_ptr<void> Hold(const std::string& name) override {
      return platform_.hold(dir_.File(name));
    }
    void MakeUnreadable(const std::string& name) override { platform_.make_unreadable(dir_, name); }

   private:
    DiskPlatform platform_;
    TempDir dir_;
    std::unique_ptr<Files> files_;
  };
  const char* name = platform.name;
  return {name, [platform = std::move(platform)]() -> std::unique_ptr<ContractDirectory> {
            return std::make_unique<OnDiskDirectory>(platform);
          }};
}

class FilesContract : public testing::TestWithParam<FilesPlatform> {
 protected:
  std::unique_ptr<ContractDirectory> dir = GetParam().make();
  Files* files = &dir->files();

  std::string Read(const std::string& name, Outcome expected) {
    std::string bytes;
    EXPECT_EQ(files->TryRead(name, OpenMode::kReadText, 1 << 20, bytes), expected) << name;
    return bytes;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    EXPECT_TRUE(ListNames(*files, names));
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace juxo::test
