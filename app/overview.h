// The sysop's overview of the game directory from the command line. --list
// shows JUXO.KEY and every node file as the menus show them, in a fixed form
// that diffs well; --check reports, one line each, the problems (what the
// game is unlikely to read as meant, files that cannot be read) and notes
// (what is worth knowing but harms nothing). Both only read: each file is
// read once, in a single attempt, so a file that another process holds is
// reported as held at once instead of waited for; nothing is saved, locked
// or created, and neither needs a terminal. Texts come back in `charset`,
// file contents in the safe display of console/cp437.h and file names as the
// file system spells them. Exit statuses: 0, or for --check 1 when there is
// a problem; 2 when the directory cannot be listed. The streamed commands
// hold one file's lines at a time (up to 1 MiB), besides the names of the
// directory; when memory runs out std::bad_alloc passes through.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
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
};

struct NodeFile {
  int node = 0;
  ReadFile file;
};

struct GameDirectory {
  ReadFile key;                               // JUXO.KEY
  std::vector<NodeFile> nodes;                // in node order
  std::vector<std::string> other_node_files;  // sorted, not read
  // Sorted, not read: temporary files of this program's saves of JUXO.KEY
  // and the node files (other node files included) that a kill left behind,
  // in the platform's form of such names (Files::LeftoverOf).
  std::vector<std::string> leftovers;
  int consecutive = 0;  // node files from node 1 on without a gap: where [ wraps to
};

// The node that a name is the file of: JUXO<n>.CFG in any case, n from 1 to
// 32767 in decimal without leading zeros. 0 for the other names of the form
// JUXO<text>.CFG that the node number screen and the moves can make
// (JUXO007.CFG, JUXO0.CFG, JUXO-1.CFG); none for any other name.
std::optional<int> NodeOfName(std::string_view name);

// Lists the directory and reads JUXO.KEY and every node file once, and asks
// of each file read whether writers are held off (Files::ProbeWriters: no
// write open, no lock). None when the directory cannot be listed.
std::optional<GameDirectory> ReadGameDirectory(Files& files);

// ReadGameDirectory without the reads of the node files: each node's file
// has its spelling, outcome kMissing and no lines, until ReadNodeFile reads
// it as ReadGameDirectory would have.
std::optional<GameDirectory> ScanGameDirectory(Files& files);
void ReadNodeFile(Files& files, NodeFile& node);

std::string ListText(const GameDirectory& directory, Charset charset);

enum class FindingKind { kProblem, kNote };

struct Finding {
  FindingKind kind;
  // "JUXO3.CFG line 3 BBSDir: ..." (or "JUXO3.CFG: ..." for the whole file)
  // in the output's character set, without the kind and the line end.
  std::string text;
};

std::vector<Finding> CheckFindings(const GameDirectory& directory, Charset charset);

// A command's whole output and its exit status.
struct CommandResult {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

CommandResult ListCommand(Files& files, Charset charset);
CommandResult CheckCommand(Files& files, Charset charset);

// Takes each piece of a command's standard output as it is made; false when
// it cannot be written, which ends the command at once.
using OutputSink = std::function<bool(std::string_view)>;

// The commands above, their standard output handed to `out` one file at a
// time, each node file read, reported and let go before the next is read:
// the same bytes in the same order. `out` of the result stays empty; its
// status is that of the command, whether or not all was written.
CommandResult ListCommand(Files& files, Charset charset, const OutputSink& out);
CommandResult CheckCommand(Files& files, Charset charset, const OutputSink& out);

// The findings of CheckFindings, in the same order, each handed to `take`
// once the file it is about is read: the node files one at a time
// (ReadNodeFile), let go after their findings. `directory` comes from
// ScanGameDirectory. False once `take` returns false.
bool CheckEach(Files& files, const GameDirectory& directory, Charset charset,
               const std::function<bool(const Finding&)>& take);

// Gathers output: the program's own texts, file contents and file names,
// each shown in `charset` by its own rule.
class OutputText {
 public:
  explicit OutputText(Charset charset) : charset_(charset) {}
  OutputText& Own(std::string_view text);
  OutputText& Data(std::string_view text);
  OutputText& Name(std::string_view name);
  const std::string& Text() const { return text_; }

 private:
  Charset charset_;
  std::string text_;
};

}  // namespace juxo
