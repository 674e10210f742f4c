// JUXO.KEY while another node holds it, on the game directory in memory.
#include <string>

#include "locks_suite.h"

namespace juxo::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Memory, GlobalSettingsHeld, testing::Values(MemoryPlatform()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
