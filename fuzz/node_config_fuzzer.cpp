// A node file of any content is loaded, saved and loaded again: the lines
// land in their slots by position, the save is the header and sixteen CR LF
// lines, the lines that nothing interprets (10 to 16) come back as read, and
// a second save gives the same bytes as the first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/node_config.h"
#include "fuzz_support.h"
#include "support/fake_clock.h"
#include "support/memory_files.h"
#include "support/node_files.h"
#include "util/text.h"

namespace {

// The whole image saved, every line assigned.
juxo::SaveStatus SaveWhole(juxo::Files& files, juxo::Clock& clock, juxo::NodeState& state) {
  const auto lines = state.config.RawLines;
  return juxo::SaveNodeConfig(files, clock, state, [lines](juxo::NodeConfig& config) {
    config.RawLines = lines;
    return true;
  });
}

using juxo::test::Check;

constexpr std::size_t kLines = juxo::kNodeLines;

std::string ValueAfterFirstBlank(const std::string& line) {
  const std::size_t blank = line.find(' ');
  return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

void LoadSaveReload(std::string_view file) {
  // The node number comes from the input too, so that headers of every sign
  // and width are written.
  const auto half = static_cast<long>(file.size() / 2);
  const auto node = static_cast<std::int16_t>(file.size() % 2 == 0 ? half : -half - 1);
  const std::string name = juxo::MakeNodeFileName(node);
  juxo::test::MemoryFiles files;
  files.Put(name, file);

  juxo::test::FakeClock clock;
  juxo::NodeState state;
  state.CurrentNode = node;
  state.NodeFileName = name;

  juxo::LoadNodeConfig(files, clock, state);
  Check(state.loaded == juxo::LoadStatus::kLoaded, "a readable node file is loaded");
  std::vector<std::string> expected = juxo::test::TrimmedLines(file);
  expected.resize(kLines);
  for (std::size_t i = 0; i < kLines; ++i) {
    Check(state.config.RawLines[i] == expected[i], "raw slot i holds line i, trimmed");
    const bool valued = i >= juxo::kSystemName && i <= juxo::kLastValueLine;
    Check(
        state.config.DisplayValues[i] == (valued ? ValueAfterFirstBlank(expected[i]) : expected[i]),
        "display slots 1 to 8 hold the text after the first blank, the others the line");
  }

  SaveWhole(files, clock, state);
  Check(files.Has(name), "the saved file can be read back");
  const std::string first = files.Get(name);
  std::vector<std::string> written(expected.begin(), expected.end());
  written[juxo::kHeader] = std::string(juxo::kNodeHeader) + juxo::Decimal(node);
  Check(first == juxo::test::CrLfFile(written), "the save is the header and lines 1 to 16");

  juxo::NodeState again;
  again.CurrentNode = node;
  again.NodeFileName = name;
  juxo::LoadNodeConfig(files, clock, again);
  Check(again.loaded == juxo::LoadStatus::kLoaded, "the saved file loads");
  Check(again.config.RawLines[juxo::kHeader] == written[juxo::kHeader], "the header comes back");
  for (std::size_t i = juxo::kSystemName; i < kLines; ++i) {
    Check(again.config.RawLines[i] == expected[i], "every setting line comes back as read");
  }

  SaveWhole(files, clock, again);
  Check(files.Get(name) == first, "a second save gives the same bytes");
  Check(files.Names() == std::vector<std::string>{name}, "the saves leave no other file behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    LoadSaveReload(juxo::test::Bytes(data, size));
  } catch (const juxo::EndOfInput&) {
    Check(false, "a loader or saver reads no key");
  }
  return 0;
}
