// The files contract on POSIX: the real system calls, another process that
// holds a lock on the file, and a directory where a file would be.
#include <string>

#include "support/files_contract.h"
#include "support/posix_directory.h"

namespace juxo::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Posix, FilesContract, testing::Values(PosixPlatform()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
