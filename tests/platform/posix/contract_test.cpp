// The files contract on POSIX: the real system calls, another process that
// holds a lock on the whole file, and a directory where a file would be.
#include <sys/stat.h>

#include <memory>

#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/files_contract.h"
#include "support/other_node.h"

namespace juxo::test {
namespace {

FilesPlatform PosixContract() {
  return OnDisk({
      "Posix",
      [](const std::string& directory) -> std::unique_ptr<Files> {
        return std::make_unique<PosixFiles>(std::make_unique<PosixSystemCalls>(directory));
      },
      [](const std::string& path) -> std::shared_ptr<void> {
        auto node = std::make_shared<OtherNode>(path, &kWholeFileWriteLock, -1);
        return node->Holding() ? node : nullptr;
      },
      [](const TempDir& dir, const std::string& name) {
        ASSERT_EQ(mkdir(dir.File(name).c_str(), 0755), 0);
      },
  });
}

INSTANTIATE_TEST_SUITE_P(Posix, FilesContract, testing::Values(PosixContract()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
