#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace juxo::test {

// A fresh directory under the system's temporary directory, or under
// `parent`, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes bytes exactly as given, and reads them back.
  void Put(std::string_view name, std::string_view bytes) const;
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;

 private:
  std::string path_;
};

// The names in a directory, sorted.
std::vector<std::string> Names(const std::string& directory);
inline std::vector<std::string> Names(const TempDir& dir) {
  return Names(dir.Path());
}
// The same names as a set, to compare with a set of names.
std::set<std::string> FilesIn(const TempDir& dir);

}  // namespace juxo::test
