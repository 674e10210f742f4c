// The global settings file JUXO.KEY: four lines by position. It is loaded
// once, at the start, and written whole after every change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/io.h"
#include "util/shared_files.h"

namespace juxo {

inline constexpr char kGlobalSettingsFile[] = "JUXO.KEY";

struct GlobalSettings {
  // The file's lines, read whole. Slots[0] and Slots[1] go back as read,
  // Slots[2] is the plays-per-day text as typed, Slots[3] the multinode
  // switch ("1" on, "0" off).
  std::array<std::string, 4> Slots;
  std::int16_t PlaysPerDay = 0;
  std::int16_t MultinodeState = 0;  // 1: ON, any other value: OFF
  // What the load found. A file that exists but could not be read is never
  // overwritten with the defaults; a missing one is created by the first
  // save, and never replaced: if one has appeared since, in any spelling, it
  // is the game's, and every save of the run reports it.
  LoadStatus loaded = LoadStatus::kFailed;
};

// The settings that the lines of a JUXO.KEY give, each trimmed, and the
// settings of a run without the file: 5 plays per day, multinode OFF.
GlobalSettings GlobalSettingsFromLines(const std::vector<std::string>& lines);
GlobalSettings DefaultGlobalSettings();

// Fills `settings` from JUXO.KEY, or takes the defaults (5 plays per day,
// multinode OFF) when there is none or it cannot be read. Shows nothing.
void LoadGlobalSettings(Io& io, GlobalSettings& settings);

// Writes the four slots to JUXO.KEY, trimmed. A failure shows "Can't open
// JUXO.KEY" or "Can't write JUXO.KEY" without a line end and pauses 2
// seconds; the change then stays in memory only.
void SaveGlobalSettings(Io& io, GlobalSettings& settings);

}  // namespace juxo
