/*
 * Records signals and lets ordinary code wait for them. The handlers only store into the
 * sig_atomic_t flags, which stay set until the terminal clears them. Wait blocks the handled
 * signals before it asks `pending`, and ppoll puts the old mask back in the same step as it
 * sleeps, so none is lost between check and sleep.
 */
#include "platform/posix/signals.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace juxo::signals {

volatile std::sig_atomic_t g_terminating = 0;  // the number of a terminating signal
volatile std::sig_atomic_t g_stop = 0;         // Ctrl-Z
volatile std::sig_atomic_t g_continued = 0;    // continued after a stop

void OnTerminate(int signal_number) {
  g_terminating = signal_number;
}
void OnStop(int) {
  g_stop = 1;
}
void OnContinue(int) {
  g_continued = 1;
}

std::int64_t Milliseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

bool AnySignal() {
  return g_terminating != 0 || g_stop != 0 || g_continued != 0;
}
bool TerminatingSignal() {
  return g_terminating != 0;
}

Wake Wait(int fd, short events, std::int64_t timeout, bool (*pending)()) {
  sigset_t handled;
  sigset_t before;
  sigemptyset(&handled);
  for (int s : kHandled) sigaddset(&handled, s);
  pthread_sigmask(SIG_BLOCK, &handled, &before);
  if (pending()) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return Wake::kSignal;
  }
  struct pollfd watch = {fd, events, 0};
  // 1500 ms becomes 1 s and 500,000,000 ns.
  struct timespec limit = {static_cast<time_t>(timeout / 1000),
                           static_cast<long>(timeout % 1000) * 1'000'000};
  const int ready =
      ppoll(fd >= 0 ? &watch : nullptr, fd >= 0 ? 1 : 0, timeout < 0 ? nullptr : &limit, &before);
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // Even a signal that `pending` does not count gives kSignal here, so callers look at the flags
  // again.
  if (ready < 0) return error == EINTR ? Wake::kSignal : Wake::kHangUp;
  if (ready == 0) return Wake::kTimeout;
  // Tested before any hang-up, so that input still queued is read first.
  if ((watch.revents & events) != 0) return Wake::kReady;
  return Wake::kHangUp;
}

void RaiseAgain(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  // If blocked, the signal would only stay pending after raise.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace juxo::signals
