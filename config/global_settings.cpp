#include "config/global_settings.h"

#include <string>
#include <vector>

#include "config/refusals.h"
#include "util/shared_files.h"
#include "util/text.h"

namespace juxo {
namespace {

bool FitsIn16Bits(std::string_view text) {
  text = SkipBlanks(text);
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return text.size() < 5 || (text.size() == 5 && text <= "32767");
}

}  // namespace

const GlobalSetting* FindGlobalSetting(std::string_view keyword) {
  const std::string folded = FoldCase(keyword);
  for (const GlobalSetting& setting : kGlobalSettings) {
    if (FoldCase(setting.keyword) == folded) return &setting;
  }
  return nullptr;
}

void StorePlaysPerDay(GlobalSettings& settings, const std::string& typed) {
  // Stored as typed: letters, a plus sign or a later minus sign pass.
  settings.lines[kPlaysPerDayLine] = typed;
  settings.PlaysPerDay = DecimalValue(typed);
  settings.assigned[kPlaysPerDayLine] = true;
}

void StoreMultinode(GlobalSettings& settings, bool on) {
  settings.lines[kMultinodeLine] = on ? "1" : "0";
  settings.MultinodeState = on ? 1 : 0;
  settings.assigned[kMultinodeLine] = true;
}

PlaysPerDayFinding CheckPlaysPerDay(std::string_view text) {
  if (text.empty()) return PlaysPerDayFinding::kEmpty;
  if (!IsNumberText(text)) return PlaysPerDayFinding::kNotNumber;
  if (!FitsIn16Bits(text)) return PlaysPerDayFinding::kOver16Bits;
  // Whether the menu shows the number as it was typed, blanks before it aside.
  if (Decimal(DecimalValue(text)) != std::string(SkipBlanks(text))) {
    return PlaysPerDayFinding::kReadsAsOther;
  }
  return PlaysPerDayFinding::kNone;
}

std::string TakeGlobalValue(GlobalSettings& settings, const GlobalSetting& setting,
                            std::string_view given) {
  // Trailing line ends and blanks go first, as from every typed entry.
  std::string value(given);
  TrimTrailing(value);
  if (HoldsControlCode(value)) return "a control character cannot be stored";
  if (setting.line == kPlaysPerDayLine) {
    // As the plays-per-day screen: a minus first is refused, and the text
    // is stored as typed.
    if (value.starts_with('-')) return std::string(kNoNegativeNumbers);
    if (value.size() > kPlaysPerDayField) return "at most 5 characters fit";
    switch (CheckPlaysPerDay(value)) {
      case PlaysPerDayFinding::kEmpty:
        return "the plays-per-day value is empty";
      case PlaysPerDayFinding::kNotNumber:
        return "the plays-per-day value is not a number";
      case PlaysPerDayFinding::kOver16Bits:
        return "the plays-per-day value is over 32767";
      case PlaysPerDayFinding::kNone:
      case PlaysPerDayFinding::kReadsAsOther:
        break;
    }
    StorePlaysPerDay(settings, value);
    return "";
  }
  const std::string folded = FoldCase(value);
  if (folded != "on" && folded != "off" && folded != "1" && folded != "0") return "on or off";
  const bool on = folded == "on" || folded == "1";
  // An empty or missing fourth line reads as OFF: off is what it means
  // already, and the line stays as it stands.
  if (!on && settings.lines[kMultinodeLine].empty()) return "";
  StoreMultinode(settings, on);
  return "";
}

std::string GlobalWord(const GlobalSettings& settings, const GlobalSetting& setting) {
  if (setting.line == kPlaysPerDayLine) return settings.lines[kPlaysPerDayLine];
  return MultinodeOn(settings) ? "on" : "off";
}

GlobalSettings GlobalSettingsFromLines(const std::vector<std::string>& lines) {
  GlobalSettings settings;
  // Lines the file lacks stay empty; lines beyond four are dropped.
  for (std::size_t i = 0; i < settings.lines.size() && i < lines.size(); ++i) {
    settings.lines[i] = lines[i];
    TrimTrailing(settings.lines[i]);
  }
  settings.PlaysPerDay = DecimalValue(settings.lines[kPlaysPerDayLine]);
  settings.MultinodeState = DecimalValue(settings.lines[kMultinodeLine]);
  settings.loaded = LoadStatus::kLoaded;
  return settings;
}

GlobalSettings DefaultGlobalSettings() {
  GlobalSettings settings;
  settings.lines[kPlaysPerDayLine] = "5";
  settings.PlaysPerDay = 5;
  settings.MultinodeState = 0;
  return settings;
}

LoadStatus LoadGlobalSettings(Files& files, Clock& clock, GlobalSettings& settings) {
  TextFileContent content = LoadTextFile(files, clock, kGlobalSettingsFile, OpenMode::kReadText);
  if (content.status != LoadStatus::kLoaded) {
    // The first two lines keep what they held.
    const GlobalSettings defaults = DefaultGlobalSettings();
    settings.lines[kPlaysPerDayLine] = defaults.lines[kPlaysPerDayLine];
    settings.PlaysPerDay = defaults.PlaysPerDay;
    settings.MultinodeState = defaults.MultinodeState;
    settings.loaded = content.status;
    return content.status;
  }
  settings = GlobalSettingsFromLines(content.lines);
  settings.read_lines = std::move(content.lines);
  return settings.loaded;
}

bool SaveWouldChange(const GlobalSettings& settings) {
  if (settings.loaded != LoadStatus::kLoaded) return true;
  std::vector<std::string> lines(settings.lines.begin(), settings.lines.end());
  for (std::string& line : lines) TrimTrailing(line);
  return lines != settings.read_lines;
}

SaveStatus SaveGlobalSettings(Files& files, Clock& clock, GlobalSettings& settings,
                              Unchanged unchanged) {
  if (settings.loaded == LoadStatus::kFailed) return SaveStatus::kCantOpen;
  for (std::string& line : settings.lines) TrimTrailing(line);
  GlobalSettings saved = settings;
  const SaveStatus status = UpdateTextFile(
      files, clock, kGlobalSettingsFile,
      [&](const std::optional<std::vector<std::string>>& current)
          -> std::optional<std::vector<std::string>> {
        // The file as it stands, this run's lines where it assigned them or
        // where the file lacks them.
        std::vector<std::string> lines(settings.lines.begin(), settings.lines.end());
        for (std::size_t i = 0; current && i < kKeyLines && i < current->size(); ++i) {
          if (!settings.assigned[i]) lines[i] = (*current)[i];
        }
        saved = GlobalSettingsFromLines(lines);
        std::vector<std::string> written(saved.lines.begin(), saved.lines.end());
        if (unchanged == Unchanged::kLeave && current && written == *current) return std::nullopt;
        return written;
      });
  if (status == SaveStatus::kSaved || status == SaveStatus::kCantSync) {
    saved.assigned = {};
    settings = saved;
  }
  return status;
}

}  // namespace juxo
