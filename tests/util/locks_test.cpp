// The waits for a held file on the game directory in memory.
#include <string>

#include "locks_suite.h"

namespace juxo::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Memory, SharedFilesHeld, testing::Values(MemoryPlatform()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
