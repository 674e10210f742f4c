// The POSIX files over a fresh real directory, as the suites that hold each
// Files to the same rules take them (support/contract_directory.h).
#pragma once

#include "support/contract_directory.h"

namespace juxo::test {

// "Posix": the POSIX files over the real system calls, through the
// fault-injecting ones, which count the descriptors left open. A hold for
// ever is another process's lock, taken by a child: a write lock on the whole
// file against readers and writers, a read lock at 4 GiB, where DOS emulators
// keep a share mode, against writers. A hold for a number of attempts is the
// lock probes' finding, for any file. A save is cut short by a child that
// dies at its rename.
FilesPlatform PosixPlatform();

}  // namespace juxo::test
