/*
 * Carries out an update as a separate read and save in one attempt, calling `update` at most once
 * and leaving any wait for a held file to the caller.
 */
#include "util/files.h"

#include <optional>
#include <string>

namespace juxo {

SaveStatus UpdateWithoutLock(Files& files, const std::string& name, std::size_t max_bytes,
                             const Files::Update& update, const std::string& model) {
  std::string bytes;
  std::optional<std::string> current;
  switch (files.TryRead(name, OpenMode::kReadText, max_bytes, bytes)) {
    case Outcome::kOpened:
      current = std::move(bytes);
      break;
    case Outcome::kMissing:
      break;
    case Outcome::kHeld:
      return SaveStatus::kHeld;
    case Outcome::kRefused:
      return SaveStatus::kCantOpen;
  }
  const std::optional<std::string> changed = update(current);
  if (!changed) return SaveStatus::kSaved;
  // A file of zero bytes still sets `current`, to an empty string, so it is replaced; only a
  // missing one is created.
  if (current) return files.TrySave(name, *changed, SaveMode::kReplace);
  return model.empty() ? files.TrySave(name, *changed, SaveMode::kCreate)
                       : files.TryCreateLike(name, *changed, model);
}

}  // namespace juxo
