// JUXO.KEY held by another process's lock, on the POSIX files.
#include <string>

#include "app/locks_suite.h"
#include "support/posix_directory.h"

namespace juxo::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Posix, GlobalSettingsHeld, testing::Values(PosixPlatform()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
