// The global settings file JUXO.KEY: four lines by position. It is loaded
// once, at the start, and written whole after every change. Two of its lines
// are settings, each with one row here: its line, its keyword for --set and
// --get, its main-menu entry, and the rules that the screen, the menu, the
// commands and --check share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/clock.h"
#include "util/files.h"
#include "util/shared_files.h"

namespace juxo {

inline constexpr char kGlobalSettingsFile[] = "JUXO.KEY";

// The lines of JUXO.KEY by position.
enum KeyLine : std::size_t {
  kFirstKeyLine = 0,  // not interpreted: goes back as read
  kSecondKeyLine,     // not interpreted: goes back as read
  kPlaysPerDayLine,   // the plays-per-day text as typed
  kMultinodeLine,     // the multinode switch: "1" on, "0" off
};
inline constexpr std::size_t kKeyLines = 4;

struct GlobalSettings {
  // The file's lines, read whole, by KeyLine.
  std::array<std::string, kKeyLines> lines;
  std::int16_t PlaysPerDay = 0;
  std::int16_t MultinodeState = 0;  // 1: ON, any other value: OFF
  // What the load found. A file that exists but could not be read is never
  // overwritten with the defaults; a missing one is created by the first
  // save, and one that has appeared since, in any spelling, gets the lines
  // this run assigns put onto it as it stands, as every save of JUXO.KEY does.
  LoadStatus loaded = LoadStatus::kFailed;
  // The file's lines as the load read them, untrimmed; empty when not loaded.
  std::vector<std::string> read_lines;
  // The lines that this run has assigned and no save has written yet: each
  // save puts them onto the file as it then stands.
  std::array<bool, kKeyLines> assigned{};
};

// False when JUXO.KEY was loaded and a save would write back the very lines
// that the load read.
bool SaveWouldChange(const GlobalSettings& settings);

// A setting of JUXO.KEY.
struct GlobalSetting {
  KeyLine line;
  std::string_view keyword;  // as --set and --get name it
  char menu_key;             // the main menu's entry that sets it
  std::string_view label;    // what --check calls it
};

inline constexpr std::array<GlobalSetting, 2> kGlobalSettings{{
    {kPlaysPerDayLine, "PlaysPerDay", 'N', "plays per day"},
    {kMultinodeLine, "Multinode", 'M', "multinode"},
}};

// The setting whose keyword this is, in any case; null for any other word.
const GlobalSetting* FindGlobalSetting(std::string_view keyword);

// The setting of a line of kGlobalSettings, and its main-menu key.
constexpr const GlobalSetting& GlobalSettingOf(KeyLine line) {
  return line == kPlaysPerDayLine ? kGlobalSettings[0] : kGlobalSettings[1];
}
constexpr char MenuKeyOf(KeyLine line) {
  return GlobalSettingOf(line).menu_key;
}
static_assert(GlobalSettingOf(kPlaysPerDayLine).line == kPlaysPerDayLine &&
              GlobalSettingOf(kMultinodeLine).line == kMultinodeLine);

// Whether multinode support is ON: the fourth line's number is exactly 1;
// any other value, an empty or a missing line among them, reads as OFF.
inline bool MultinodeOn(const GlobalSettings& settings) {
  return settings.MultinodeState == 1;
}

// The plays-per-day screen's field, and what it stores: the text as typed
// (a minus first is refused before), its number beside it.
inline constexpr std::size_t kPlaysPerDayField = 5;
void StorePlaysPerDay(GlobalSettings& settings, const std::string& typed);

// What entry M stores: "1" and ON, or "0" and OFF.
void StoreMultinode(GlobalSettings& settings, bool on);

// What --check says of the plays-per-day text of a JUXO.KEY.
enum class PlaysPerDayFinding {
  kNone,
  kEmpty,        // a problem: no value
  kNotNumber,    // a problem: not blanks and digits
  kOver16Bits,   // a problem: read as another, negative number
  kReadsAsOther  // a note: leading zeros or a plus, read as a number shown otherwise
};
PlaysPerDayFinding CheckPlaysPerDay(std::string_view text);
inline bool IsProblem(PlaysPerDayFinding finding) {
  return finding != PlaysPerDayFinding::kNone && finding != PlaysPerDayFinding::kReadsAsOther;
}

// A scripted value taken as its screen (N) or entry (M) takes it, its
// trailing line ends and blanks gone: for PlaysPerDay the text as typed,
// which must not begin with a minus, fit the field and be a number --check
// accepts; for Multinode on, off, 1 or 0, where off leaves an empty fourth
// line as it stands, since that reads as OFF. The lines change (or already
// mean the value) and the result is empty; or nothing changes and the
// result is the reason.
std::string TakeGlobalValue(GlobalSettings& settings, const GlobalSetting& setting,
                            std::string_view value);

// The value of a setting as TakeGlobalValue takes it back.
std::string GlobalWord(const GlobalSettings& settings, const GlobalSetting& setting);

// The settings that the lines of a JUXO.KEY give, each trimmed, and the
// settings of a run without the file: 5 plays per day, multinode OFF.
GlobalSettings GlobalSettingsFromLines(const std::vector<std::string>& lines);
GlobalSettings DefaultGlobalSettings();

// Fills `settings` from JUXO.KEY, or takes the defaults (5 plays per day,
// multinode OFF) when there is none or it cannot be read; gives back what
// the load found. Shows nothing.
LoadStatus LoadGlobalSettings(Files& files, Clock& clock, GlobalSettings& settings);

// Puts the assigned lines onto JUXO.KEY as it stands at the save, no other
// copy of the program in between (UpdateTextFile), and writes its four
// lines, trimmed; a missing file is created from `settings`. `settings` then
// holds the file as saved, another copy's change included, and nothing is
// assigned any more. After a failure the assigned lines stay in memory, for
// the next save. A file that could not be loaded is never written
// (kCantOpen). With kLeave, a file whose lines would not change is left as
// it stands (kSaved).
SaveStatus SaveGlobalSettings(Files& files, Clock& clock, GlobalSettings& settings,
                              Unchanged unchanged = Unchanged::kWrite);

}  // namespace juxo
