#include "config/setting_values.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "util/text.h"

namespace juxo {
namespace {

// Where a setting comes in one pass through the menu: by its entry, and in
// the com driver's entry the driver first, whose internal choice goes on to
// the port screen.
int MenuOrder(const SettingRow& row) {
  const int within = row.line == kNoFossil ? 0 : static_cast<int>(row.line);
  return MenuKeyOf(row.line) * 32 + within;
}

std::vector<std::size_t> InMenuOrder(const std::vector<SettingPair>& pairs) {
  std::vector<std::size_t> order(pairs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return MenuOrder(*pairs[a].row) < MenuOrder(*pairs[b].row);
  });
  return order;
}

// Every pair taken in one pass onto `config`; the screens' refusals.
std::vector<SettingRefusal> Pass(NodeConfig& config, const std::vector<SettingPair>& pairs) {
  std::vector<SettingRefusal> refusals;
  ScriptPass pass{config};
  for (std::size_t i : InMenuOrder(pairs)) {
    std::string value = pairs[i].value;
    TrimTrailing(value);
    std::string why = HoldsControlCode(value) ? "a control character cannot be stored"
                                              : pairs[i].row->take(pass, value);
    if (!why.empty()) refusals.push_back({i, std::move(why), std::nullopt});
  }
  std::sort(refusals.begin(), refusals.end(),
            [](const SettingRefusal& a, const SettingRefusal& b) { return a.pair < b.pair; });
  return refusals;
}

NodeConfig Reloaded(const NodeConfig& config) {
  return NodeConfigFromLines(
      std::vector<std::string>(config.RawLines.begin(), config.RawLines.end()));
}

bool Holds(const std::vector<ValueFinding>& findings, const ValueFinding& finding) {
  return std::any_of(findings.begin(), findings.end(), [&](const ValueFinding& other) {
    return other.line == finding.line && other.issue == finding.issue;
  });
}

// The pair that answers for a problem in `line`: the one that sets it, else
// the com driver's, whose choice brings the port lines under the check.
std::size_t Answering(const std::vector<SettingPair>& pairs, NodeLine line) {
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].row->line == line) return i;
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].row->line == kNoFossil) return i;
  }
  return 0;
}

}  // namespace

std::vector<SettingRefusal> RefusedValues(const std::vector<SettingPair>& pairs) {
  // Each value on its own, on lines of nothing: no refusal here depends on
  // the file. NoFossil=FOSSIL is refused only for the file's own port lines.
  std::vector<SettingRefusal> refusals;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    NodeConfig blank;
    for (SettingRefusal& refusal : Pass(blank, {pairs[i]})) {
      refusal.pair = i;
      refusals.push_back(std::move(refusal));
    }
  }
  return refusals;
}

std::vector<SettingRefusal> ApplySettingPairs(NodeConfig& config,
                                              const std::vector<SettingPair>& pairs) {
  NodeConfig changed = config;
  std::vector<SettingRefusal> refusals = Pass(changed, pairs);
  if (!refusals.empty()) return refusals;
  changed = Reloaded(changed);
  // The file as loaded is judged whole, lines it lacks as empty ones, so
  // that what it held before is never the pass's fault.
  const std::vector<ValueFinding> before = CheckSettingLines(Reloaded(config));
  for (const ValueFinding& finding : CheckSettingLines(changed)) {
    if (finding.kind != FindingKind::kProblem) continue;
    // A problem the file held before is not the pass's fault, unless a pair
    // sets that very line: a value is stored only where the check passes
    // it, whether or not the line holds it already.
    const bool line_changed = changed.RawLines[finding.line] != config.RawLines[finding.line];
    const bool line_set = std::any_of(pairs.begin(), pairs.end(), [&](const SettingPair& pair) {
      return pair.row->line == finding.line;
    });
    if (!line_changed && !line_set && Holds(before, finding)) continue;
    const std::size_t pair = Answering(pairs, finding.line);
    const bool named = std::any_of(refusals.begin(), refusals.end(),
                                   [&](const SettingRefusal& r) { return r.pair == pair; });
    if (!named) refusals.push_back({pair, "", finding});
  }
  std::sort(refusals.begin(), refusals.end(),
            [](const SettingRefusal& a, const SettingRefusal& b) { return a.pair < b.pair; });
  if (refusals.empty()) config = changed;
  return refusals;
}

SettingWord SettingValueOf(const NodeConfig& config, const SettingRow& row) {
  SettingWord word{row.word(config), std::nullopt};
  NodeConfig again = config;
  std::vector<SettingRefusal> refusals = ApplySettingPairs(again, {{&row, word.value}});
  if (!refusals.empty()) {
    word.problem = std::move(refusals.front());
  } else if (again.RawLines[row.line] != config.RawLines[row.line]) {
    word.problem = SettingRefusal{0, "the line in the file is not the one that this value stores",
                                  std::nullopt};
  } else {
    // A problem that the line held already refuses nothing here, but would
    // on any node whose line the value changes.
    for (const ValueFinding& finding : CheckSettingLines(Reloaded(again))) {
      if (finding.kind == FindingKind::kProblem && finding.line == row.line) {
        word.problem = SettingRefusal{0, "", finding};
        break;
      }
    }
  }
  return word;
}

}  // namespace juxo
