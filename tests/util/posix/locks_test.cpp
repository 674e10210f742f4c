// The waits for a held file on the POSIX files, held by another process's
// lock.
#include <string>

#include "support/posix_directory.h"
#include "util/locks_suite.h"

namespace juxo::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Posix, SharedFilesHeld, testing::Values(PosixPlatform()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
