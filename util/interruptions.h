// The two ways out of a wait that are no result: the keyboard gone, and the
// program told to end. The console's key read and pause (console/console.h)
// throw them, and the clock's nap (util/clock.h) throws Interrupted, so that
// everything that waits (OpenShared and the loads and saves built on it,
// util/shared_files.h) passes them on. The program entry turns them into
// its exit.
#pragma once

namespace juxo {

// Thrown by ReadKey when the keyboard is gone (end of input, a hang-up, or
// output that can no longer be written). The program ends with status 1.
struct EndOfInput {};

// Thrown by ReadKey or Pause and by the clock's nap when the program has
// been told to end: on POSIX a terminating signal. `code` is the platform's
// own account of it, which the platform's EndAfterInterruption acts on once
// the terminal is given back.
struct Interrupted {
  int code;
};

}  // namespace juxo
