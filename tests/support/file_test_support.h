// Small helpers shared by the file tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/system_calls.h"
#include "support/temp_dir.h"

namespace juxo::test {

// Runs `body` in a child process and gives back the text it returned ("" for
// success), or how the child died.
std::string InChild(const std::function<std::string()>& body);

// In a child with a mount namespace of its own (root's, else in a user
// namespace of its own), mounts `dir`'s lower/ and upper/ (with work/) as
// overlayfs at merged/ and runs `body`, as InChild does; "SKIP: ..." where
// that cannot be done. The four directories are the caller's to make.
std::string InOverlay(const TempDir& dir, const std::function<std::string()>& body);

// Makes the calling process an ordinary user (nobody) when it is root, so
// that permission bits refuse. Empty on success, else why not.
std::string DropPrivileges();

}  // namespace juxo::test
