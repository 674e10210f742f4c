// A --list or --check run whole, its standard output gathered into the
// result, for tests that compare the output at once: the product streams
// it to a sink. Header-only, so that only the tests that take it need the
// application's library.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "app/overview.h"
#include "util/cp437.h"
#include "util/files.h"

namespace juxo::test {

namespace command_output_detail {
template <typename Command>
CommandResult Gathered(Command command) {
  std::string out;
  CommandResult result = command([&](std::string_view piece) {
    out += piece;
    return true;
  });
  result.out = std::move(out);
  return result;
}
}  // namespace command_output_detail

// ListCommand with its output in `out` of the result.
inline CommandResult ListOutput(Files& files, Charset charset) {
  return command_output_detail::Gathered(
      [&](const OutputSink& out) { return ListCommand(files, charset, out); });
}

// CheckCommand with its output in `out` of the result.
inline CommandResult CheckOutput(Files& files, Charset charset) {
  return command_output_detail::Gathered(
      [&](const OutputSink& out) { return CheckCommand(files, charset, out); });
}

}  // namespace juxo::test
