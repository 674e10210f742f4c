#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/posix/system_calls.h"

namespace juxo {

// The files of one device that someone holds a write lock on, as the
// kernel's table of locks (/proc/locks) shows them at one moment: one read
// of that table stands for a lock probe of every file of a listing, so that
// counting 30,000 node files costs no 30,000 probes. A lock taken after the
// snapshot is not in it; the count it serves is a moment's view either way,
// and a file the snapshot shows held is still probed on its own.

// The inodes, sorted, of the files on the device `major`:`minor` that
// `table` (the text of /proc/locks) shows a write lock on, of the kind that
// a probe for the game's locks meets: a POSIX record lock or an open file
// description's, covering a byte below `first_free_byte` (the byte from
// which copies of this program take their own lock, which no probe looks
// at). Waiters (the lines marked "->"), read locks, whole-file (flock)
// locks and leases are no holders here. None when a line cannot be read as
// the kernel writes them: a table that cannot be read cannot show that a
// file is free.
std::optional<std::vector<ino_t>> WriteLockedInodes(std::string_view table, unsigned major,
                                                    unsigned minor, std::uint64_t first_free_byte);

// Whether the kernel's table shows every holder of a lock on a file of a
// file system of type `type` (statfs's f_type), under the device number
// that fstat gives its files: the local file systems whose locks the
// kernel itself keeps. Not network file systems (NFS, SMB), whose holders
// on other hosts are the server's; not FUSE, whose file system may keep
// locks of its own; not overlayfs, which locks the file of a lower layer,
// of another device; not btrfs, whose subvolumes give their files a device
// number of their own.
bool TableShowsEveryHolder(std::int64_t type);

// Whether this process runs in the system's first process namespace. The
// table leaves out the locks of every process that the namespace of its
// /proc cannot see, so that elsewhere (a container with a /proc of its own)
// it cannot show that a file is free. False where it cannot be told.
bool InFirstProcessNamespace(SystemCalls& calls);

}  // namespace juxo
