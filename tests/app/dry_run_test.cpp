// A dry run is the real run without the writing: the same status and the
// same messages, but for a held file, which the dry run does not wait for;
// and the lines it says would change are the lines the real run changes.
// Each case runs on two game directories in memory made alike, one each way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/scripted_commands.h"
#include "support/fake_clock.h"
#include "support/memory_files.h"
#include "support/node_files.h"
#include "util/text.h"

namespace juxo::test {
namespace {

// Checks a dry run's output against a comparison of the files before and after the real run. A
// Case pairs a setup, which fills a directory, with a command made by Set, Create or Import, which
// gets its directory, clock and options only when called; that lets the loop play it twice. The
// loop copies the files between the setup and the real run, and Changes then holds that copy
// against the directory, in the dry run's own wording. A change to that wording therefore has to
// be made in Changes as well.
constexpr char kKey[] = "Board\r\nSERIAL\r\n5\r\n1\r\n";

// Returns only lines that end in CR LF; empty lines are kept, so that the index plus one stays the
// line number.
std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    // Without this stop, npos + 2 would wrap round to 1 and the loop would start again near the
    // beginning.
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// What the real run did, told as the dry run tells what it would do: the
// files in the order of their names (JUXO.KEY, then the nodes under ten).
std::string Changes(const std::map<std::string, std::string>& before, const MemoryFiles& after) {
  std::string told;
  // Walks the names there are afterwards, so it tells of files made or changed, not of files
  // removed.
  for (const std::string& name : after.Names()) {
    const auto was = before.find(name);
    // A new file has no old lines, so after its "a new file" line each of its lines is told as
    // added.
    const std::vector<std::string> old_lines =
        was == before.end() ? std::vector<std::string>() : CrLfLines(was->second);
    const std::vector<std::string> new_lines = CrLfLines(after.Get(name));
    if (was == before.end()) told += name + ": a new file\n";
    // Lines are paired by number and not aligned, so one inserted at the top would show the later
    // ones as changed too. Going on to the longer list brings in added and dropped lines.
    for (std::size_t i = 0; i < std::max(old_lines.size(), new_lines.size()); ++i) {
      const bool has_old = i < old_lines.size();
      const bool has_new = i < new_lines.size();
      if (has_old && has_new && old_lines[i] == new_lines[i]) continue;
      told += name + " line " + std::to_string(i + 1) + ": ";
      if (has_old) told += old_lines[i] + " ";
      // An empty new line is told as an arrow and a space, which keeps it apart from a dropped
      // one. The case that makes JUXO.KEY depends on this, as a key made from plays per day alone
      // has empty lines.
      told += has_new ? "-> " + new_lines[i] : "-> (dropped)";
      told += "\n";
    }
  }
  return told;
}

// One command on one starting directory. status holds for both runs; err is the real run's
// message, and the dry run's too while dry_err is empty. A dry run that prints no error where the
// real one does can therefore not be put in this table.
struct Case {
  const char* name;
  // Called once for each of the two directories, so it must fill both alike and carry nothing over
  // from one call to the next.
  std::function<void(MemoryFiles&)> setup;
  std::function<CommandResult(MemoryFiles&, FakeClock&, const ScriptOptions&)> run;
  int status;
  std::string err;
  // Where a held file makes the two differ: what the dry run says instead.
  std::string dry_err = "";
};

// A node on a FOSSIL driver whose commented-out port address the internal
// routines would refuse.
std::string FossilNodeWithABadPort(int node) {
  std::vector<std::string> lines{NodeHeader(node)};
  for (const std::string& line : NodeSettings("Board " + std::to_string(node))) {
    lines.push_back(line);
  }
  // Both this line and NoFossil are commented out, so the bad address does no harm until
  // NoFossil=internal is asked for. Then XYZ is refused although the command's own words are in
  // order, which shows that each file's lines are checked as well.
  lines[kPortAddress] = ";PortAddress XYZ";
  lines[kNoFossil] = ";NoFossil";
  return CrLfFile(lines);
}

// Gives each node a name of its own. Cases that want an odd node among these call this first and
// put theirs afterwards; the other way round, the good file would replace it.
void Board(MemoryFiles& dir, int nodes) {
  dir.Put("JUXO.KEY", kKey);
  for (int node = 1; node <= nodes; ++node) {
    dir.Put("JUXO" + std::to_string(node) + ".CFG",
            NodeFile(node, "Board " + std::to_string(node)));
  }
}

// The lambda must capture by value: it is called long after the parameters are gone. Its copies
// are const, so both runs get the same words.
auto Set(std::vector<std::string> operands, std::string input = "") {
  return [=](MemoryFiles& dir, FakeClock& clock, const ScriptOptions& options) {
    return SetCommand(dir, clock, options, operands, input);
  };
}

auto Create(std::vector<std::string> operands) {
  return [=](MemoryFiles& dir, FakeClock& clock, const ScriptOptions& options) {
    return CreateCommand(dir, clock, options, operands);
  };
}

// The character set line goes in front because an import without one is refused with status 2,
// before its sections matter.
auto Import(std::string text) {
  return [=](MemoryFiles& dir, FakeClock& clock, const ScriptOptions& options) {
    return ImportCommand(dir, clock, options, "# juxocfg export: CP437\n" + text);
  };
}

TEST(DryRun, SaysWhatTheRealRunDoesAndNothingElse) {
  const Case cases[] = {
      {"a range of nodes", [](MemoryFiles& d) { Board(d, 3); },
       Set({"1-3", "SystemName=X", "LockedBPS=9600"}), 0, ""},
      {"a range with a node missing", [](MemoryFiles& d) { Board(d, 3); },
       Set({"1-4", "SystemName=X"}), 1,
       "juxocfg: JUXO4.CFG: no such node; create it with --create\n"},
      {"a node in its own spelling",
       [](MemoryFiles& d) {
         Board(d, 1);
         // The real run must save to the name as it stands. Were it to make a JUXO9.CFG instead,
         // Changes would report a new file.
         d.Put("juxo9.cfg", NodeFile(9, "Nine"));
       },
       Set({"9", "SystemName=X"}), 0, ""},
      {"a value that the file's own lines refuse",
       [](MemoryFiles& d) {
         Board(d, 3);
         // Node 2 could take the value; node 3 comes after it and is refused, and the check at the
         // end of the loop then requires that node 2 was not written either.
         d.Put("JUXO3.CFG", FossilNodeWithABadPort(3));
       },
       Set({"2-3", "NoFossil=internal"}), 1,
       "juxocfg: JUXO3.CFG NoFossil=internal: the port address XYZ is not 1 to 4 hexadecimal "
       "digits\n"},
      {"a file held against writers",
       [](MemoryFiles& d) {
         Board(d, 3);
         // The real run meets this hold as "cannot be read", but the same hold on JUXO.KEY in the
         // next case as "cannot be saved". The dry run has one wording for both.
         d.Hold("JUXO3.CFG", MemoryFiles::Against::kWriters);
       },
       Set({"1-3", "SystemName=X"}), 1,
       "juxocfg: JUXO3.CFG: cannot be read: held by another process for 20 seconds\n",
       "juxocfg: JUXO3.CFG: held by another process (the real run waits up to 20 seconds)\n"},
      {"JUXO.KEY held against writers only",
       [](MemoryFiles& d) {
         Board(d, 1);
         d.Hold("JUXO.KEY", MemoryFiles::Against::kWriters);
       },
       Set({"global", "PlaysPerDay=9"}), 1,
       "juxocfg: JUXO.KEY: cannot be saved: held by another process for 20 seconds\n",
       "juxocfg: JUXO.KEY: held by another process (the real run waits up to 20 seconds)\n"},
      {"a file this user may not write",
       [](MemoryFiles& d) {
         Board(d, 3);
         d.Refuse("JUXO3.CFG", MemoryFiles::Refusal::kWriting);
       },
       Set({"1-3", "SystemName=X"}), 1, "juxocfg: JUXO3.CFG: cannot be saved: Permission denied\n"},
      {"a node file that may not be made",
       [](MemoryFiles& d) {
         Board(d, 1);
         d.Refuse("JUXO3.CFG", MemoryFiles::Refusal::kEveryUse, FileFault::kReadOnlyFileSystem);
       },
       Create({"2-3"}), 1, "juxocfg: JUXO3.CFG: cannot be created: Read-only file system\n"},
      {"values from standard input", [](MemoryFiles& d) { Board(d, 2); },
       Set({"2", "-"}, "PortIRQ=3\nNoFossil=internal\n"), 0, ""},
      {"JUXO.KEY", [](MemoryFiles& d) { Board(d, 1); },
       Set({"global", "PlaysPerDay=9", "Multinode=off"}), 0, ""},
      {"JUXO.KEY made", [](MemoryFiles& d) { d.Put("JUXO1.CFG", NodeFile(1, "One")); },
       Set({"global", "PlaysPerDay=9"}), 0, ""},
      {"no game directory", [](MemoryFiles& d) { d.Put("notes.txt", "x"); },
       Set({"global", "PlaysPerDay=9"}), 1,
       "juxocfg: neither JUXO.KEY nor a node file here: is this the game's directory? Give -C "
       "DIR, or make node 1 first with --create 1 SystemName=... BBSDir=... DoorDir=...\n"},
      {"nodes made from node 1", [](MemoryFiles& d) { Board(d, 1); },
       Create({"2-3", "SystemName=Node %N"}), 0, ""},
      {"node 1 made from the defaults", [](MemoryFiles&) {},
       Create({"1", "SystemName=A", "BBSDir=C:\\DOOR.SYS", "DoorDir=C:\\GAME"}), 0, ""},
      {"a node that stands in another spelling",
       [](MemoryFiles& d) {
         Board(d, 1);
         // The content is no node file at all: a file under the node's name, whatever its case, is
         // enough for the refusal, which repeats the name as found.
         d.Put("juxo5.cfg", "mine\r\n");
       },
       Create({"5"}), 1, "juxocfg: juxo5.cfg: the node exists already\n"},
      {"an import that makes node 1 and copies it", [](MemoryFiles&) {},
       Import("[global]\nPlaysPerDay=3\n[node 1]\nSystemName=A\nBBSDir=C:\\DOOR.SYS\n"
              "DoorDir=C:\\GAME\n[node 2]\nSystemName=B\n"),
       0, ""},
      {"an import that needs a node 1 there is none of",
       [](MemoryFiles& d) { d.Put("JUXO.KEY", kKey); },
       Import("[global]\nPlaysPerDay=3\n[node 2]\nSystemName=B\n"), 1,
       "juxocfg: JUXO1.CFG: no such node; every new node is a copy of node 1\n"},
      {"an import refused by a later file's lines",
       [](MemoryFiles& d) {
         Board(d, 3);
         d.Put("JUXO3.CFG", FossilNodeWithABadPort(3));
       },
       Import("[node 2]\nSystemName=Two\n[node 3]\nNoFossil=internal\n"), 1,
       "juxocfg: JUXO3.CFG NoFossil=internal: the port address XYZ is not 1 to 4 hexadecimal "
       "digits\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles real_dir;
    MemoryFiles dry_dir;
    c.setup(real_dir);
    c.setup(dry_dir);
    std::map<std::string, std::string> before;
    for (const std::string& name : real_dir.Names()) before[name] = real_dir.Get(name);

    FakeClock real_clock;
    const CommandResult real = c.run(real_dir, real_clock, ScriptOptions{});
    ScriptOptions dry_options;
    dry_options.dry_run = true;
    // A clock of its own, so that the real run's wait for a held file cannot move the time
    // compared below.
    FakeClock dry_clock;
    const std::int64_t start = dry_clock.Milliseconds();
    const CommandResult dry = c.run(dry_dir, dry_clock, dry_options);

    EXPECT_EQ(real.status, c.status);
    EXPECT_EQ(real.err, c.err);
    EXPECT_EQ(dry.status, c.status);
    EXPECT_EQ(dry.err, c.dry_err.empty() ? c.err : c.dry_err);
    // After a refusal the real directory is unchanged and Changes returns nothing, so the dry run
    // must print no lines either. With nodes 1-4 asked for and node 4 missing, it may not list
    // changes for 1 to 3.
    EXPECT_EQ(dry.out, Changes(before, real_dir));
    // The count leaves out the files that the setup put there, so it can be compared with 0
    // directly.
    EXPECT_EQ(dry_dir.Writes(), 0);
    EXPECT_EQ(dry_clock.Milliseconds(), start) << "a dry run waits for nothing";
    if (c.status != 0) {
      EXPECT_EQ(real_dir.Writes(), 0) << "refused before any file is written";
    }
  }
}

}  // namespace
}  // namespace juxo::test
