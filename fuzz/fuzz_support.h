// What the fuzz targets share beside the test support library (whose
// scripted console, fake clock and game directory in memory the targets that
// load and save run on): the check that turns a broken rule into a crash that
// the fuzzer keeps, and a model of how text files are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace juxo::test {

// Aborts with the rule's text when `holds` is false; the fuzzer then saves
// the input that broke it.
void Check(bool holds, const char* rule);

// The input as the bytes of a file.
std::string_view Bytes(const std::uint8_t* data, std::size_t size);

// A text file's lines as the loaders take them: carriage returns dropped, a
// Ctrl-Z ends the file, lines split at line feeds (a final line feed starts
// no further line), and trailing blanks, carriage returns and line feeds
// removed from each line.
std::vector<std::string> TrimmedLines(std::string_view bytes);

}  // namespace juxo::test
