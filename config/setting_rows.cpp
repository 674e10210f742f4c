#include "config/setting_rows.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "util/cp437.h"
#include "util/text.h"

namespace juxo {

constexpr std::array<Choice, 6> kDropFileTypes{{
    {'A', "  (A) - CALLINFO.BBS......WildCat 2.xx\n", "CALLINFO.BBS"},
    {'B', "  (B) - CHAIN.TXT.........WWIV\n", "CHAIN.TXT"},
    {'C',
     "  (C) - DOOR.SYS..........GAP, PC-Board, RA, Telegard, Wildcat 3.00+\n"
     "                          ( Autodetects 32/52 Line Versions )\n",
     "DOOR.SYS"},
    {'D', "  (D) - DORINFO1.DEF......QuickBBS, RA, RBBS-PC\n", "DORINFO1.DEF"},
    {'E', "  (E) - EXITINFO.BBS      ( Autodetects Std. and Ext. Versions )\n", "EXITINFO.BBS"},
    {'F', "  (F) - SFDOORS.DAT.......Spitfire, TriBBS\n\n\n\n\n\n", "SFDOORS.DAT"},
}};

constexpr std::array<Choice, 4> kStatusLineStyles{{
    {'A', "  (A) - Standard Style Status Line\n", "Standard"},
    {'B', "  (B) - PCBoard Style Status Line\n", "PCBoard"},
    {'C', "  (C) - RemoteAccess Style Status Line\n", "RemoteAccess"},
    {'D', "  (D) - Wildcat Style Status Line\n\n", "Wildcat"},
}};

constexpr std::array<Choice, 12> kPortSpeeds{{
    {'A', "\n  (A) :        300", "300"},
    {'B', "\n  (B) :        600", "600"},
    {'C', "\n  (C) :       1200", "1200"},
    {'D', "\n  (D) :       2400", "2400"},
    {'E', "\n  (E) :       4800", "4800"},
    {'F', "\n  (F) :       9600", "9600"},
    {'G', "\n  (G) :      19200", "19200"},
    {'H', "\n  (H) :      38400", "38400"},
    {'I', "\n  (I) :      57600", "57600"},
    {'J', "\n  (J) :     115200", "115200"},
    {'L', "\n  (L) : Local Mode", "0"},
    {'N', "\n  (N) : Not Locked\n", "Not Locked", true},  // the port is not locked
}};

std::string ChoiceLine(NodeLine line, const Choice& choice) {
  const std::string stored = SettingLine(line, choice.value);
  return choice.switched_off ? SwitchedOff(stored) : stored;
}

const Choice* FindChoice(std::span<const Choice> choices, std::string_view word) {
  const std::string folded = FoldCase(word);
  for (const Choice& choice : choices) {
    if (FoldCase(choice.value) == folded) return &choice;
  }
  return nullptr;
}

std::string DropFilePath(std::string_view typed_directory, std::string_view drop_file_name) {
  std::string path(typed_directory);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += drop_file_name;
  TrimTrailing(path);
  return path;
}

bool IrqInRange(std::string_view typed) {
  const int number = DecimalValue(typed);
  return number >= 0 && number <= 15;
}

bool SwitchToFossil(NodeConfig& config) {
  // The port stays in the file, commented out, for a later return to the
  // internal routines.
  std::string address_line =
      SwitchedOff(SettingLine(kPortAddress, ValueBehindKeyword(config.RawLines[kPortAddress])));
  std::string irq_line =
      SwitchedOff(SettingLine(kPortIRQ, ValueBehindKeyword(config.RawLines[kPortIRQ])));
  // A hand-edited value can make a line longer than a screen may store.
  if (address_line.size() > kLineLimit || irq_line.size() > kLineLimit) return false;
  TrimTrailing(address_line);
  TrimTrailing(irq_line);
  config.RawLines[kNoFossil] = SwitchedOff(KeywordOf(kNoFossil));
  config.RawLines[kPortAddress] = address_line;
  config.RawLines[kPortIRQ] = irq_line;
  return true;
}

bool UsesFossil(const NodeConfig& config) {
  return IsSwitchedOff(config.RawLines[kNoFossil]);
}

std::string ComDriverText(const NodeConfig& config) {
  const auto& values = config.DisplayValues;
  if (UsesFossil(config)) return "FOSSIL";
  return "INTERNAL: " + values[kPortAddress] + "," + values[kPortIRQ];
}

// --- checks -------------------------------------------------------------------

namespace {

bool AllOf(std::string_view text, bool (*accepted)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), accepted);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsPortAddress(std::string_view text) {
  text = SkipBlanks(text);
  return text.size() <= 4 && AllOf(text, IsHexDigit);
}

bool IsIrq(std::string_view text) {
  text = SkipBlanks(text);
  if (!AllOf(text, IsDigit)) return false;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return text.size() <= 2 && std::stoi(std::string(text)) <= 15;
}

// A path of this machine's own form, where the game under DOS reads DOS
// paths: a forward slash.
bool IsHostPath(std::string_view path) {
  return path.find('/') != std::string_view::npos;
}

bool HasDriveLetter(std::string_view path) {
  path = SkipBlanks(path);
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

using Findings = std::vector<ValueFinding>;

void Add(Findings& findings, NodeLine line, ValueIssue issue, std::string shown,
         FindingKind kind = FindingKind::kProblem) {
  findings.push_back({kind, line, issue, std::move(shown)});
}

// Bytes that read as the UTF-8 form of a character that CP437 has: typed in
// a locale that is not UTF-8, on a terminal that is, the bytes of "é" were
// stored as two CP437 characters. Box drawing and other CP437 text seldom
// forms such a pair by chance (the pair that "═╗" forms is no CP437
// character). Only the first such sequence is reported.
void CheckUtf8(const NodeConfig& config, NodeLine line, Findings& findings) {
  const std::string_view text = config.DisplayValues[line];
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) < 0xC2) continue;
    const Utf8Char character = ReadUtf8(text.substr(at));
    if (!character.valid || character.length < 2) continue;
    if (const int meant = Cp437HighByte(character.value); meant >= 0) {
      findings.push_back({FindingKind::kProblem, line, ValueIssue::kUtf8Bytes,
                          std::string(text.substr(at, character.length)), meant});
      return;
    }
  }
}

