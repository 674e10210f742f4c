#include "node/setting_values.h"

#include <string>
#include <string_view>
#include <vector>

#include "node/setting_screens.h"
#include "util/text.h"

namespace juxo {
namespace {

bool SameWord(std::string_view a, std::string_view b) {
  return FoldCase(a) == FoldCase(b);
}

std::string AtMost(std::size_t room) {
  return "at most " + Decimal(static_cast<long>(room)) + " characters fit";
}

// "A, B, C or D".
template <typename Words>
std::string OneOf(const Words& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += std::string(words[i]);
  }
  return text;
}

// The line that the drop file screens store for a full drop file name, or
// why there is none.
std::string DropFileLine(const std::string& path, std::string& line) {
  const std::size_t last = path.rfind('\\');
  std::string directory = last == std::string::npos ? std::string() : path.substr(0, last);
  const std::string name = last == std::string::npos ? path : path.substr(last + 1);
  const std::vector<std::string_view> names = DropFileNames();
  for (std::string_view known : names) {
    if (!SameWord(known, name)) continue;
    // As the path screen builds it: the directory trimmed, then a backslash
    // unless it ends with one, then the name.
    TrimTrailing(directory);
    if (!directory.ends_with('\\')) directory += '\\';
    const std::string full = directory + std::string(known);
    if (full.size() > RoomForValue(kBBSDir)) return AtMost(RoomForValue(kBBSDir));
    line = SettingLine(kBBSDir, full);
    return "";
  }
  return "the drop file's name must be one of " + OneOf(names);
}

// The speeds as the speed screen stores them, by the value behind the keyword.
std::string LockedBPSLine(const std::string& value, std::string& line) {
  std::vector<std::string> values;
  for (const std::string& stored : LockedBPSLines()) {
    values.push_back(ValueBehindKeyword(stored));
    if (SameWord(values.back(), value)) {
      line = stored;
      return "";
    }
  }
  return "Enter from the selections listed above: " + OneOf(values);  // the screen's words
}

}  // namespace

std::string ApplySettingValue(NodeConfig& config, const NodeSetting& setting,
                              std::string_view given) {
  if (HoldsControlCode(given)) return "a control character cannot be stored";
  std::string value(given);
  TrimTrailing(value);
  const NodeLine line = setting.line;
  // A port line keeps the state it stands in: commented out, as the FOSSIL
  // choice leaves it, or not.
  const bool switched_off = IsSwitchedOff(config.RawLines[line]);
  std::string stored;
  switch (line) {
    case kBBSDir:
      if (std::string why = DropFileLine(value, stored); !why.empty()) return why;
      break;
    case kPersonality: {
      const std::vector<std::string_view> styles = PersonalityValues();
      for (std::string_view style : styles) {
        if (SameWord(style, value)) stored = SettingLine(kPersonality, style);
      }
      if (stored.empty()) return "Enter from the selections listed above: " + OneOf(styles);
      break;
    }
    case kInactivityTimeout:
      // A blank before the minus lets it pass, as on the screen.
      if (value.starts_with('-')) return "No NEGATIVE numbers, PLEASE.";
      if (value.size() > 3) return AtMost(3);
      stored = SettingLine(line, value);
      break;
    case kLockedBPS:
      if (std::string why = LockedBPSLine(value, stored); !why.empty()) return why;
      break;
    case kPortAddress:
      if (value.size() > 3) return AtMost(3);
      stored = SettingLine(line, value);
      if (switched_off) stored = SwitchedOff(stored);
      break;
    case kPortIRQ:
      if (value.size() > 2) return AtMost(2);
      if (const int number = DecimalValue(value); number < 0 || number > 15) {
        return "Your Number is out of range. No change was made to the IRQ number.";
      }
      stored = SettingLine(line, value);
      if (switched_off) stored = SwitchedOff(stored);
      break;
    case kNoFossil:
      if (SameWord(value, "FOSSIL")) {
        // Already so: the port lines stay as they stand.
        if (IsSwitchedOff(config.RawLines[kNoFossil])) return "";
        if (!SwitchToFossil(config)) {
          return "the port address or IRQ number in this node's file is too long; set "
                 "PortAddress and PortIRQ to a com port first";
        }
        return "";
      }
      if (!SameWord(value, "internal")) return "the value must be FOSSIL or internal";
      stored = std::string(KeywordOf(kNoFossil));
      break;
    default:  // SystemName and DoorDir: text as typed
      if (value.size() > RoomForValue(line)) return AtMost(RoomForValue(line));
      stored = SettingLine(line, value);
      break;
  }
  config.RawLines[line] = stored;
  TrimTrailing(config.RawLines[line]);
  return "";
}

SettingWord SettingValueOf(const NodeConfig& config, const NodeSetting& setting) {
  const std::string& line = config.RawLines[setting.line];
  SettingWord word;
  if (setting.line == kNoFossil) {
    word.value = IsSwitchedOff(line) ? "FOSSIL" : "internal";
  } else {
    word.value = ValueBehindKeyword(line);
  }
  NodeConfig again = config;
  word.problem = ApplySettingValue(again, setting, word.value);
  if (word.problem.empty() && again.RawLines[setting.line] != line) {
    word.problem = "the line in the file is not the one that this value stores";
  }
  return word;
}

}  // namespace juxo
