// How the tests start a program built for the target. A cross build runs its
// tests under CMake's CMAKE_CROSSCOMPILING_EMULATOR (qemu-user, with its CPU
// and root); where the kernel cannot start the target's programs by
// itself (no binfmt_misc), every program of the target that a test starts,
// juxocfg above all, must go through the emulator too. A native build has
// no emulator, and every command is the program itself.
//
//   std::vector<std::string> argv = CommandFor(JUXOCFG_BINARY, {"--list"});
//   std::string line = "exec " + EmulatorForShell() + "\"$0\" --check";
#pragma once

#include <string>
#include <vector>

namespace juxo::test {

// The emulator's words (its path and options), or none.
const std::vector<std::string>& Emulator();

// Whether `program` is a program built for the target (an ELF file for the
// machine these tests are built for), not one of the host's (sh, tmux).
bool IsTargetProgram(const std::string& program);

// The words that start `program` with `args`: the emulator's first when
// `program` is one of the target's and there is an emulator.
std::vector<std::string> CommandFor(const std::string& program, std::vector<std::string> args = {});

// The emulator's words quoted for the shell, each followed by a blank: what
// goes before a target program's path in a shell command ("" without one).
std::string EmulatorForShell();

}  // namespace juxo::test
