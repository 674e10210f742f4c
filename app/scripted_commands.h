// --set, --get and --create: one setting a word, for scripts. Every file is
// loaded, waited for and saved exactly as the menus do it, through the same
// node and JUXO.KEY operations; what the menus would show as a message
// ("Can't open JUXO2.CFG") becomes one line on standard error instead, and
// no pause is made.
//
// Exit statuses: 0 done; 1 a value or the node refused, or a file that could
// not be read or saved (a refusal changes nothing; a failed save keeps the
// old file); 2 a word that is no pair, no keyword or no node.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/overview.h"
#include "console/cp437.h"
#include "util/clock.h"
#include "util/files.h"

namespace juxo {

// The target of a command: "global" (in any case) for JUXO.KEY, or a node
// number from 1 to 32767 in decimal digits.
// --set TARGET KEYWORD=VALUE... or --set TARGET -: every pair is checked
// first, then the file is saved once, so either all are stored or none: see
// ApplySettingPairs for what is stored. No pairs change nothing, and the
// file is not written.
// `standard_input` holds the pairs for "-", one a line; empty lines and
// lines that begin with "#" are passed over. Words and values are in
// `charset`, the locale's.
CommandResult SetCommand(Files& files, Clock& clock, Charset charset,
                         const std::vector<std::string>& operands, std::string_view standard_input);

// --get TARGET [KEYWORD...]: "KEYWORD=VALUE" lines, every setting or those
// asked for, in the form --set takes. In UTF-8 a value is shown in UTF-8;
// in any other charset it goes out as the file's own bytes, unless
// `to_terminal`, which gets the list's safe display. A value that --set in
// the same locale could not take back as it stands is printed behind a "#"
// and its keyword named on standard error.
CommandResult GetCommand(Files& files, Clock& clock, Charset charset, bool to_terminal,
                         const std::vector<std::string>& operands);

// --create NODE: the node's file as a copy of node 1, as the node number
// screen makes it; never replaces a file of that name in any spelling.
CommandResult CreateCommand(Files& files, Clock& clock, Charset charset,
                            const std::vector<std::string>& operands);

}  // namespace juxo
