/*
 * Runs test bodies in forked children, so that mounts, dropped privileges or a sudden death stay
 * out of the test process. The body's text comes back through a pipe, and InOverlay() builds on
 * InChild() by preparing namespaces and the mount before the body.
 */
#include "support/file_test_support.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace juxo::test {

std::string InChild(const std::function<std::string()>& body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "pipe failed";
  pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(pipe_ends[0]);
    std::string message;
    try {
      message = body();
    } catch (...) {
      message = "exception in the child";
    }
    ssize_t ignored = write(pipe_ends[1], message.data(), message.size());
    (void)ignored;
    _exit(0);
  }
  // While the parent kept this end open, its read loop would never end. The pipe is emptied before
  // waitpid(), since a child with more text than the pipe holds would otherwise block for ever.
  close(pipe_ends[1]);
  std::string message;
  char buffer[256];
  ssize_t count;
  while ((count = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
    message.append(buffer, static_cast<std::size_t>(count));
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status))
    return message + " (child died of signal " + std::to_string(WTERMSIG(status)) + ")";
  return message;
}

namespace {

bool PutText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The stream buffers, so a refusal by the kernel shows only once it is flushed.
  return static_cast<bool>(out.flush());
}

}  // namespace

std::string InOverlay(const TempDir& dir, const std::function<std::string()>& body) {
  // Taken before unshare(): in a new user namespace without a map these calls no longer give the
  // outer ids.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  return InChild([&]() -> std::string {
    if (geteuid() == 0) {
      if (unshare(CLONE_NEWNS) != 0) return std::string("SKIP: unshare: ") + std::strerror(errno);
    } else if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("SKIP: no user and mount namespace: ") + std::strerror(errno);
    } else {
      // Without privileges the kernel takes a gid_map only after setgroups is denied.
      PutText("/proc/self/setgroups", "deny");
      // For user 1000 the line is "0 1000 1": id 0 inside stands for 1000 outside, for one id.
      if (!PutText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !PutText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "SKIP: cannot map the user";
      }
    }
    // Keeps the overlay mount from spreading to the namespace the child came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("SKIP: private mounts: ") + std::strerror(errno);
    }
    const std::string options = "lowerdir=" + dir.File("lower") + ",upperdir=" + dir.File("upper") +
                                ",workdir=" + dir.File("work");
    if (mount("overlay", dir.File("merged").c_str(), "overlay", 0, options.c_str()) != 0) {
      return std::string("SKIP: cannot mount overlayfs: ") + std::strerror(errno);
    }
    return body();
  });
}

std::string DropPrivileges() {
  if (geteuid() != 0) return "";
  const gid_t nobody_group = 65534;
  const uid_t nobody = 65534;
  // The user goes last, since giving up root first would take away the right to change the groups.
  // Real, effective and saved ids all change, so there is no way back: call it in a child.
  if (setgroups(0, nullptr) != 0 || setresgid(nobody_group, nobody_group, nobody_group) != 0 ||
      setresuid(nobody, nobody, nobody) != 0) {
    return std::string("cannot drop privileges: ") + std::strerror(errno);
  }
  return "";
}

}  // namespace juxo::test
