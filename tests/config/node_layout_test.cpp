/*
 * Checks the lookup from a keyword to its setting: letter case doesn't matter, everything else
 * must match, and a word that matches nothing gives a null pointer.
 */
#include "config/node_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace juxo::test {
namespace {

// Shifts the 26 letters that start at from to the range that starts at to and leaves other
// characters alone: 'A' and 'a' turn BBSDir into bbsdir.
std::string Folded(std::string text, char from, char to) {
  for (char& c : text) {
    if (c >= from && c <= static_cast<char>(from + 25)) c = static_cast<char>(c - from + to);
  }
  return text;
}

// The keywords that the game reads, each on its line; the screens' tests
// hold what they store under them.
TEST(FindNodeSetting, FindsEachKeywordInAnyCase) {
  const struct {
    const char* keyword;
    NodeLine line;
  } cases[] = {
      {"SystemName", kSystemName},
      {"BBSDir", kBBSDir},
      {"DoorDir", kDoorDir},
      {"Personality", kPersonality},
      {"InactivityTimeout", kInactivityTimeout},
      {"LockedBPS", kLockedBPS},
      {"PortAddress", kPortAddress},
      {"PortIRQ", kPortIRQ},
      {"NoFossil", kNoFossil},
  };
  for (const auto& c : cases) {
    const std::string keyword = c.keyword;
    for (const std::string& spelling :
         {keyword, Folded(keyword, 'A', 'a'), Folded(keyword, 'a', 'A')}) {
      const NodeSetting* found = FindNodeSetting(spelling);
      // Asserted, since the next lines read through the pointer.
      ASSERT_NE(found, nullptr) << spelling;
      EXPECT_EQ(found->line, c.line) << spelling;
      EXPECT_EQ(found->keyword, keyword) << spelling;
    }
  }
}

TEST(FindNodeSetting, FindsNoOtherWord) {
  // Nothing is trimmed or cut off first: a blank or tab beside a keyword, or a value after it,
  // finds no setting.
  for (const char* other : {"", "header", "Locked", "LockedBPS ", " LockedBPS", ";NoFossil",
                            "Reserved10", "SystemName The Lair", "LockedBPS\t"}) {
    EXPECT_EQ(FindNodeSetting(other), nullptr) << other;
  }
}

}  // namespace
}  // namespace juxo::test
