#include "support/other_node.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace juxo::test {
namespace {

void Send(int pipe_end, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(pipe_end, bytes.data() + done, bytes.size() - done);
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

// The file as it stands under its name now ("R" and its bytes, "X" when it
// is gone): after a save by renaming, that is another file than the one the
// child holds open. `descriptor` is left open, since closing any descriptor of
// the file drops the process's locks on it.
std::string BytesByName(const std::string& path, int& descriptor) {
  descriptor = open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return "X";
  std::string bytes = "R";
  char buffer[4096];
  ssize_t count;
  while ((count = read(descriptor, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

[[noreturn]] void HoldInChild(const std::string& path, const LockKind* lock, int hold_ms,
                              int report) {
  int descriptor = open(path.c_str(), O_RDWR);
  struct flock range {};
  if (lock != nullptr) {
    range.l_type = lock->type;
    range.l_whence = SEEK_SET;
    range.l_start = lock->start;
    range.l_len = lock->length;
  }
  const bool held =
      descriptor >= 0 && (lock == nullptr || fcntl(descriptor, lock->command, &range) == 0);
  Send(report, held ? "L" : "F");
  if (hold_ms < 0) {
    for (;;) pause();
  }
  timespec hold{hold_ms / 1000, static_cast<long>(hold_ms % 1000) * 1'000'000L};
  while (nanosleep(&hold, &hold) != 0) {
  }
  // What the file holds is read and reported while the lock still stands, so
  // the test can tell that nobody wrote it meanwhile, and that the report was
  // there before anybody could go on.
  int reader = -1;
  Send(report, BytesByName(path, reader));
  close(reader);
  close(descriptor);
  _exit(0);
}

}  // namespace

OtherNode::OtherNode(const std::string& path, const LockKind* lock, int hold_ms) {
  int ends[2];
  if (pipe(ends) != 0) return;
  child_ = fork();
  if (child_ == 0) {
    close(ends[0]);
    HoldInChild(path, lock, hold_ms, ends[1]);
  }
  close(ends[1]);
  report_ = ends[0];
  char answer = 'F';
  if (child_ < 0 || read(report_, &answer, 1) != 1) answer = 'F';
  holding_ = answer == 'L';
}

OtherNode::~OtherNode() {
  if (report_ >= 0) close(report_);
  if (child_ <= 0) return;
  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
}

bool OtherNode::ReadReport(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ended_ && report_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{report_, POLLIN, 0};
    if (poll(&ready, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0) <= 0) break;
    char buffer[4096];
    ssize_t count = read(report_, buffer, sizeof buffer);
    if (count <= 0) {
      ended_ = true;
      break;
    }
    bytes_.append(buffer, static_cast<std::size_t>(count));
  }
  return ended_;
}

bool OtherNode::Released() {
  ReadReport(0);
  return !bytes_.empty();
}

std::optional<std::string> OtherNode::BytesAtRelease(int timeout_ms) {
  if (!ReadReport(timeout_ms) || bytes_.empty() || bytes_[0] != 'R') return std::nullopt;
  return bytes_.substr(1);
}

}  // namespace juxo::test
