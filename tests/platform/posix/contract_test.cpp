// The files contract on POSIX: the real system calls, another process that
// holds a lock on the whole file, and a directory where a file would be.
#include <sys/stat.h>

#include <memory>

#include "platform/posix/file_system.h"
#include "platform/posix/posix_files.h"
#include "support/files_contract.h"
#include "support/other_node.h"

namespace juxo::test {
namespace {

// The system-call seam and the files over it, owned together.
class OwnedPosixFiles : public Files {
 public:
  explicit OwnedPosixFiles(const std::string& directory) : calls_(directory), files_(calls_) {}
  Outcome TryOpen(const std::string& name, OpenMode mode) override {
    return files_.TryOpen(name, mode);
  }
  Outcome TryRead(const std::string& name, OpenMode mode, std::size_t max_bytes,
                  std::string& bytes) override {
    return files_.TryRead(name, mode, max_bytes, bytes);
  }
  SaveStatus TrySave(const std::string& name, const std::string& bytes, SaveMode mode) override {
    return files_.TrySave(name, bytes, mode);
  }
  bool ListNames(std::vector<std::string>& names) override { return files_.ListNames(names); }

 private:
  PosixFileSystem calls_;
  PosixFiles files_;
};

FilesPlatform PosixContract() {
  return {
      "Posix",
      [](const std::string& directory) { return std::make_unique<OwnedPosixFiles>(directory); },
      [](const std::string& path) -> std::shared_ptr<void> {
        auto node = std::make_shared<OtherNode>(path, &kWholeFileWriteLock, -1);
        return node->Holding() ? node : nullptr;
      },
      [](const TempDir& dir, const std::string& name) {
        ASSERT_EQ(mkdir(dir.File(name).c_str(), 0755), 0);
      },
  };
}

INSTANTIATE_TEST_SUITE_P(Posix, FilesContract, testing::Values(PosixContract()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
