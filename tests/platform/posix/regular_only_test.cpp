// Only regular files are ever opened, by every path: a FIFO on which a
// daemon's writer waits, or a device, under JUXO.KEY or a node file's name,
// whether it stands there from the start or is renamed over a file between
// the listing that showed that file and the open. Nothing of it is opened
// but as a path, so the writer is never woken and no driver's open runs,
// with /proc and without it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/posix_files.h"
#include "support/faulty_system_calls.h"
#include "support/list_names.h"
#include "support/saves_for_test.h"
#include "util/shared_files.h"

namespace juxo::test {
namespace {

using Op = FaultySystemCalls::Op;

enum class When { kFromTheStart, kRenamedAfterTheListing };
enum class Kind { kFifo, kDevice };

// Every way in that the program takes to a file: the reads of each kind
// (with no listing before them, the read of a name as it is spelled), the
// probes, a save and an update. Each is refused.
void UseEveryWay(PosixFiles& files, const std::string& name) {
  for (const OpenMode mode : {OpenMode::kReadText, OpenMode::kReadBinary, OpenMode::kReadAppendText,
                              OpenMode::kWriteText}) {
    std::string bytes;
    EXPECT_EQ(files.TryRead(name, mode, kMaxFileBytes, bytes), Outcome::kRefused);
    EXPECT_EQ(files.TryOpen(name, mode), Outcome::kRefused);
  }
  EXPECT_EQ(files.ProbeWriters(name), Outcome::kRefused);
  EXPECT_EQ(files.LastFault(), FileFault::kNotRegularFile);
  EXPECT_EQ(files.ProbeSave(name), Outcome::kRefused);
  EXPECT_EQ(files.LastFault(), FileFault::kNotRegularFile);
  int updates = 0;
  auto update = [&](const std::optional<std::string>&) -> std::optional<std::string> {
    ++updates;
    return "changed\r\n";
  };
  EXPECT_EQ(files.TryUpdate(name, kMaxFileBytes, update, ""), SaveStatus::kCantOpen);
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(SaveForTest(files, name, "saved\r\n"), SaveStatus::kCantOpen);
  EXPECT_EQ(files.LastFault(), FileFault::kNotRegularFile);
}

// The name was opened only as a path, and never read, reopened or written.
void ExpectOnlyPathOpens(const FaultySystemCalls& calls, const std::string& name) {
  for (const FaultySystemCalls::Call& call : calls.Calls()) {
    if (call.name != name) continue;
    if (call.op == Op::kOpen) {
      EXPECT_NE(call.flags & O_PATH, 0) << std::hex << call.flags;
    }
    EXPECT_NE(call.op, Op::kReopen);
    EXPECT_NE(call.op, Op::kRead);
    EXPECT_NE(call.op, Op::kWrite);
  }
  EXPECT_EQ(calls.OpenDescriptors(), 0u);
}

// Makes the special file at `path`; a reason to skip where it cannot be.
std::string MakeSpecial(Kind kind, const std::string& path) {
  if (kind == Kind::kFifo) {
    return mkfifo(path.c_str(), 0666) == 0 ? "" : std::string("mkfifo: ") + std::strerror(errno);
  }
  if (geteuid() != 0) return "a device node needs root";
  // 1:3 is the null device, harmless should it be opened after all.
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    return std::string("mknod: ") + std::strerror(errno);
  }
  const int probe = open(path.c_str(), O_RDONLY);
  if (probe < 0) return std::string("the temporary directory's mount allows no devices");
  close(probe);
  return "";
}

// Each way the special file can come to stand under each name, with /proc
// and without it.
void UseEveryWayOnEveryName(Kind kind) {
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    for (const When when : {When::kFromTheStart, When::kRenamedAfterTheListing}) {
      for (const bool proc : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << name
                     << (when == When::kFromTheStart ? " from the start"
                                                     : " renamed after the listing")
                     << (proc ? "" : ", without /proc"));
        FaultyGameDir f;
        if (!proc) f.calls.NoProc();
        f.dir.Put("JUXO.KEY", "10\r\n");
        f.dir.Put("JUXO1.CFG", "; node 1\r\n");
        const std::string special = f.dir.File("daemon.in");
        ASSERT_EQ(MakeSpecial(kind, special), "");
        std::optional<BlockedFifoWriter> writer;
        if (kind == Kind::kFifo) {
          writer.emplace(special);
          ASSERT_TRUE(writer->Blocked());
        }
        const std::string target = f.dir.File(name);
        if (when == When::kFromTheStart) {
          ASSERT_EQ(std::rename(special.c_str(), target.c_str()), 0);
        } else {
          // The listing shows a regular file under the name; the special
          // file takes it the moment the listing is over.
          bool renamed = false;
          f.calls.After(Op::kEachEntry, "",
                        [&] { renamed = std::rename(special.c_str(), target.c_str()) == 0; });
          std::vector<std::string> names;
          ASSERT_TRUE(ListNames(f.posix, names));
          ASSERT_TRUE(renamed);
        }
        UseEveryWay(f.posix, name);
        ExpectOnlyPathOpens(f.calls, name);
        if (writer) {
          EXPECT_FALSE(writer->Woken()) << "a reader opened the FIFO";
        }
        struct stat status {};
        ASSERT_EQ(lstat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & S_IFMT, kind == Kind::kFifo ? S_IFIFO : S_IFCHR);
      }
    }
  }
}

TEST(RegularOnly, AFifoWithAWaitingWriterIsNeverOpened) {
  UseEveryWayOnEveryName(Kind::kFifo);
}

TEST(RegularOnly, ADeviceNodeIsNeverOpened) {
  TempDir dir;
  if (std::string why = MakeSpecial(Kind::kDevice, dir.File("probe")); !why.empty()) {
    GTEST_SKIP() << "no device node can be made and opened here: " << why;
  }
  UseEveryWayOnEveryName(Kind::kDevice);
}

// The test's own check: a reader's open, even one that never blocks and is
// closed at once, is what the writer is woken by.
TEST(RegularOnly, TheBlockedWriterTellsAReadersOpen) {
  TempDir dir;
  const std::string fifo = dir.File("daemon.in");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  BlockedFifoWriter writer(fifo);
  ASSERT_TRUE(writer.Blocked());
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  close(reader);
  EXPECT_TRUE(writer.Woken());
  BlockedFifoWriter left_alone(fifo);
  ASSERT_TRUE(left_alone.Blocked());
  EXPECT_FALSE(left_alone.Woken());
}

}  // namespace
}  // namespace juxo::test
