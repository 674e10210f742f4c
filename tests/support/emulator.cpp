#include "support/emulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "support/emulator_words.h"  // generated: JUXO_EMULATOR_WORDS

namespace juxo::test {
namespace {

// The ELF identification and machine of a file (its first 20 bytes), or
// empty when it is no ELF file.
std::string ElfMachine(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return {};
  std::array<char, 20> header{};
  const ssize_t got = read(descriptor, header.data(), header.size());
  close(descriptor);
  constexpr char kMagic[] = {'\x7f', 'E', 'L', 'F'};
  if (got != static_cast<ssize_t>(header.size()) ||
      std::memcmp(header.data(), kMagic, sizeof kMagic) != 0)
    return {};
  // The class and byte order (bytes 4 and 5) and e_machine (bytes 18 and 19).
  return std::string{header[4], header[5], header[18], header[19]};
}

std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

const std::vector<std::string>& Emulator() {
  static const std::vector<std::string> words{JUXO_EMULATOR_WORDS};
  return words;
}

bool IsTargetProgram(const std::string& program) {
  // Under qemu-user, /proc/self/exe is the emulated program: a test of the
  // target's.
  static const std::string own = ElfMachine("/proc/self/exe");
  return !own.empty() && ElfMachine(program) == own;
}

std::vector<std::string> CommandFor(const std::string& program, std::vector<std::string> args) {
  std::vector<std::string> words;
  if (!Emulator().empty() && IsTargetProgram(program)) words = Emulator();
  words.push_back(program);
  for (std::string& arg : args) words.push_back(std::move(arg));
  return words;
}

std::string EmulatorForShell() {
  std::string line;
  for (const std::string& word : Emulator()) line += Quoted(word) + " ";
  return line;
}

}  // namespace juxo::test
