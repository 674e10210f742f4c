// The POSIX program directory's path rules, written with plain strings: a
// few cases by hand, and against the lexical rules of std::filesystem on the
// same paths.
#include "platform/posix/program_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace juxo::test {
namespace {

// The result is normalised as well as cut: "/a//b/./c/../juxocfg" first loses the doubled slash,
// the dot and "c/..", leaving "/a/b/juxocfg", whose directory is "/a/b". A bare name gives an
// empty string, not ".", while a program in the root gives "/".
TEST(ProgramDir, DirectoryOfAPath) {
  struct Case {
    const char* path;
    const char* directory;
  } cases[] = {
      {"/usr/local/games/juxocfg", "/usr/local/games"},
      {"/home/bbs/tarnwicke/JUXOCFG.EXE", "/home/bbs/tarnwicke"},  // any name length
      {"/a//b/./c/../juxocfg", "/a/b"},
      {"/juxocfg", "/"},
      {"juxocfg", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
}

// The working directory is "/home/s" throughout, so "./bin/juxocfg" becomes "/home/s/bin/juxocfg"
// and PATH plays no part. With "/usr/bin:/opt/tw:/home/s/bin" two entries hold the program and the
// earlier one wins. An empty result means that nothing was found or that the first word was empty.
TEST(ProgramDir, ProgramPathFromFirstWord) {
  const std::set<std::string> programs{"/opt/tw/juxocfg", "/home/s/bin/juxocfg"};
  // Stands in for the file system. The match is by exact text, so a PATH candidate has to arrive
  // already joined and normalised.
  auto is_program = [&](const std::string& path) { return programs.count(path) > 0; };
  struct Case {
    const char* argv0;
    const char* path_variable;
    const char* found;
  } cases[] = {
      {"/opt/tw/juxocfg", "", "/opt/tw/juxocfg"},
      {"./bin/juxocfg", "/opt/tw", "/home/s/bin/juxocfg"},  // a separator: against the cwd
      {"juxocfg", "/usr/bin:/opt/tw:/home/s/bin", "/opt/tw/juxocfg"},
      {"juxocfg", "/usr/bin::bin", "/home/s/bin/juxocfg"},  // relative PATH entry
      {"juxocfg", "/usr/bin", ""},
      {"", "/opt/tw", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchProgramPath(c.argv0, "/home/s", c.path_variable, is_program), c.found)
        << c.argv0 << " with PATH " << c.path_variable;
  }
}

// Besides ordinary paths, these climb above the root or the start ("/a/b/../../..", "../../a") and
// use names that merely begin with dots ("..a/b", "a/.b/..c/"), which must not be taken for "." or
// "..".
const std::vector<std::string> kPaths = {
    "",          "/",           "//",
    "///x",      "a",           "a/",
    ".",         "./",          "..",
    "../",       "/..",         "/../a",
    "/a/..",     "a/..",        "a/../",
    "a/./",      "a/.",         "a/b/..",
    "a/b/../",   "../a/..",     "../..",
    "../../a",   "/a/b/../..",  "/a/b/../../..",
    "a//b///c",  "/a/./b/.",    "./a/./b/./",
    "x/../../y", "/x/y/z/",     "/usr/bin/juxocfg",
    "bin/../..", "/a/b/c/../d", "a/b/c/../../..",
    "..a/b",     "a/.b/..c/",   "/home/s/./bin//juxocfg",
};

// A trailing slash means the path names the directory itself: "/x/y/z/" gives "/x/y/z", not
// "/x/y". The size check in the loop keeps a lone "/" from being emptied.
std::string ExpectedDirectory(const std::string& path) {
  std::string directory = std::filesystem::path(path).lexically_normal().parent_path().string();
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

TEST(ProgramDirPaths, DirectoryOfFollowsTheLexicalRules) {
  for (const std::string& path : kPaths)
    EXPECT_EQ(DirectoryOf(path), ExpectedDirectory(path)) << path;
}

// An absolute name replaces the directory, as the path operator / does; an empty directory leaves
// the name relative.
std::string ExpectedJoined(const std::string& directory, const std::string& name) {
  return (std::filesystem::path(directory) / std::filesystem::path(name))
      .lexically_normal()
      .string();
}

// Every candidate that the search offers, in order, for a program that is
// nowhere.
std::vector<std::string> Candidates(const std::string& argv0, const std::string& cwd,
                                    const std::string& path_variable) {
  std::vector<std::string> offered;
  // Refusing each candidate keeps the search going to the end of PATH.
  SearchProgramPath(argv0, cwd, path_variable, [&](const std::string& candidate) {
    offered.push_back(candidate);
    return false;
  });
  return offered;
}

TEST(ProgramDirPaths, SearchJoinsAsTheLexicalRulesDo) {
  const std::vector<std::string> cwds = {"/home/s", "/home/s/", "/", "", "/a/../b/."};
  const std::vector<std::string> entries = {"",          "/usr/bin", "bin", "../x", "./",
                                            "/opt//tw/", ".",        "..",  "/.."};
  for (const std::string& cwd : cwds) {
    std::string path_variable;
    std::vector<std::string> expected;
    for (const std::string& entry : entries) {
      // The first entry is empty, so the text is still empty when the second one comes. Comparing
      // addresses adds the colon even then; otherwise the leading empty entry would be lost and
      // the expected list would be one longer than the search's.
      if (!path_variable.empty() || &entry != &entries.front()) path_variable += ':';
      path_variable += entry;
      // An empty entry means the working directory, and a relative one is joined to it first:
      // "../x" under "/home/s" gives "/home/x/juxocfg".
      expected.push_back(entry.empty() ? ExpectedJoined(cwd, "juxocfg")
                         : entry.front() == '/'
                             ? ExpectedJoined(entry, "juxocfg")
                             : ExpectedJoined(ExpectedJoined(cwd, entry), "juxocfg"));
    }
    // Order and repeats count: under "/", the entries "", "./", ".", ".." and "/.." each yield
    // "/juxocfg".
    EXPECT_EQ(Candidates("juxocfg", cwd, path_variable), expected) << cwd;
    for (const std::string argv0 :
         {"./juxocfg", "../bin/./juxocfg", "a//juxocfg", "/x/../juxocfg"}) {
      const std::string joined =
          argv0.front() == '/' ? ExpectedJoined("/", argv0) : ExpectedJoined(cwd, argv0);
      EXPECT_EQ(Candidates(argv0, cwd, "/usr/bin"), std::vector<std::string>{})
          << "a path with a separator is not searched";
      // The joined path comes back although the predicate refuses everything, since it is not
      // consulted for a name with a separator.
      EXPECT_EQ(SearchProgramPath(argv0, cwd, "", [](const std::string&) { return false; }), joined)
          << argv0 << " in " << cwd;
    }
  }
}

}  // namespace
}  // namespace juxo::test
