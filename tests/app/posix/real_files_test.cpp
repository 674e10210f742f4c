// The main menu and JUXO.KEY on the real POSIX files, with the
// fault-injecting system calls: what a real failure shows (a directory in
// place of the file, failing reads and writes, permission bits, a read-only
// mount), and what the other tests' game directory in memory cannot tell
// (descriptors left open, temporary files left behind).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/main_menu.h"
#include "app/program.h"
#include "config/global_settings.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/system_calls.h"
#include "support/fake_clock.h"
#include "support/faulty_system_calls.h"
#include "support/file_test_support.h"
#include "support/main_menu_screen.h"
#include "support/node_files.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

struct Session : FaultyGameDir {
  ScriptedConsole console;
  Io io{console, posix, clock};
  Program program;

  // Runs the program on `keys`, which end with Q.
  void Run(std::string_view keys) {
    console.Type(keys);
    RunProgram(io, program);
    EXPECT_EQ(console.KeysLeft(), 0u);
  }
  std::optional<std::string> Key() const {
    if (!dir.Has("JUXO.KEY")) return std::nullopt;
    return dir.Get("JUXO.KEY");
  }
};

// A JUXO.KEY that is there but cannot be read is never replaced by the
// defaults: every save is refused, while the menu follows the changes.
TEST(GlobalSettings, UnreadableFileIsNeverOverwritten) {
  const std::string oversized = "a\r\nb\r\n9\r\n1\r\n" + std::string(kMaxFileBytes, ' ');
  for (const char* kind : {"a directory", "reads fail", "over the size cap"}) {
    SCOPED_TRACE(kind);
    const std::string how = kind;
    Session s;
    std::string bytes = how == "over the size cap" ? oversized : "a\r\nb\r\n9\r\n1\r\n";
    if (how == "a directory") {
      ASSERT_EQ(mkdir(s.dir.File("JUXO.KEY").c_str(), 0755), 0);
    } else {
      s.dir.Put("JUXO.KEY", bytes);
      if (how == "reads fail") s.calls.Refuse(FaultySystemCalls::Op::kRead, EIO);
    }
    s.Run("mn7\rq");
    ExpectBothSavesRefused(s.console);
    s.calls.Refuse(FaultySystemCalls::Op::kRead, 0);
    if (how == "a directory") {
      struct stat status {};
      EXPECT_EQ(stat(s.dir.File("JUXO.KEY").c_str(), &status), 0);
      EXPECT_TRUE(S_ISDIR(status.st_mode));
    } else {
      EXPECT_EQ(s.Key(), bytes);
    }
  }
}

TEST(GlobalSettings, FailedSaveIsReportedAndLeavesFile) {
  struct Case {
    bool refuse_writing;
    bool disk_full;
    const char* message;
  } cases[] = {
      {true, false, "Can't open JUXO.KEY"},
      {false, true, "Can't write JUXO.KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Session s;
    s.dir.Put("JUXO.KEY", "a\r\nb\r\n3\r\n0\r\n");
    if (c.refuse_writing) s.calls.RefuseOpens(EACCES, {}, true);
    if (c.disk_full) s.calls.Refuse(FaultySystemCalls::Op::kWrite, ENOSPC);
    s.Run("mq");
    // No line end after the message; the change stands in memory.
    EXPECT_EQ(s.console.Transcript(),
              MainMenuScreen(3, false) + c.message + MainMenuScreen(3, true));
    EXPECT_EQ(s.console.Pauses(), std::vector<int>{2000});
    EXPECT_EQ(s.Key(), "a\r\nb\r\n3\r\n0\r\n");
    EXPECT_EQ(Names(s.dir), std::vector<std::string>{"JUXO.KEY"});  // no temporary file left
  }
}

// Files that may be read but not written (mode 0444 for an ordinary user, a
// read-only mount) show their values; every save is refused and changes
// nothing.
TEST(GlobalSettings, ReadOnlyFilesAreShownAndNeverChanged) {
  const std::string key = "a\r\nb\r\n3\r\n0\r\n";
  const std::string node = NodeFile(1, "Read Only Board");
  // Returns what went wrong, "" when nothing did.
  auto run = [&](const TempDir& dir, SystemCalls& calls) -> std::string {
    PosixFiles files(calls);
    FakeClock clock;
    ScriptedConsole console;
    Io io{console, files, clock};
    Program program;
    console.Type("ms2New name\rqq");
    RunProgram(io, program);
    const std::string& out = console.Transcript();
    std::string wrong;
    if (out.rfind(MainMenuScreen(3, false) + "Can't open JUXO.KEY", 0) != 0) wrong += "menu; ";
    if (out.find("(2) BBS Name          : Read Only Board") == std::string::npos) wrong += "node; ";
    if (out.find("Can't open JUXO1.CFG") == std::string::npos) wrong += "node save; ";
    if (console.Pauses() != std::vector<int>{2000, 5000}) wrong += "pauses; ";
    if (dir.Get("JUXO.KEY") != key || dir.Get("JUXO1.CFG") != node) wrong += "changed; ";
    return wrong;
  };
  {
    SCOPED_TRACE("mode 0444, an ordinary user");
    TempDir dir;
    dir.Put("JUXO.KEY", key);
    dir.Put("JUXO1.CFG", node);
    ASSERT_EQ(chmod(dir.File("JUXO.KEY").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.File("JUXO1.CFG").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    EXPECT_EQ(InChild([&]() -> std::string {
                if (std::string why = DropPrivileges(); !why.empty()) return why;
                PosixSystemCalls calls(dir.Path());
                return run(dir, calls);
              }),
              "");
    EXPECT_EQ(Names(dir).size(), 2u);
  }
  {
    SCOPED_TRACE("read-only mount");
    Session s;
    s.dir.Put("JUXO.KEY", key);
    s.dir.Put("JUXO1.CFG", node);
    s.calls.RefuseOpens(EROFS, {}, true);
    EXPECT_EQ(run(s.dir, s.calls), "");
  }
}

}  // namespace
}  // namespace juxo::test
