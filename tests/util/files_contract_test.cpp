// The files contract held to the in-memory Files that the portable tests and
// the fuzzers run on: another node's hold and an unreadable file are its own.
#include "support/files_contract.h"

#include <memory>
#include <string>

#include "support/memory_files.h"

namespace juxo::test {
namespace {

class MemoryDirectory : public ContractDirectory {
 public:
  Files& files() override { return files_; }
  void Put(const std::string& name, const std::string& bytes) override { files_.Put(name, bytes); }
  std::string Get(const std::string& name) override { return files_.Get(name); }
  std::shared_ptr<void> Hold(const std::string& name) override {
    files_.Hold(name, MemoryFiles::Against::kReaders);
    return std::shared_ptr<void>(&files_, [name](void* files) {
      static_cast<MemoryFiles*>(files)->Hold(name, MemoryFiles::Against::kReaders, 0);
    });
  }
  void MakeUnreadable(const std::string& name) override { files_.PutUnreadable(name); }

 private:
  MemoryFiles files_;
};

FilesPlatform MemoryContract() {
  return {"Memory", [] { return std::make_unique<MemoryDirectory>(); }};
}

INSTANTIATE_TEST_SUITE_P(Memory, FilesContract, testing::Values(MemoryContract()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace juxo::test
