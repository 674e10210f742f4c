// Node files held by another process's lock, on the POSIX files.
#include <string>

#include "node/locks_suite.h"
#include "support/posix_directory.h"

namespace juxo::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Posix, NodeFilesHeld, testing::Values(PosixPlatform()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
