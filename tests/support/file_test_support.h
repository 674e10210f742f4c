// Small helpers shared by the file tests.
#pragma once

#include <time.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/system_calls.h"
#include "support/temp_dir.h"
#include "util/clock.h"

namespace juxo::test {

// The real clock, for tests that wait on another process.
class RealClock : public Clock {
 public:
  std::int64_t Seconds() override { return static_cast<std::int64_t>(time(nullptr)); }
  std::int64_t Milliseconds() const override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
  }
  void Nap(int milliseconds) override {
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000L};
    nanosleep(&pause, nullptr);
  }
};

// Runs `body` in a child process and gives back the text it returned ("" for
// success), or how the child died.
std::string InChild(const std::function<std::string()>& body);

// Makes the calling process an ordinary user (nobody) when it is root, so
// that permission bits refuse. Empty on success, else why not.
std::string DropPrivileges();

}  // namespace juxo::test