// The game reads its paths as DOS paths. False when the path is no DOS path.
bool CheckDosPath(const NodeConfig& config, NodeLine line, Findings& findings) {
  const std::string& path = config.DisplayValues[line];
  if (IsHostPath(path)) {
    Add(findings, line, ValueIssue::kHostPath, path);
    return false;
  }
  if (!path.empty() && !HasDriveLetter(path)) {
    Add(findings, line, ValueIssue::kNoDriveLetter, path, FindingKind::kNote);
  }
  return true;
}

void CheckSystemName(const NodeConfig& config, Findings& findings) {
  CheckUtf8(config, kSystemName, findings);
}

void CheckBBSDir(const NodeConfig& config, Findings& findings) {
  CheckUtf8(config, kBBSDir, findings);
  if (!CheckDosPath(config, kBBSDir, findings)) return;
  const std::string& path = config.DisplayValues[kBBSDir];
  const std::size_t slash = path.rfind('\\');
  const std::string drop = slash == std::string::npos ? path : path.substr(slash + 1);
  if (FindChoice(kDropFileTypes, drop)) return;
  if (drop.empty()) {
    Add(findings, kBBSDir, ValueIssue::kNoDropFile, "");
  } else {
    Add(findings, kBBSDir, ValueIssue::kNotDropFile, drop);
  }
}

