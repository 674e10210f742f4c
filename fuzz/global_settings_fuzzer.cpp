// JUXO.KEY of any content: the load takes its first four lines by position,
// shows nothing, and the save that follows writes exactly four CR LF lines
// holding what was loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/global_settings.h"
#include "fuzz_support.h"
#include "support/fake_clock.h"
#include "support/memory_files.h"
#include "support/node_files.h"
#include "util/text.h"

namespace {

using juxo::test::Check;

// Takes one input through load, check, save and read back. The expected lines come from
// TrimmedLines, not from the settings, so a line that lands in the wrong slot shows up as a
// mismatch.
void LoadAndSave(std::string_view file) {
  juxo::test::MemoryFiles files;
  files.Put(juxo::kGlobalSettingsFile, file);

  juxo::test::FakeClock clock;

  juxo::GlobalSettings settings;
  Check(juxo::LoadGlobalSettings(files, clock, settings) == juxo::LoadStatus::kLoaded,
        "a readable file is loaded");
  Check(settings.loaded == juxo::LoadStatus::kLoaded, "the settings say so");

  std::vector<std::string> expected = juxo::test::TrimmedLines(file);
  // Pads a short file with empty lines and drops whatever follows the fourth, so the indexes below
  // exist even for empty input. A two-line file gives its two lines and two empty ones.
  expected.resize(4);
  for (std::size_t i = 0; i < 4; ++i) {
    Check(settings.lines[i] == expected[i], "slot i holds line i, trimmed");
  }
  // Both sides go through DecimalValue, so this checks which line is used, not the conversion.
  Check(settings.PlaysPerDay == juxo::DecimalValue(expected[2]), "plays per day is line 3's value");
  Check(settings.MultinodeState == juxo::DecimalValue(expected[3]),
        "the multinode state is line 4's value");

  Check(juxo::SaveGlobalSettings(files, clock, settings) == juxo::SaveStatus::kSaved,
        "the save succeeds");
  Check(files.Has(juxo::kGlobalSettingsFile), "the saved file can be read back");
  const std::string saved = files.Get(juxo::kGlobalSettingsFile);
  Check(saved == juxo::test::CrLfFile(expected), "the save is the four lines, each with CR LF");
  // Counted apart from the comparison above: a slot that itself held a CR LF could still match
  // CrLfFile's text, but would push the count past four.
  std::size_t line_ends = 0;
  for (std::size_t at = saved.find("\r\n"); at != std::string::npos;
       at = saved.find("\r\n", at + 2))
    ++line_ends;
  Check(line_ends == 4, "the saved file has four lines");
  Check(files.Names() == std::vector<std::string>{juxo::kGlobalSettingsFile},
        "the save leaves no other file behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    LoadAndSave(juxo::test::Bytes(data, size));
  } catch (const juxo::EndOfInput&) {
    Check(false, "a loader or saver reads no key");
  }
  return 0;
}
