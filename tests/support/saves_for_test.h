// Saves that set a file up, or drive a platform's write, for the tests and
// the benchmark, through the one save the program has (Files::TryUpdate):
// each is an update that gives the test's bytes, so that what a test saves
// meets what a save of the program meets.
#pragma once

#include <string>
#include <vector>

#include "util/clock.h"
#include "util/files.h"
#include "util/shared_files.h"

namespace juxo::test {

// One attempt at making `bytes` the whole content of `name`, whatever it
// holds: a file that stands is replaced, a missing one created (as a copy
// of `model` where one is named). What TryUpdate gives.
SaveStatus SaveForTest(Files& files, const std::string& name, const std::string& bytes,
                       const std::string& model = {});

// One attempt at creating `name` with `bytes` (as a copy of `model` where
// one is named), never replacing a file: where one stands under the name in
// any spelling, nothing is written and the result is kExists, unless the
// update met something else first (held, refused).
SaveStatus CreateForTest(Files& files, const std::string& name, const std::string& bytes,
                         const std::string& model = {});

// `lines` as the whole file, each with CR LF, under OpenShared's wait with
// the limit of 20 seconds: UpdateTextFile with a change that gives them.
SaveStatus SaveLinesForTest(Files& files, Clock& clock, const std::string& name,
                            const std::vector<std::string>& lines,
                            Making making = Making::kChangeWhatStands,
                            const std::string& model = {});

}  // namespace juxo::test
