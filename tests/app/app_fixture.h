// What the app tests share, on a game directory in memory and on the real
// POSIX files alike: checks of the main menu's transcript, and the files of
// a good game directory for --list and --check.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/overview.h"
#include "support/game_directory.h"
#include "support/main_menu_screen.h"
#include "support/node_files.h"
#include "support/scripted_console.h"
#include "util/files.h"

namespace juxo::test {

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// After "mn7\rq" on defaults: both saves refused, the menu following the
// changes all the same.
inline void ExpectBothSavesRefused(const ScriptedConsole& console) {
  const std::string& out = console.Transcript();
  EXPECT_EQ(out.substr(0, MainMenuScreen(5, false).size() + 19),
            MainMenuScreen(5, false) + "Can't open JUXO.KEY");
  EXPECT_TRUE(EndsWith(out, "Can't open JUXO.KEY" + MainMenuScreen(7, true)));
  EXPECT_EQ(console.Pauses(), (std::vector<int>{2000, 2000}));
}

inline constexpr char kGoodKey[] = "Board\r\nSERIAL\r\n5\r\n1\r\n";  // multinode ON

// The lines of a good node file, header first, with lines changed by number
// (from 1, as the findings count them).
inline std::vector<std::string> GoodNodeLines(
    int node, const std::map<std::size_t, std::string>& changes = {}) {
  std::vector<std::string> lines{NodeHeader(node)};
  for (const std::string& line : NodeSettings("Board " + std::to_string(node))) {
    lines.push_back(line);
  }
  for (const auto& [number, text] : changes) lines[number - 1] = text;
  return lines;
}

inline std::string Node(int node, const std::map<std::size_t, std::string>& changes = {}) {
  return CrLfFile(GoodNodeLines(node, changes));
}

// What the check found, one "problem: ..." or "note: ..." each.
inline std::vector<std::string> Found(Files& files) {
  std::optional<GameDirectory> directory = ReadGameDirectory(files);
  if (!directory) return {"(unlisted)"};
  std::vector<std::string> found;
  for (const Finding& finding : CheckFindings(*directory, Charset::kEightBit)) {
    found.push_back((finding.kind == FindingKind::kProblem ? "problem: " : "note: ") +
                    finding.text);
  }
  return found;
}

}  // namespace juxo::test
