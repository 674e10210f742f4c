#include "platform/posix/program_path.h"

#include <vector>

#include "util/text.h"

namespace juxo {
namespace {

// A path in its lexically normal form, POSIX style: one "/" between names,
// no "." names, a ".." cancelled by the name before it and dropped right
// after the root, "." for a relative path that comes to nothing. A path
// whose last name went away ("a/b/..", "a/.") ends in "/", as does one that
// ended so; one that ends in ".." does not.
struct NormalPath {
  bool empty = false;
  bool rooted = false;
  std::vector<std::string_view> names;
  bool trailing_slash = false;

  explicit NormalPath(std::string_view path)
      : empty(path.empty()),
        rooted(!path.empty() && path.front() == '/'),
        trailing_slash(!path.empty() && path.back() == '/') {
    while (!path.empty()) {
      const std::size_t end = path.find('/');
      const std::string_view name = path.substr(0, end);
      path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
      if (name.empty()) continue;
      const bool last = path.find_first_not_of('/') == std::string_view::npos;
      if (name == ".") {
        if (last) trailing_slash = true;
      } else if (name == "..") {
        if (!names.empty() && names.back() != "..") {
          names.pop_back();
          if (last) trailing_slash = true;
        } else if (!rooted) {
          names.push_back(name);
        }
      } else {
        names.push_back(name);
      }
    }
    if (names.empty() || names.back() == "..") trailing_slash = false;
  }

  // The names [0, count) after the root.
  std::string Text(std::size_t count) const {
    std::string text = rooted ? "/" : "";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) text += '/';
      text += names[i];
    }
    return text;
  }

  std::string Text() const {
    if (names.empty()) return rooted ? "/" : empty ? "" : ".";
    return Text(names.size()) + (trailing_slash ? "/" : "");
  }

  // The path without its last name; a path that ends in "/" has an empty
  // last name, so that only the "/" goes.
  std::string Parent() const {
    if (names.empty()) return rooted ? "/" : "";
    return Text(trailing_slash ? names.size() : names.size() - 1);
  }
};

// `name` below `directory`, unless it is a full path itself.
std::string Joined(std::string_view directory, std::string_view name) {
  std::string joined;
  if (!name.empty() && name.front() == '/') {
    joined = name;
  } else {
    joined = directory;
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
  }
  return NormalPath(joined).Text();
}

}  // namespace

std::string DirectoryOf(std::string_view path) {
  std::string directory = NormalPath(path).Parent();
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  TrimTrailing(directory);
  return directory;
}

std::string SearchProgramPath(std::string_view argv0, std::string_view cwd,
                              std::string_view path_variable,
                              const std::function<bool(const std::string&)>& is_program) {
  if (argv0.empty()) return {};
  if (argv0.find('/') != std::string_view::npos)
    return argv0.front() == '/' ? Joined("/", argv0) : Joined(cwd, argv0);
  // A bare name was found through PATH, where an empty entry means the current directory.
  while (true) {
    std::size_t end = path_variable.find(':');
    std::string_view entry = path_variable.substr(0, end);
    std::string candidate = entry.empty()          ? Joined(cwd, argv0)
                            : entry.front() == '/' ? Joined(entry, argv0)
                                                   : Joined(Joined(cwd, entry), argv0);
    if (is_program(candidate)) return candidate;
    if (end == std::string_view::npos) return {};
    path_variable.remove_prefix(end + 1);
  }
}

}  // namespace juxo
