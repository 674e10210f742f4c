// The Windows console with pipes for its input and output: the bytes of a
// script as keys, the CP437 bytes written as they are, and output gathered
// until a key read or a pause. (A console of its own cannot be made under
// Wine without a terminal; the end-to-end test drives that part.)
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/windows/windows_console.h"

namespace juxo::test {
namespace {

class Pipe {
 public:
  Pipe() { CreatePipe(&read_, &write_, nullptr, 1 << 16); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  HANDLE read_end() const { return read_; }
  HANDLE write_end() const { return write_; }
  void Put(const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(write_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
  }
  // What has come so far, without waiting.
  std::string Take() {
    std::string bytes;
    DWORD available = 0;
    while (PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string chunk(available, '\0');
      DWORD got = 0;
      if (!ReadFile(read_, chunk.data(), available, &got, nullptr)) break;
      bytes.append(chunk, 0, got);
    }
    return bytes;
  }
  void CloseWrite() {
    if (write_ != nullptr) CloseHandle(write_);
    write_ = nullptr;
  }
  void CloseRead() {
    if (read_ != nullptr) CloseHandle(read_);
    read_ = nullptr;
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

std::vector<int> KeysUntilTheEnd(WindowsConsole& console) {
  std::vector<int> keys;
  try {
    for (;;) keys.push_back(console.ReadKey());
  } catch (const EndOfInput&) {
  }
  return keys;
}

TEST(WindowsConsoleTest, PipedBytesAreKeysAsTheyCome) {
  Pipe input;
  Pipe output;
  // CR, LF and Ctrl-Z pass as they are, as a text-mode read would not let
  // them; 0 and a code is an extended key.
  const std::string script(
      "a\r\n\x1a"
      "b\0\x48\x1b\xff",
      9);
  input.Put(script);
  input.CloseWrite();
  WindowsConsole console(input.read_end(), output.write_end());
  const std::vector<int> expected = {'a', 13, 10, 26, 'b', 0, 72, 27, 255};
  EXPECT_EQ(KeysUntilTheEnd(console), expected);
  // The end stays the end.
  EXPECT_THROW(console.ReadKey(), EndOfInput);
}

TEST(WindowsConsoleTest, OutputThatIsNoConsoleGetsTheCp437Bytes) {
  Pipe input;
  Pipe output;
  input.CloseWrite();
  WindowsConsole console(input.read_end(), output.write_end());
  console.Write("Menu \x82\xb0\xdb\n");        // the program's own text, line feed and all
  console.WriteData("a\x01\x1b\x7f\x9b\xe9");  // no control code from data reaches it raw
  console.PutChar('\b');
  console.PutChar(7);
  console.PutChar(0x82);
  // A path, UTF-8 as the system's spelling, in CP437 where it can be.
  console.WriteHostText("C:\\Caf\xc3\xa9\\\xe2\x82\xac\x01\xff");
  console.Restore();
  EXPECT_EQ(output.Take(),
            "Menu \x82\xb0\xdb\n"
            "a???\x9b\xe9"
            "\b?\x82"
            "C:\\Caf\x82\\???");
}

TEST(WindowsConsoleTest, OutputIsGatheredUntilAKeyReadOrAPause) {
  Pipe input;
  Pipe output;
  input.Put("k");
  WindowsConsole console(input.read_end(), output.write_end());
  console.Write("before the key");
  EXPECT_EQ(output.Take(), "");
  EXPECT_EQ(console.ReadKey(), 'k');
  EXPECT_EQ(output.Take(), "before the key");
  console.WriteData("before the pause");
  console.Pause(1);
  EXPECT_EQ(output.Take(), "before the pause");
}

TEST(WindowsConsoleTest, PauseWaitsAndLeavesKeysForTheNextRead) {
  Pipe input;
  Pipe output;
  input.Put("xy");
  input.CloseWrite();
  WindowsConsole console(input.read_end(), output.write_end());
  const auto start = std::chrono::steady_clock::now();
  console.Pause(200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_EQ(KeysUntilTheEnd(console), (std::vector<int>{'x', 'y'}));
}

TEST(WindowsConsoleTest, NapWaitsItsTime) {
  const auto start = std::chrono::steady_clock::now();
  NapOrInterrupt(150);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
}

TEST(WindowsConsoleTest, AnOutputThatIsGoneEndsTheKeys) {
  Pipe input;
  Pipe output;
  input.Put("kk");
  WindowsConsole console(input.read_end(), output.write_end());
  output.CloseRead();
  console.Write("nobody reads this");
  EXPECT_THROW(console.ReadKey(), EndOfInput);
  EXPECT_THROW(console.Pause(1), EndOfInput);
}

}  // namespace
}  // namespace juxo::test
