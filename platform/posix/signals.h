// Signals on POSIX: what the handlers have seen (the one piece of global
// state, shared by the terminal, which installs the handlers, and the
// clock), the wait that a signal ends, and the end of the program by a
// signal.
#pragma once

#include <poll.h>

#include <array>
#include <csignal>
#include <cstdint>

namespace juxo::signals {

extern volatile std::sig_atomic_t g_terminating;  // the number of a terminating signal
extern volatile std::sig_atomic_t g_stop;         // Ctrl-Z
extern volatile std::sig_atomic_t g_continued;    // continued after a stop

void OnTerminate(int signal_number);
void OnStop(int);
void OnContinue(int);

// The signals the terminal handles, in the order of its saved actions.
inline constexpr std::array<int, 7> kHandled = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                                SIGTSTP, SIGCONT, SIGPIPE};

// The monotonic clock in milliseconds.
std::int64_t Milliseconds();

bool AnySignal();
bool TerminatingSignal();

enum class Wake { kReady, kTimeout, kSignal, kHangUp };

// Waits for `events` on `fd` (none when fd is -1), at most `timeout` ms
// (-1: no limit), or for a signal that `pending` counts. The signals are let
// in only while waiting, so that one arriving just before the wait still
// ends it.
Wake Wait(int fd, short events, std::int64_t timeout, bool (*pending)() = AnySignal);

// Ends the process by the signal, with its default action, so that the
// parent sees it die of it (exit status 128 + n in a shell).
[[noreturn]] void RaiseAgain(int signal_number);

}  // namespace juxo::signals
