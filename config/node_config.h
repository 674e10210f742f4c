// The node configuration file JUXO<n>.CFG and its image in memory: a header
// and sixteen lines by position, most of them a keyword, a blank and a value
// (the layout is in node_layout.h).
//
// The operations show nothing: they give back what happened, and the screens
// and commands that call them report it, each in its own form. A load
// changes no file. A save is a change made to the file as it stands at the
// save, no other copy of the program in between (UpdateTextFile): the lines
// a screen or a command assigns go onto it, so that another copy's change to
// other lines stays; it writes the whole file, a fresh header for
// CurrentNode, then lines 1 to 16, trimmed. It writes nothing over a file
// that could not be loaded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/clock.h"
#include "util/files.h"
#include "config/node_layout.h"
#include "util/shared_files.h"

namespace juxo {

struct NodeConfig {
  // What a save writes back, line by line (line 0, the header, is never written).
  std::array<std::string, kNodeLines> RawLines;
  // What the menu shows: for kSystemName to kLastValueLine the text after
  // the first blank, for the other lines the line itself.
  std::array<std::string, kNodeLines> DisplayValues;
};

struct NodeState {
  NodeConfig config;
  std::int16_t CurrentNode = 1;
  std::int16_t NodeCount = 0;
  std::string NodeFileName;
  // What the last load of NodeFileName found, and so what its save may do:
  // replace the file whose lines `config` holds, create a file that was not
  // there (never replacing one that has appeared since), or, for a file that
  // could not be loaded, write nothing.
  LoadStatus loaded = LoadStatus::kFailed;
  // The file whose lines `config` holds when they stand for another, missing
  // node's file (node 1's, for a node made from it): a save that creates
  // that file makes it as a copy of this one (Files::TryUpdate's `model`).
  std::string model;
  // The lines of NodeFileName as the last load read them, untrimmed; empty
  // when it was not loaded.
  std::vector<std::string> read_lines;
};

// The highest node number: node numbers are signed 16-bit numbers.
inline constexpr int kLastNode = 32767;

// "JUXO<node>.CFG", the number in decimal.
std::string MakeNodeFileName(std::int16_t node);

// NodeCount: how many node files follow one another from JUXO1.CFG, in any
// spelling. Shows nothing.
void CountNodeFiles(Files& files, Clock& clock, NodeState& state);

// The image of a node file's lines, as a load makes it: each line trimmed in
// the slot of its position, lines beyond the seventeenth left out, slots of
// lines the file lacks empty.
NodeConfig NodeConfigFromLines(const std::vector<std::string>& lines);

// Reads NodeFileName into `config`, sets `loaded` and gives it back. A
// missing file, or one that cannot be read (kFailed), leaves every slot empty.
LoadStatus LoadNodeConfig(Files& files, Clock& clock, NodeState& state);

// The lines that a save of `state` writes: the header for CurrentNode, then
// RawLines 1 to 16, trimmed.
std::vector<std::string> NodeFileLines(const NodeState& state);

// False when NodeFileName was loaded and a save would write back the very
// lines that the load read, so that it may be left alone.
bool SaveWouldChange(const NodeState& state);

// A change that a screen or a command makes to a node's lines, applied at
// the save to the lines as the file then holds them; lines that a value is
// derived from (the FOSSIL choice's port values) are read there. False when
// it cannot be made on them: nothing is written.
using NodeChange = std::function<bool(NodeConfig& config)>;

// Makes `change` on NodeFileName as described above: on the file as it
// stands, lines it lacks taken from `config`, or on `config` itself for a
// file that was missing at the load (`loaded` kMissing), which is then
// created (as a copy of `model` when named). Such a create never writes
// onto a file of that name that stands by then, in any spelling, made by
// another copy, the game or a hand: it gives kExists, writes nothing and
// leaves `config` as it was. Otherwise `config` then holds the lines as
// saved, or after a failure as they would have been; `loaded` is kLoaded
// once the file stands. kSaved also when `change` gave false or, with
// kLeave, when no line would change: nothing was written.
SaveStatus SaveNodeConfig(Files& files, Clock& clock, NodeState& state, const NodeChange& change,
                          Unchanged unchanged = Unchanged::kWrite);

// SaveNodeConfig of no change: the file rewritten as it stands, with its header.
SaveStatus SaveNodeConfig(Files& files, Clock& clock, NodeState& state);

// Gives the current node a new file with node 1's lines under its own header.
// A file of that name that is there already, or appears before the new one
// is in place, is never written: the save gives kExists.
struct CreateOutcome {
  LoadStatus first = LoadStatus::kFailed;  // node 1's file: kFailed, and nothing is saved
  SaveStatus save = SaveStatus::kCantOpen;
};
CreateOutcome CreateNodeFromFirst(Files& files, Clock& clock, NodeState& state);

// CreateNodeFromFirst without the save: node 1's lines in `config`, and
// `state` set so that its save creates the current node's file as a copy of
// node 1 (never replacing one). Gives back how node 1's file was read.
LoadStatus LoadFirstForNewNode(Files& files, Clock& clock, NodeState& state);

// A node file made from nothing, each setting line its row's `initial`
// (setting_rows.h): the lines a board's own values go in (SystemName,
// BBSDir, DoorDir) hold their keyword alone, and the others
// what the screens store for a node on a FOSSIL driver at an unlocked
// speed: Personality Standard, InactivityTimeout 300, ";LockedBPS Not
// Locked", the first com port (";PortAddress 3F8", ";PortIRQ 4") kept behind
// ";NoFossil"; lines 10 to 16 are the game's commented-out defaults.
NodeConfig DefaultNodeConfig();

}  // namespace juxo
