// The board in a lower layer of overlayfs, as in a container image: the
// scripted commands copy up only the files whose lines they change. A --set
// of the values that stand, a re-import of the board's own export and a dry
// run leave the upper layer empty; a change copies up that one file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/scripted_commands.h"
#include "platform/posix/posix_files.h"
#include "support/fake_clock.h"
#include "support/file_test_support.h"
#include "support/node_files.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

TEST(OverlayCommands, OnlyAFileThatChangesIsCopiedUp) {
  TempDir dir;
  for (const char* name : {"lower", "upper", "work", "merged"}) {
    std::filesystem::create_directory(dir.File(name));
  }
  dir.Put("lower/JUXO.KEY", "Board\r\nSERIAL\r\n5\r\n1\r\n");
  dir.Put("lower/JUXO1.CFG", NodeFile(1, "One"));
  dir.Put("lower/JUXO2.CFG", NodeFile(2, "Two"));
  const std::string failure = InOverlay(dir, [&]() -> std::string {
    PosixSystemCalls calls(dir.File("merged"));
    PosixFiles files(calls);
    FakeClock clock;
    std::string wrong;
    auto upper = [&] {
      std::string names;
      for (const auto& entry : std::filesystem::directory_iterator(dir.File("upper"))) {
        names += entry.path().filename().string() + " ";
      }
      return names;
    };
    auto expect = [&](bool held, const std::string& what) {
      if (!held) wrong += what + " (upper: " + upper() + "); ";
    };
    ScriptOptions dry;
    dry.dry_run = true;
    expect(SetCommand(files, clock, {}, {"2", "SystemName=Two"}, "").status == 0,
           "a --set of the name that stands fails");
    expect(
        SetCommand(files, clock, {}, {"global", "PlaysPerDay=5", "Multinode=on"}, "").status == 0,
        "a --set global of the values that stand fails");
    const CommandResult exported = ExportCommand(files, clock, {});
    expect(exported.status == 0, "the export fails");
    expect(ImportCommand(files, clock, {}, exported.out).status == 0, "the re-import fails");
    expect(SetCommand(files, clock, dry, {"1-2", "SystemName=Other"}, "").status == 0,
           "the dry run fails");
    expect(upper().empty(), "a run that changes nothing copied a file up");
    expect(SetCommand(files, clock, {}, {"2", "SystemName=Changed"}, "").status == 0,
           "a change fails");
    expect(upper() == "JUXO2.CFG ", "a change copied up other files than its own");
    return wrong;
  });
  if (failure.starts_with("SKIP")) GTEST_SKIP() << failure;
  EXPECT_EQ(failure, "");
  EXPECT_EQ(dir.Get("lower/JUXO2.CFG"), NodeFile(2, "Two"));
}

}  // namespace
}  // namespace juxo::test
