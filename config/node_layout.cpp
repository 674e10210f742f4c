/*
 * Looks up settings by keyword, cuts values out of node file lines and builds the header; the
 * build stops if kNodeSettings leaves the line order by which SettingOf indexes it.
 */
#include "config/node_layout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/text.h"

namespace juxo {
namespace {

// The table is indexed by line: entry i is line kSystemName + i.
constexpr bool TableInLineOrder() {
  for (std::size_t i = 0; i < kNodeSettings.size(); ++i) {
    const NodeSetting& setting = kNodeSettings[i];
    if (setting.line != kSystemName + i) return false;
  }
  return kNodeSettings.back().line == kNoFossil && kNoFossil < kNodeLines;
}
static_assert(TableInLineOrder());

}  // namespace

const NodeSetting* FindNodeSetting(std::string_view keyword) {
  const std::string folded = FoldCase(keyword);
  for (const NodeSetting& setting : kNodeSettings) {
    if (FoldCase(setting.keyword) == folded) return &setting;
  }
  return nullptr;
}

std::string ValueBehindKeyword(std::string_view line) {
  const std::size_t blank = line.find(' ');
  // Only the first blank splits the line: ";LockedBPS Not Locked" gives "Not Locked", and a second
  // blank right after the keyword stays in the value.
  std::string value(blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1));
  TrimTrailing(value);
  return value;
}

std::string NodeHeaderLine(std::int16_t node) {
  return std::string(kNodeHeader) + Decimal(node);
}

}  // namespace juxo
