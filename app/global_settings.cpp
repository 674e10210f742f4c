/*
 * Keeps the global settings in two forms: the text slots, which are what gets written, and the
 * numbers derived from two of them. Loading fills both and records its status, which the later
 * save passes on to SaveAsLoaded. Saving reads only the slots, so a caller that changes a number
 * must change its slot as well.
 */
#include "app/global_settings.h"

#include <vector>

#include "console/console.h"
#include "console/dialogue.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {

GlobalSettings GlobalSettingsFromLines(const std::vector<std::string>& lines) {
  GlobalSettings settings;
  // Lines the file lacks leave their slots empty; lines beyond four are dropped.
  for (std::size_t i = 0; i < settings.Slots.size() && i < lines.size(); ++i) {
    settings.Slots[i] = lines[i];
    TrimTrailing(settings.Slots[i]);
  }
  settings.PlaysPerDay = DecimalValue(settings.Slots[2]);
  settings.MultinodeState = DecimalValue(settings.Slots[3]);
  settings.loaded = LoadStatus::kLoaded;
  return settings;
}

// `loaded` keeps its initial kFailed here, so a caller that will save has to set the status
// itself, as LoadGlobalSettings does.
GlobalSettings DefaultGlobalSettings() {
  GlobalSettings settings;
  settings.Slots[2] = "5";
  settings.PlaysPerDay = 5;
  settings.MultinodeState = 0;
  return settings;
}

void LoadGlobalSettings(Io& io, GlobalSettings& settings) {
  TextFileContent content =
      LoadTextFile(io.files, io.clock, kGlobalSettingsFile, OpenMode::kReadText);
  if (content.status != LoadStatus::kLoaded) {
    // Slots 1 and 2 keep what they held.
    const GlobalSettings defaults = DefaultGlobalSettings();
    settings.Slots[2] = defaults.Slots[2];
    settings.PlaysPerDay = defaults.PlaysPerDay;
    settings.MultinodeState = defaults.MultinodeState;
    settings.loaded = content.status;
    return;
  }
  // Replaces the whole struct, so nothing from before the load survives a successful one.
  settings = GlobalSettingsFromLines(content.lines);
}

void SaveGlobalSettings(Io& io, GlobalSettings& settings) {
  const std::string name = kGlobalSettingsFile;
  // Trims the caller's slots in place, so memory holds the same text that is handed to the save.
  for (std::string& slot : settings.Slots) TrimTrailing(slot);
  std::vector<std::string> lines(settings.Slots.begin(), settings.Slots.end());
  const SaveStatus status = SaveAsLoaded(io.files, io.clock, name, lines, settings.loaded);
  ReportSave(io.console, status, name, FileNameText::kOwn, 2000);
}

}  // namespace juxo
