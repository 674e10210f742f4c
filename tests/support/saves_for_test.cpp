/*
 * Each helper wraps fixed content in a callback and hands it to an update, so the choice to write
 * is made where the file's present state is known.
 */
#include "support/saves_for_test.h"

#include <optional>

namespace juxo::test {

SaveStatus SaveForTest(Files& files, const std::string& name, const std::string& bytes,
                       const std::string& model) {
  return files.TryUpdate(
      name, kMaxFileBytes,
      [&](const std::optional<std::string>&) -> std::optional<std::string> { return bytes; },
      model);
}

SaveStatus CreateForTest(Files& files, const std::string& name, const std::string& bytes,
                         const std::string& model) {
  // An update whose callback gives nothing writes nothing, yet still ends as kSaved. This flag
  // tells that case from a real creation: a kSaved with a file found standing becomes kExists,
  // while kHeld or kCantOpen passes through unchanged.
  bool stands = false;
  const SaveStatus status = files.TryUpdate(
      name, kMaxFileBytes,
      [&](const std::optional<std::string>& current) -> std::optional<std::string> {
        if (!current) return bytes;
        stands = true;
        return std::nullopt;
      },
      model);
  return stands && status == SaveStatus::kSaved ? SaveStatus::kExists : status;
}

SaveStatus SaveLinesForTest(Files& files, Clock& clock, const std::string& name,
                            const std::vector<std::string>& lines, Making making,
                            const std::string& model) {
  return UpdateTextFile(
      files, clock, name,
      [&](const std::optional<std::vector<std::string>>&)
          -> std::optional<std::vector<std::string>> { return lines; },
      model, making);
}

}  // namespace juxo::test