void CheckDoorDir(const NodeConfig& config, Findings& findings) {
  CheckUtf8(config, kDoorDir, findings);
  const std::string& directory = config.DisplayValues[kDoorDir];
  if (directory.empty()) {
    Add(findings, kDoorDir, ValueIssue::kEmptyDoorDir, "");
    return;
  }
  if (!CheckDosPath(config, kDoorDir, findings)) return;
  // A drive's root ("C:\\") has its backslash by right.
  const bool root = directory.size() == 3 && HasDriveLetter(directory);
  if (directory.ends_with('\\') && !root) {
    Add(findings, kDoorDir, ValueIssue::kTrailingBackslash, directory);
  }
}

void CheckPersonality(const NodeConfig& config, Findings& findings) {
  const std::string& style = config.DisplayValues[kPersonality];
  if (!FindChoice(kStatusLineStyles, style))
    Add(findings, kPersonality, ValueIssue::kNotStyle, style);
}

void CheckTimeout(const NodeConfig& config, Findings& findings) {
  const std::string& timeout = config.DisplayValues[kInactivityTimeout];
  if (!IsNumberText(timeout)) Add(findings, kInactivityTimeout, ValueIssue::kNotSeconds, timeout);
}

void CheckLockedBPS(const NodeConfig& config, Findings& findings) {
  const std::string& line = config.RawLines[kLockedBPS];
  for (const Choice& speed : kPortSpeeds) {
    if (ChoiceLine(kLockedBPS, speed) == line) return;
  }
  Add(findings, kLockedBPS, ValueIssue::kNotSpeed, line);
}

// The port matters only to the internal com routines.
void CheckPortAddress(const NodeConfig& config, Findings& findings) {
  const std::string& address = config.DisplayValues[kPortAddress];
  if (!UsesFossil(config) && !IsPortAddress(address)) {
    Add(findings, kPortAddress, ValueIssue::kNotPortAddress, address);
  }
}

void CheckPortIrq(const NodeConfig& config, Findings& findings) {
  const std::string& irq = config.DisplayValues[kPortIRQ];
  if (!UsesFossil(config) && !IsIrq(irq)) Add(findings, kPortIRQ, ValueIssue::kNotIrq, irq);
}

void CheckNothing(const NodeConfig&, Findings&) {}

}  // namespace

std::vector<ValueFinding> CheckSettingLines(const NodeConfig& config, std::size_t line_count) {
  Findings findings;
  for (const SettingRow& row : kSettingRows) {
    if (row.line < line_count) row.check(config, findings);
  }
  return findings;
}

// --- scripted values, as the screens take them --------------------------------

namespace {

std::string AtMost(std::size_t room) {
  return "at most " + Decimal(static_cast<long>(room)) + " characters fit";
}

// "A, B, C or D".
std::string OneOf(std::span<const Choice> choices) {
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) text += i + 1 == choices.size() ? " or " : ", ";
    text += std::string(choices[i].value);
  }
  return text;
}

std::string NotOffered(std::span<const Choice> choices) {
  return "Enter from the selections listed above: " + OneOf(choices);  // the screen's words
}

// A typed field that stores its text as typed. An empty value stands for a
// field of blanks, which stores the empty text; an untouched field changes
// nothing, so a script that means no change leaves the keyword out.
std::string TakeTyped(NodeConfig& config, NodeLine line, std::string_view value,
                      std::size_t field) {
  if (value.size() > field) return AtMost(field);
  config.RawLines[line] = SettingLine(line, value);
  TrimTrailing(config.RawLines[line]);
  return "";
}

std::string TakeSystemName(ScriptPass& pass, std::string_view value) {
  return TakeTyped(pass.config, kSystemName, value, kSystemNameField);
}

std::string TakeDoorDir(ScriptPass& pass, std::string_view value) {
  return TakeTyped(pass.config, kDoorDir, value, kDoorDirField);
}

