// The words of the scripted commands (--set, --get, --create, --export and
// --import): what they say and with which status, the files a NODE word
// names, the KEYWORD=VALUE pairs and how their values are read, and the
// refusals and failures as each is told on standard error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_text.h"
#include "config/setting_values.h"
#include "util/files.h"
#include "util/shared_files.h"

namespace juxo::script {

// The statuses: a refusal or failure, and a usage error.
inline constexpr int kRefused = 1;
inline constexpr int kUsage = 2;

// What a command says, and its status: the worst of what happened.
class Report {
 public:
  explicit Report(Charset charset) : err_(charset), out_(charset) {}
  // "juxocfg: " and a line, begun here; the caller adds the rest.
  OutputText& Error(int status) {
    status_ = std::max(status_, status);
    if (open_) err_.Own("\n");
    open_ = true;
    return err_.Own("juxocfg: ");
  }
  OutputText& Out() { return out_; }
  CommandResult Take() {
    if (open_) err_.Own("\n");
    open_ = false;
    return {status_, out_.Text(), err_.Text()};
  }
  bool Failed() const { return status_ != 0; }

 private:
  OutputText err_;
  OutputText out_;
  int status_ = 0;
  bool open_ = false;
};

struct Target {
  bool global = false;
  std::int16_t node = 0;
  std::string file;  // JUXO.KEY or the node file's name as the program forms it
};

struct Pair {
  std::string keyword;  // the target's own spelling
  std::string value;    // CP437
};

// How the values of pairs are read: from the command line, in the locale's
// character set and with %N to be made the node's number; or from a text
// in a given character set, taken as it stands.
struct ValueSource {
  Charset charset;
  bool command_line;
};

Target NodeTarget(int node);

// A node number in decimal digits, 1 to 32767; none otherwise.
std::optional<int> NodeNumber(std::string_view word);

// The node files that --list lists, in node order; none after a message
// when the directory cannot be read.
std::optional<std::vector<int>> ListedNodes(Files& files, Report& report);

// The targets that a word names: "global", or nodes in ascending order,
// each once: a number, a range A-B, a comma list of those, or (when
// `all_allowed`) "all". None after a message.
std::optional<std::vector<Target>> ParseTargets(const std::string& word, bool all_allowed,
                                                Files& files, Report& report);

// A keyword of JUXO.KEY's or a node file's in its own spelling, or none.
std::optional<std::string> KnownKeyword(bool global, std::string_view word);

// An unknown keyword's usage error; `file`: the one file the command is
// about, or empty for several nodes.
void UnknownKeyword(Report& report, bool global, std::string_view word, const std::string& file);

// The pairs of the words, checked for form, keyword and character set. A
// repeated keyword is named once. `file` names the file in a message, or
// is empty for several.
std::vector<Pair> ReadPairs(bool global, const std::vector<std::string>& words,
                            const ValueSource& source, const std::string& file, Report& report);

// The pairs for one node: from the command line, %N its number and %% a %;
// from a text, as they stand.
std::vector<Pair> PairsFor(const std::vector<Pair>& pairs, const ValueSource& source, int node);

// The lines of a text that hold pairs or section names: empty lines and
// those that begin with "#" passed over, CR LF or LF.
std::vector<std::string> InputWords(std::string_view input);

// "juxocfg: FILE KEYWORD=VALUE: " begun, for the reason to follow; or the
// whole line, with the screen's reason or the check's description.
OutputText& RefusedPair(Report& report, const Target& target, const Pair& pair);
void RefusedPair(Report& report, const Target& target, const Pair& pair,
                 const SettingRefusal& refusal);

// "FILE: cannot be DONE: REASON", one line with the system's reason in the
// program's own words (FileFaultText); a file held for the whole wait is
// "held by another process for 20 seconds". Without a reason, the line ends
// after DONE.
void FaultLine(Report& report, const std::string& file, std::string_view done, FileFault fault);

// A load that failed ("cannot be read"), and a save that did not end in
// kSaved: "cannot be saved" or "cannot be created" (`done`), or, for a new
// content that stands but whose last flush failed, that it may not have
// reached the disk. `fault`: the files' LastFault just after the call.
void LoadFailure(Report& report, LoadStatus status, const std::string& file, FileFault fault);
void SaveFailure(Report& report, SaveStatus status, const std::string& file, std::string_view done,
                 FileFault fault);

// Whether a name that the listing did not show stands all the same: where
// names can lapse (Files::NameCanLapse), another copy's replace may have
// hidden it from the listing for a moment. Throws Interrupted as a nap does.
bool Stands(Files& files, Clock& clock, const std::string& name);

// The pairs of a node file as its rows take them.
std::vector<SettingPair> NodePairs(const std::vector<Pair>& pairs);

// The refusals that the values alone earn, before any file is read, each
// told; true when there are none.
bool ValuesHold(const Target& target, const std::vector<Pair>& pairs, Report& report);

// The directory's names, asked of once for the look-ups that follow, so
// that a file another node holds is not waited for here. None after a
// message when the directory cannot be listed.
std::optional<DirectoryNames> ListNames(Files& files, Report& report);

// "FILE: no such node; create it with --create".
void NoSuchNode(Report& report, const Target& target);

}  // namespace juxo::script
