// The real program meets a node file that is no file: a link that another
// user planted, pointing at a FIFO on which a daemon waits for a reader, and
// a link to a file of the kernel's. --list, --check and the menus report the
// node as unreadable and never open what the links point to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace juxo::test {
namespace {

TEST(FifoAndKernelFilesEndToEnd, AFifoBehindAPlantedLinkIsNeverOpened) {
  TempDir dir;
  TempDir elsewhere;
  for (const char* name : {"JUXO.KEY", "JUXO1.CFG"}) {
    std::filesystem::copy_file(std::string(JUXO_SOURCE_DIR) + "/examples/demo/" + name,
                               dir.File(name));
  }
  const std::string fifo = elsewhere.File("daemon.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  std::filesystem::create_symlink(fifo, dir.File("JUXO2.CFG"));
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(dir.File("JUXO2.CFG").c_str(), 65534, 65534), 0);
  }
  std::filesystem::create_symlink("/proc/self/status", dir.File("JUXO3.CFG"));
  const pid_t writer = fork();
  if (writer == 0) {
    int descriptor = open(fifo.c_str(), O_WRONLY);  // waits for a reader
    _exit(descriptor >= 0 ? 0 : 1);
  }
  // However the test ends, the writer is let go and reaped.
  struct Release {
    std::string fifo;
    pid_t writer;
    ~Release() {
      const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      int status = 0;
      waitpid(writer, &status, 0);
      if (reader >= 0) close(reader);
    }
  } release{fifo, writer};
  const std::vector<std::string> environment = {"TERM=xterm", "LANG=C.UTF-8"};

  const PipedRun list = RunPiped(dir.Path(), "", {"--list"}, environment);
  EXPECT_TRUE(list.status.Exited(0));
  EXPECT_NE(list.out.find("\nNode 2  JUXO2.CFG  (unreadable)\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\nNode 3  JUXO3.CFG  (unreadable)\n"), std::string::npos) << list.out;
  const PipedRun check = RunPiped(dir.Path(), "", {"--check"}, environment);
  EXPECT_TRUE(check.status.Exited(1));
  EXPECT_NE(check.out.find("JUXO2.CFG"), std::string::npos) << check.out;
  // The menus: ] onto node 2 and node 3, whose moves save; then quit.
  PtySession menus(dir.Path(), {}, environment);
  ASSERT_TRUE(menus.WaitFor("Enter Selection", 10000));
  menus.Send("s");
  ASSERT_TRUE(menus.WaitFor("Node Setup Menu", 10000));
  const std::size_t before = menus.Size();
  menus.Send("]");
  ASSERT_TRUE(menus.WaitFor("Can't open JUXO2.CFG", 10000, before));
  // Two loads of JUXO2.CFG fail, each with its pause of 5 seconds.
  ASSERT_TRUE(menus.WaitFor("(1) Node Number       : 2", 20000, before))
      << Escaped(menus.Output().substr(before));
  menus.Send("qq");
  EXPECT_TRUE(menus.WaitExit().Exited(0));

  usleep(100'000);
  int status = 0;
  EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the FIFO was opened";
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("JUXO2.CFG")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("JUXO3.CFG")));
}

}  // namespace
}  // namespace juxo::test