// The full drop file name: the directory typed is what stands before the
// name, its closing backslash with it, so that a directory that ends in one
// gives the doubled backslash that its screen stores. Where the field is too
// short for that closing backslash, typing the directory without it gives the
// same path. A name alone is the path that a field of blanks gives.
std::string TakeBBSDir(ScriptPass& pass, std::string_view value) {
  const std::size_t last = value.rfind('\\');
  const std::string_view name = last == std::string_view::npos ? value : value.substr(last + 1);
  const Choice* type = FindChoice(kDropFileTypes, name);
  if (!type) {
    return "the drop file's name must be one of " + OneOf(kDropFileTypes);
  }
  const std::size_t field = DropDirField(type->value);
  std::string_view directory = last == std::string_view::npos ? "" : value.substr(0, last + 1);
  const std::string_view shorter =
      directory.substr(0, directory.empty() ? 0 : directory.size() - 1);
  const bool shorter_gives_it = !shorter.empty() && shorter.back() != '\\' && shorter.back() != ' ';
  if (directory.size() > field && shorter_gives_it) directory = shorter;
  if (directory.size() > field) return AtMost(RoomForValue(kBBSDir));
  pass.config.RawLines[kBBSDir] = SettingLine(kBBSDir, DropFilePath(directory, type->value));
  return "";
}

std::string TakeChoice(ScriptPass& pass, NodeLine line, std::span<const Choice> choices,
                       std::string_view value) {
  const Choice* choice = FindChoice(choices, value);
  if (!choice) return NotOffered(choices);
  pass.config.RawLines[line] = ChoiceLine(line, *choice);
  return "";
}

std::string TakePersonality(ScriptPass& pass, std::string_view value) {
  return TakeChoice(pass, kPersonality, kStatusLineStyles, value);
}

std::string TakeLockedBPS(ScriptPass& pass, std::string_view value) {
  return TakeChoice(pass, kLockedBPS, kPortSpeeds, value);
}

std::string TakeTimeout(ScriptPass& pass, std::string_view value) {
  // A blank before the minus lets it pass, as on the screen.
  if (value.starts_with('-')) return std::string(kNoNegativeNumbers);
  return TakeTyped(pass.config, kInactivityTimeout, value, kTimeoutField);
}

// The non-standard port's fields. After the internal choice of this pass
// they store the line switched on, as the port screen does; otherwise the
// line keeps the state it stands in, commented out by the FOSSIL choice or
// not.
std::string TakePort(ScriptPass& pass, NodeLine line, std::string_view value, std::size_t field) {
  const bool switched_off = !pass.internal_chosen && IsSwitchedOff(pass.config.RawLines[line]);
  if (std::string why = TakeTyped(pass.config, line, value, field); !why.empty()) return why;
  if (switched_off) pass.config.RawLines[line] = SwitchedOff(pass.config.RawLines[line]);
  return "";
}

std::string TakePortAddress(ScriptPass& pass, std::string_view value) {
  return TakePort(pass, kPortAddress, value, kPortAddressField);
}

std::string TakePortIrq(ScriptPass& pass, std::string_view value) {
  if (value.size() <= kPortIrqField && !IrqInRange(value)) return std::string(kIrqOutOfRange);
  return TakePort(pass, kPortIRQ, value, kPortIrqField);
}

constexpr std::string_view kFossilWord = "FOSSIL";
constexpr std::string_view kInternalWord = "internal";

// The com driver screen: (1) the FOSSIL driver, (2) the internal routines.
std::string TakeNoFossil(ScriptPass& pass, std::string_view value) {
  const std::string folded = FoldCase(value);
  if (folded == FoldCase(kFossilWord)) {
    // A node on the FOSSIL driver already is left as it stands, its port
    // lines as they are: no screen needs visiting to have that value.
    if (UsesFossil(pass.config)) return "";
    if (!SwitchToFossil(pass.config)) {
      return "the port address or IRQ number in this node's file is too long; set "
             "PortAddress and PortIRQ to a com port first";
    }
    return "";
  }
  if (folded != FoldCase(kInternalWord)) return "the value must be FOSSIL or internal";
  pass.config.RawLines[kNoFossil] = std::string(KeywordOf(kNoFossil));
  pass.internal_chosen = true;
  return "";
}

