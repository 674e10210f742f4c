// The sysop's overview of the game directory from the command line. --list
// shows JUXO.KEY and every node file as the menus show them, in a fixed form
// that diffs well; --check reports, one line each, the problems (what the
// game is unlikely to read as meant, files that cannot be read) and notes
// (what is worth knowing but harms nothing). Both only read: each file is
// read once, in a single attempt, so a file that another process holds is
// reported as held at once instead of waited for; nothing is saved, locked
// or created, and neither needs a terminal. Texts come back in `charset`,
// file contents in the safe display of util/cp437.h and file names as the
// file system spells them. Exit statuses: 0, or for --check 1 when there is
// a problem; 2 when the directory cannot be listed. The streamed commands
// hold one file's lines at a time (up to 1 MiB); of the directory's names
// they keep only what the report needs, 4 bytes for each name of a node's
// file, and no listing of the directory; when memory runs out
// std::bad_alloc passes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_text.h"
#include "config/setting_rows.h"
#include "util/cp437.h"
#include "util/files.h"

namespace juxo {

// A configuration file as one read found it.
struct ReadFile {
  std::string name;                     // the spelling used, as it stands in the directory
  std::vector<std::string> unused;      // other spellings of the same name, not used
  Outcome outcome = Outcome::kMissing;  // kOpened: `lines` hold the file
  std::vector<std::string> lines;       // as DOS text mode reads them, kept whole
  // Read, but another process holds it against writers (the game's read
  // lock): the menus would wait for it, and its saves would be refused.
  bool held_against_writers = false;
  // Its file system keeps no locks (Files::FoundNoLocks after the probe):
  // two copies of this program that save it at once can lose a change.
  bool no_locks = false;
};

struct NodeFile {
  int node = 0;
  ReadFile file;
};

// What a look at the directory finds besides the node files.
struct DirectoryParts {
  ReadFile key;                               // JUXO.KEY
  std::vector<std::string> other_node_files;  // sorted, not read
  // Sorted, not read: temporary files of this program's saves of JUXO.KEY
  // and the node files (other node files included) that a kill left behind,
  // in the platform's form of such names (Files::LeftoverOf).
  std::vector<std::string> leftovers;
  int consecutive = 0;  // node files from node 1 on without a gap: where [ wraps to
};

// The node files that a scan found, kept small: of each name of a node's
// file (JUXO<n>.CFG in any case) only the node and the case of its seven
// letters, in 4 bytes, in blocks that are never copied as they grow, so
// that a board of 32,767 nodes costs 128 KiB; the names are made again when
// they are wanted.
class NodeNames {
 public:
  // `name` is a spelling of the file of `node` (NodeOfName(name) == node,
  // from 1 to 32767), once each.
  void Add(int node, std::string_view name);
  // Once all are added, before any other use.
  void Seal();

  // Node files, each counted once whatever its spellings.
  std::size_t size() const { return nodes_; }
  bool empty() const { return nodes_ == 0; }
  // Node files from node 1 on without a gap.
  int Consecutive() const;
  // Each node's file in node order, named as a load finds it (the spelling
  // rule of SpellingAmong, the other spellings as unused, in byte order),
  // outcome kMissing and no lines, handed to `take`, which may read it.
  // False once `take` returns false.
  bool Each(const std::function<bool(NodeFile&)>& take) const;

 private:
  std::deque<std::uint32_t> spellings_;  // node << 7 | case bits; sorted once sealed
  std::size_t nodes_ = 0;
};

// The directory as a scan finds it: listed once, JUXO.KEY read, the node
// files named but not read.
struct DirectoryScan : DirectoryParts {
  NodeNames nodes;
};

// The node that a name is the file of: JUXO<n>.CFG in any case, n from 1 to
// 32767 in decimal without leading zeros. 0 for the other names of the form
// JUXO<text>.CFG that the node number screen and the moves can make
// (JUXO007.CFG, JUXO0.CFG, JUXO-1.CFG); none for any other name.
std::optional<int> NodeOfName(std::string_view name);

// Lists the directory, taking the listing name by name (Files::EachName)
// and never holding it, and reads JUXO.KEY once; the node files are named,
// not read. Of each file read it asks whether writers are held off
// (Files::ProbeWriters: no write open, no lock). None when the directory
// cannot be listed.
std::optional<DirectoryScan> ScanGameDirectory(Files& files);
// Reads one node file of a scan once, in a single attempt, as the scan read
// JUXO.KEY.
void ReadNodeFile(Files& files, NodeFile& node);

struct Finding {
  FindingKind kind;
  // "JUXO3.CFG line 3 BBSDir: ..." (or "JUXO3.CFG: ..." for the whole file)
  // in the output's character set, without the kind and the line end.
  std::string text;
};

// Takes each piece of a command's standard output as it is made; false when
// it cannot be written, which ends the command at once.
using OutputSink = std::function<bool(std::string_view)>;

// --list and --check, their standard output handed to `out` one file at a
// time, each node file read, reported and let go before the next is read.
// `out` of the result stays empty; its status is that of the command,
// whether or not all was written.
CommandResult ListCommand(Files& files, Charset charset, const OutputSink& out);
CommandResult CheckCommand(Files& files, Charset charset, const OutputSink& out,
                           const std::string& program = "juxocfg");

// "juxocfg" and a -C word for each directory, each quoted for a POSIX shell
// where it needs it, as a finding names the command of its scripted fix.
std::string ProgramWithDirectories(const std::vector<std::string>& directories);

// Hands each node's file, as read, to the function it is given, in node
// order; false once that function returns false.
using NodeWalk = std::function<bool(const std::function<bool(const NodeFile&)>&)>;

// What --check finds in a scan, each node file read (ReadNodeFile) just
// before its findings and let go after them, so that one is held at a time:
// JUXO.KEY's findings first (weighed against the number of node files),
// then each node file's, then the other node files' and the leftovers'.
// Each finding goes to `take` once, in that order, before the walk goes on.
// False once `take` returns false, which ends the walk. Beside each menu
// key, a finding names the command that makes the same fix from a script:
// `program`, "juxocfg" with the -C words it was given.
bool CheckEach(Files& files, const DirectoryScan& directory, Charset charset,
               const std::function<bool(const Finding&)>& take,
               const std::string& program = "juxocfg");

// What --check finds in a setting line, without the advice on what to do:
// "the game's directory is empty".
OutputText& DescribeValueFinding(OutputText& text, const ValueFinding& finding);

// For tests only.

// The walk of CheckEach over node files already read: `walk` hands over
// the `node_count` node files of a directory whose other parts are
// `directory`, in node order, and no file is read here. For tests that
// check findings of a directory made by hand.
bool WalkFindingsForTest(const DirectoryParts& directory, std::size_t node_count,
                         const NodeWalk& walk, Charset charset,
                         const std::function<bool(const Finding&)>& take);

}  // namespace juxo
