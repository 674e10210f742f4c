// The Windows program directory's path rule: the directory part of the
// module's file name, from UTF-16 to UTF-8.
#include "platform/windows/program_path.h"

#include <gtest/gtest.h>

#include <string>

namespace juxo::test {
namespace {

TEST(WindowsProgramPath, TheDirectoryPartInUtf8) {
  struct Case {
    const wchar_t* path;
    const char* directory;
  } cases[] = {
      {L"C:\\BBS\\TW\\JUXOCFG.EXE", "C:\\BBS\\TW"},
      {L"C:/BBS/TW/juxocfg.exe", "C:/BBS/TW"},  // either separator
      {L"C:\\BBS/TW\\juxocfg.exe", "C:\\BBS/TW"},
      {L"\\\\?\\C:\\Long\\juxocfg.exe", "\\\\?\\C:\\Long"},
      {L"\\\\server\\share\\juxocfg.exe", "\\\\server\\share"},
      {L"C:\\juxocfg.exe", "C:"},  // the root: the drive alone
      {L"juxocfg.exe", ""},        // no separator
      {L"", ""},
      {L"C:\\Tarnw\u00E4\\juxocfg.exe", "C:\\Tarnw\xC3\xA4"},
      {L"C:\\\u20AC\\juxocfg.exe", "C:\\\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOfModulePath(c.path), c.directory);
  }
}

TEST(WindowsProgramPath, ASurrogatePairIsOneCharacter) {
  const std::wstring pair = {L'C', L':', L'\\', wchar_t{0xD83D}, wchar_t{0xDE00}, L'\\', L'x'};
  EXPECT_EQ(DirectoryOfModulePath(pair), "C:\\\xF0\x9F\x98\x80");
  // A lone surrogate, high or low, is written as its own code.
  const std::wstring lone_high = {L'C', L':', L'\\', wchar_t{0xD83D}, L'-', L'\\', L'x'};
  EXPECT_EQ(DirectoryOfModulePath(lone_high), "C:\\\xED\xA0\xBD-");
  const std::wstring high_at_end = {L'C', L':', L'\\', wchar_t{0xD83D}, L'\\', L'x'};
  EXPECT_EQ(DirectoryOfModulePath(high_at_end), "C:\\\xED\xA0\xBD");
  const std::wstring lone_low = {L'C', L':', L'\\', wchar_t{0xDE00}, L'\\', L'x'};
  EXPECT_EQ(DirectoryOfModulePath(lone_low), "C:\\\xED\xB8\x80");
}

}  // namespace
}  // namespace juxo::test