std::string ValueWord(const NodeConfig& config, NodeLine line) {
  return ValueBehindKeyword(config.RawLines[line]);
}

template <NodeLine line>
std::string WordOf(const NodeConfig& config) {
  return ValueWord(config, line);
}

std::string NoFossilWord(const NodeConfig& config) {
  return std::string(UsesFossil(config) ? kFossilWord : kInternalWord);
}

template <NodeLine line>
std::string ShownOf(const NodeConfig& config) {
  return config.DisplayValues[line];
}

}  // namespace

constexpr std::array<SettingRow, 9> kSettingRows{{
    {kSystemName, {}, kSystemNameField, TakeSystemName, WordOf<kSystemName>,
     ShownOf<kSystemName>, CheckSystemName, "'SystemName=NAME'", "SystemName", true},
    {kBBSDir, kDropFileTypes, 0, TakeBBSDir, WordOf<kBBSDir>, ShownOf<kBBSDir>, CheckBBSDir,
     "'BBSDir=DIRECTORY\\DOOR.SYS'", "BBSDir", true},
    {kDoorDir, {}, kDoorDirField, TakeDoorDir, WordOf<kDoorDir>, ShownOf<kDoorDir>, CheckDoorDir,
     "'DoorDir=DIRECTORY'", "DoorDir", true},
    {kPersonality, kStatusLineStyles, 0, TakePersonality, WordOf<kPersonality>,
     ShownOf<kPersonality>, CheckPersonality, "Personality=STYLE", "Personality Standard"},
    {kInactivityTimeout, {}, kTimeoutField, TakeTimeout, WordOf<kInactivityTimeout>,
     ShownOf<kInactivityTimeout>, CheckTimeout, "InactivityTimeout=SECONDS", "InactivityTimeout 300"},
    {kLockedBPS, kPortSpeeds, 0, TakeLockedBPS, WordOf<kLockedBPS>, ShownOf<kLockedBPS>,
     CheckLockedBPS, "'LockedBPS=SPEED'", ";LockedBPS Not Locked"},
    {kPortAddress, {}, kPortAddressField, TakePortAddress, WordOf<kPortAddress>, ComDriverText,
     CheckPortAddress, "NoFossil=internal PortAddress=ADDRESS PortIRQ=IRQ", ";PortAddress 3F8"},
    {kPortIRQ, {}, kPortIrqField, TakePortIrq, WordOf<kPortIRQ>, ComDriverText, CheckPortIrq,
     "NoFossil=internal PortAddress=ADDRESS PortIRQ=IRQ", ";PortIRQ 4"},
    {kNoFossil, {}, 0, TakeNoFossil, NoFossilWord, ComDriverText, CheckNothing, "NoFossil=FOSSIL", ";NoFossil"},
}};

namespace {

// Row i is line kSystemName + i, so that RowOf is an index.
constexpr bool RowsInLineOrder() {
  for (std::size_t i = 0; i < kSettingRows.size(); ++i) {
    if (kSettingRows[i].line != kNodeSettings[i].line) return false;
  }
  return true;
}
static_assert(RowsInLineOrder());

// Each row's initial line is a line of its own keyword, switched off or not.
constexpr bool InitialLinesAreTheirRows() {
  for (const SettingRow& row : kSettingRows) {
    std::string_view line = row.initial;
    if (line.starts_with(kSwitchedOff)) line.remove_prefix(1);
    const std::string_view keyword = KeywordOf(row.line);
    if (!line.starts_with(keyword)) return false;
    if (line.size() > keyword.size() && line[keyword.size()] != ' ') return false;
  }
  return true;
}
static_assert(InitialLinesAreTheirRows());

}  // namespace

const SettingRow& RowOf(NodeLine line) {
  return kSettingRows[line - kSystemName];
}

}  // namespace juxo
