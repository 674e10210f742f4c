// The files contract held to the in-memory Files that the portable tests and
// the fuzzers run on: another node's hold and an unreadable file are its own.
#include "support/files_contract.h"

#include <string>

namespace juxo::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Memory, FilesContract, testing::Values(MemoryPlatform()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
