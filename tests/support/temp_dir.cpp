/*
 * Makes a directory under a random name, reads and writes files in it byte for byte, and lists
 * names in a fixed order. The path is stored only once the directory exists; File builds on it for
 * each access, and the destructor removes the tree there.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace juxo::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
  // A fresh name that no one else has: created, not found.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path =
        std::filesystem::path(parent) / ("juxo-test-" + std::to_string(random()));
    // The call returns false for a directory that already exists, so a clash draws another number,
    // while an error such as a missing parent throws at once.
    if (std::filesystem::create_directory(path)) {
      path_ = path.string();
      return;
    }
  }
  throw std::runtime_error("no fresh temporary directory");
}

TempDir::~TempDir() {
  // The overload with an error code reports a failed removal instead of throwing, which would end
  // the program from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Put(std::string_view name, std::string_view bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Get(std::string_view name) const {
  std::ifstream in(File(name), std::ios::binary);
  // A file that cannot be opened reads as an empty string, like an empty file; Has tells the two
  // apart.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order.
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::string> FilesIn(const TempDir& dir) {
  std::vector<std::string> names = Names(dir);
  return {names.begin(), names.end()};
}

bool TempDir::Has(std::string_view name) const {
  return std::filesystem::exists(File(name));
}

}  // namespace juxo::test
