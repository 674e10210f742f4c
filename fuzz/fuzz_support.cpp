/*
 * Gives the fuzz targets a check that stops the run, a view of the raw input and a line splitter
 * whose result they compare with what a loader stored.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace juxo::test {

void Check(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", rule);
  std::abort();
}

std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? std::string_view()
                   : std::string_view(reinterpret_cast<const char*>(data), size);
}

std::vector<std::string> TrimmedLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun that no line feed has ended yet
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    line.push_back(c);
    open = true;
  }
  // "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a"; a last piece of nothing but
  // carriage returns adds no line, since they are skipped before open is set.
  if (open) lines.push_back(line);
  for (std::string& l : lines) {
    while (!l.empty() && (l.back() == ' ' || l.back() == '\r' || l.back() == '\n')) l.pop_back();
  }
  return lines;
}

}  // namespace juxo::test
