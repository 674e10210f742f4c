// --set, --get, --create, --export and --import: the settings as words, for
// scripts. Every file is waited for and saved as the menus do it, through
// the same node and JUXO.KEY operations; a file that cannot be read or saved
// is named on one line of standard error with the system's reason ("JUXO2.CFG:
// cannot be saved: Permission denied"), and no pause is made. A command that
// changes files reads every file and checks every pair against its lines,
// and asks each file to be written whether its save would be let through,
// before it writes the first; a dry run goes the same way, waiting for no
// held file, and prints what would change instead of writing. A file whose
// lines would not change is not written. Files are named in their own
// spelling.
//
// NODE is "global" (in any case) for JUXO.KEY, a node number from 1 to
// 32767 in decimal digits, a range A-B, a comma list of those, or (for --set
// and --get) "all": every node file that --list lists. In a value given on
// the command line "%N" becomes the node's number and "%%" a "%"; values
// read from standard input or an import are taken as they stand.
//
// Exit statuses: 0 done; 1 a value or the node refused, or a file that could
// not be read or saved (a refusal changes nothing; a failed save keeps the
// old file, and the files saved before it are named); 2 a word that is no
// pair, no keyword or no node, or input that cannot be read or is too long.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/output_text.h"
#include "util/clock.h"
#include "util/cp437.h"
#include "util/files.h"

namespace juxo {

struct ScriptOptions {
  Charset charset = Charset::kEightBit;  // the locale's, for words, values and messages
  bool to_terminal = false;              // standard output is a terminal
  bool dry_run = false;                  // -n: say what would change, change nothing
  bool if_missing = false;               // --create: leave a node that exists as it is
};

// --set NODE KEYWORD=VALUE... or --set NODE -: every pair of every node is
// checked for form first; then each node's file is read and the pairs applied
// (ApplySettingPairs), every file before any is saved, and each saved once,
// so that for each file either all are stored or none. `standard_input`
// holds the pairs for "-", one a line; empty lines and lines that begin with
// "#" are passed over. No pairs change nothing. "global" where neither
// JUXO.KEY nor a node file stands is refused: it is no game directory. With
// dry_run, each line that would change is printed, old and new; nothing is
// written.
CommandResult SetCommand(Files& files, Clock& clock, const ScriptOptions& options,
                         const std::vector<std::string>& operands, std::string_view standard_input);

// --get NODE [KEYWORD...]: "KEYWORD=VALUE" lines, every setting or those
// asked for, in the form --set takes; for several nodes each node's lines
// follow a line "[node N]". In UTF-8 a value is shown in UTF-8; in any other
// charset it goes out as the file's own bytes, unless to_terminal, which
// gets the list's safe display. A value that --set in the same locale could
// not take back as it stands is printed behind a "#" and its keyword named
// on standard error.
CommandResult GetCommand(Files& files, Clock& clock, const ScriptOptions& options,
                         const std::vector<std::string>& operands);

// --create NODE [KEYWORD=VALUE...]: each node's file as a copy of node 1, as
// the node number screen makes it, with the pairs applied in the same save;
// node 1 itself, when it has no file, from DefaultNodeConfig with the pairs,
// which must then name SystemName, BBSDir and DoorDir. Never writes a file
// of that name in any spelling, also one made while the create is under
// way: a node that exists is refused, or with if_missing left alone (one
// that another process made meanwhile with one line, status 0).
CommandResult CreateCommand(Files& files, Clock& clock, const ScriptOptions& options,
                            const std::vector<std::string>& operands);

// --export: the first line names the character set ("# juxocfg export:
// UTF-8" or "...: CP437"), then "[global]" and JUXO.KEY's pairs where there
// is a JUXO.KEY, then "[node N]" and each node's pairs, in node order, in
// the form of --get.
CommandResult ExportCommand(Files& files, Clock& clock, const ScriptOptions& options);

// --import: the text of an export. Every value of every section is checked,
// for form and against the file it goes to, before any file is written;
// JUXO.KEY and each node's file are then changed as --set changes them, a
// missing node created as --create creates it (one that another process
// makes meanwhile changed as it stands); a file whose lines would not
// change is not written.
CommandResult ImportCommand(Files& files, Clock& clock, const ScriptOptions& options,
                            std::string_view text);

// The most that --set - and --import read: any board's export fits.
inline constexpr std::size_t kMostPairInput = 65536;
inline constexpr std::size_t kMostImport = 48u << 20;

}  // namespace juxo
