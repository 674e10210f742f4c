// The output that the platforms' consoles share: each kind of text in its
// charset's form, gathered, and written at once at a flush or as soon as a
// chunk's worth is in.
#include "console/gathering_console.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace juxo::test {
namespace {

// Records each write of what was gathered; a key read and a pause flush, as
// the platforms' consoles do.
class Recorder : public GatheringConsole {
 public:
  using GatheringConsole::kOutputChunk;
  explicit Recorder(Charset charset) : GatheringConsole(charset) {}
  explicit Recorder(Charset (*look_up)()) : GatheringConsole(look_up) {}
  int ReadKey() override {
    Flush();
    return 0;
  }
  void Pause(int) override { Flush(); }

  std::vector<std::string> writes;

 private:
  void WriteGathered(std::string_view bytes) override { writes.emplace_back(bytes); }
};

TEST(GatheringConsole, EachTextInItsFormWrittenAtOnceAtAFlush) {
  for (const Charset charset : {Charset::kUtf8, Charset::kCp437, Charset::kEightBit}) {
    Recorder console(charset);
    console.ReadKey();
    EXPECT_TRUE(console.writes.empty()) << "nothing gathered, nothing written";
    console.Write("Node\x01\n");
    console.WriteData("\x01\x9B\xFE");
    console.WriteHostText("/home/s/\xC3\xA4\x01");
    console.PutChar('\b');
    console.PutChar(0x9B);
    EXPECT_TRUE(console.writes.empty()) << "all of it waits for the flush";
    console.Pause(10);
    std::string expected;
    AppendProgramText(expected, "Node\x01\n", charset);
    AppendDataText(expected, "\x01\x9B\xFE", charset);
    AppendHostText(expected, "/home/s/\xC3\xA4\x01", charset);
    AppendDirectChar(expected, '\b', charset);
    AppendDirectChar(expected, 0x9B, charset);
    EXPECT_EQ(console.writes, std::vector<std::string>{expected});
    console.Pause(10);
    EXPECT_EQ(console.writes.size(), 1u) << "what was written is gone";
  }
}

int g_lookups = 0;
Charset CountedUtf8() {
  ++g_lookups;
  return Charset::kUtf8;
}

// Looking the charset up may read the locale's files; text that every
// charset shows alike needs none, and the first text that needs one looks it
// up once for all.
TEST(GatheringConsole, TheCharsetIsLookedUpOnlyForTextThatNeedsIt) {
  struct Case {
    const char* what;
    void (*write)(Recorder&);
    std::string utf8;
  };
  const Case cases[] = {
      {"program text over 127", [](Recorder& c) { c.Write("\xB3"); }, "\u2502"},
      {"a control code in data", [](Recorder& c) { c.WriteData("a\x01"); }, "a\u263A"},
      {"a host path over 127", [](Recorder& c) { c.WriteHostText("/h/\xC3\xA4"); }, "/h/\xC3\xA4"},
      {"a typed character over 127", [](Recorder& c) { c.PutChar(0x84); }, "\u00E4"},
      {"Del in data", [](Recorder& c) { c.PutChar(127); }, "\u2302"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    g_lookups = 0;
    Recorder console(&CountedUtf8);
    console.Write("Main Menu\r\n\b\x1B[0m");
    console.WriteData("Board 1 ~");
    console.WriteHostText("/bbs/door");
    console.PutChar('x');
    console.PutChar('\b');
    EXPECT_EQ(g_lookups, 0);
    test.write(console);
    test.write(console);
    EXPECT_EQ(g_lookups, 1);
    console.Pause(0);
    EXPECT_EQ(console.writes,
              std::vector<std::string>{"Main Menu\r\n\b\x1B[0mBoard 1 ~/bbs/doorx\b" + test.utf8 +
                                       test.utf8});
  }
}

TEST(GatheringConsole, AChunksWorthIsWrittenAsSoonAsItIsIn) {
  Recorder console(Charset::kCp437);
  console.Write(std::string(Recorder::kOutputChunk - 1, 'x'));
  EXPECT_TRUE(console.writes.empty());
  console.PutChar('y');
  ASSERT_EQ(console.writes.size(), 1u);
  EXPECT_EQ(console.writes[0], std::string(Recorder::kOutputChunk - 1, 'x') + "y");
  console.WriteData(std::string(Recorder::kOutputChunk + 10, 'z'));
  ASSERT_EQ(console.writes.size(), 2u) << "a long text is written whole";
  EXPECT_EQ(console.writes[1], std::string(Recorder::kOutputChunk + 10, 'z'));
  console.Write("rest");
  console.ReadKey();
  EXPECT_EQ(console.writes.back(), "rest");
}

// A console that shows host paths its own way, as the Windows console does
// for an output of CP437 bytes.
class HostInCapitals final : public Recorder {
 public:
  HostInCapitals() : Recorder(Charset::kCp437) {}

 private:
  void AppendHost(std::string& out, std::string_view text) const override {
    for (char c : text) out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
};

TEST(GatheringConsole, AConsoleMayShowHostPathsItsOwnWay) {
  HostInCapitals console;
  console.Write("in ");
  console.WriteHostText("/bbs/tw");
  console.ReadKey();
  EXPECT_EQ(console.writes, std::vector<std::string>{"in /BBS/TW"});
}

}  // namespace
}  // namespace juxo::test
