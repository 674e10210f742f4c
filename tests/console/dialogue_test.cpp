/*
 * Runs two dialogue helpers on a scripted console, which supplies the keys and records the output
 * and pauses. One reads a typed entry and tells an untouched field from one that was blanked; the
 * other reports a failed save.
 */
#include "console/dialogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/scripted_console.h"

namespace juxo::test {
namespace {

TEST(ReadEntry, GivesNothingOnlyForAnUntouchedField) {
  struct Case {
    const char* keys;
    std::optional<std::string> entry;
  } cases[] = {
      {"\r", std::nullopt},  // EditLine gives the line feed alone
      {"   \r", ""},         // blanks alone are an entry: the empty text
      {" -5  \r", " -5"},    // the start stays as typed
      {"a b \r", "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
    ScriptedConsole console;
    console.Type(c.keys);
    EXPECT_EQ(ReadEntry(console, 10), c.entry);
    // Enter must be consumed too, or it would answer the next prompt.
    EXPECT_EQ(console.KeysLeft(), 0u);
  }
}

TEST(ShowSaveFailure, NamesTheFailureAndPausesAndShowsNothingForASave) {
  struct Case {
    SaveStatus status;
    // Decides whether the file name goes out as data or as the program's own text; the words shown
    // are the same.
    FileNameText text;
    const char* shown;
    const char* data;  // what of it went out as data
  } cases[] = {
      {SaveStatus::kSaved, FileNameText::kData, "", ""},
      {SaveStatus::kCantOpen, FileNameText::kData, "Can't open JUXO7.CFG", "JUXO7.CFG"},
      {SaveStatus::kExists, FileNameText::kData, "Can't open JUXO7.CFG", "JUXO7.CFG"},
      {SaveStatus::kCantWrite, FileNameText::kData, "Can't write JUXO7.CFG", "JUXO7.CFG"},
      {SaveStatus::kCantSync, FileNameText::kOwn, "Can't write JUXO7.CFG", ""},
      {SaveStatus::kExists, FileNameText::kOwn, "Can't open JUXO7.CFG", ""},
  };
  // An existing file reads as a failure to open and a failed sync as a failure to write, so five
  // failing rows share two messages.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ScriptedConsole console;
    ShowSaveFailure(console, c.status, "JUXO7.CFG", c.text, 1234);
    EXPECT_EQ(console.Transcript(), c.shown);
    EXPECT_EQ(console.DataTranscript(), c.data);
    // The pause length is the caller's 1234, passed on once; a successful save must not pause at
    // all.
    EXPECT_EQ(console.Pauses(),
              c.status == SaveStatus::kSaved ? std::vector<int>{} : std::vector<int>{1234});
  }
}

}  // namespace
}  // namespace juxo::test
