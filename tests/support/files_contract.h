// What every Files must do, as a suite that each implementation's tests
// instantiate with its own pieces:
//
//   INSTANTIATE_TEST_SUITE_P(Posix, FilesContract, testing::Values(PosixPlatform()));
//
// The suite's tests are in files_contract.cpp, which a test program that
// instantiates it links whole (once, however many instantiations it holds).
//
// Every test works in a fresh, empty game directory through the Files, one
// attempt at a time (the waiting is the portable code's), and sets the
// directory up and looks at it through the hooks (support/
// contract_directory.h), as another program would. A hook that the platform
// cannot give skips what needs it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/contract_directory.h"
#include "support/list_names.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace juxo::test {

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
  // What tells the file at `path` from another, 0 for none (see
  // ContractDirectory::Identity); null where the platform cannot tell.
  std::function<std::uint64_t(const std::string& path)> identity = nullptr;
};

inline FilesPlatform OnDisk(DiskPlatform platform) {
  class OnDiskDirectory : public ContractDirectory {
   public:
    explicit OnDiskDirectory(const DiskPlatform& platform)
        : platform_(platform), files_(platform.make(dir_.Path())) {}
    Files& files() override { return *files_; }
    void Put(const std::string& name, const std::string& bytes) override { dir_.Put(name, bytes); }
    std::string Get(const std::string& name) override { return dir_.Get(name); }
    // Only a hold against readers and writers for ever: the platform's
    // holder takes no other.
    std::shared_ptr<void> Hold(const std::string& name, HeldAgainst against,
                               int attempts) override {
      if (against != HeldAgainst::kReadersAndWriters || attempts >= 0) return nullptr;
      return platform_.hold(dir_.File(name));
    }
    void MakeUnreadable(const std::string& name) override { platform_.make_unreadable(dir_, name); }
    Files* OtherCopy() override {
      if (!other_) other_ = platform_.make(dir_.Path());
      return other_.get();
    }
    std::uint64_t Identity(const std::string& name) override {
      return platform_.identity ? platform_.identity(dir_.File(name)) : 0;
    }
    // Threads of this process, each with Files of its own, where a lock
    // goes with the handle that takes it, as the platforms' locks do: each
    // copy's lock holds off the others as another process's would.
    std::optional<std::string> RunCopies(int copies, const CopyBody& body) override {
      std::vector<std::string> said(static_cast<std::size_t>(copies));
      std::vector<std::thread> threads;
      for (int copy = 0; copy < copies; ++copy) {
        threads.emplace_back([&, copy] {
          std::unique_ptr<Files> files = platform_.make(dir_.Path());
          said[static_cast<std::size_t>(copy)] = body(*files, copy);
        });
      }
      std::string joined;
      for (std::size_t copy = 0; copy < threads.size(); ++copy) {
        threads[copy].join();
        joined += said[copy];
      }
      return joined;
    }

   private:
    DiskPlatform platform_;
    TempDir dir_;
    std::unique_ptr<Files> files_;
    std::unique_ptr<Files> other_;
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
