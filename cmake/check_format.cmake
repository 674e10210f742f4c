# The formatting check: every C and C++ file of the tree against the
# repository's .clang-format. Fails on any drift, naming the files; says so
# in one line and skips where clang-format is missing. With -DFIX=ON it
# formats them instead (make format).
# Run as: cmake -DSOURCE=<tree> [-DFIX=ON] -P cmake/check_format.cmake
find_program(JUXO_CLANG_FORMAT NAMES clang-format-14 clang-format)
if(NOT JUXO_CLANG_FORMAT)
  message("Formatting check skipped: it needs clang-format")
  return()
endif()
set(files)
foreach(folder util console node app platform tests fuzz bench)
  file(GLOB_RECURSE found ${SOURCE}/${folder}/*.cpp ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.c)
  list(APPEND files ${found})
endforeach()
list(FILTER files EXCLUDE REGEX "/fuzz/corpus/")
if(FIX)
  execute_process(COMMAND ${JUXO_CLANG_FORMAT} --style=file -i ${files} WORKING_DIRECTORY ${SOURCE})
  return()
endif()
execute_process(COMMAND ${JUXO_CLANG_FORMAT} --style=file --dry-run -Werror ${files}
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE result OUTPUT_QUIET
                ERROR_VARIABLE said)
if(NOT result EQUAL 0)
  # Each drift is reported as "<file>:<line>:<column>: error: ...".
  string(REGEX MATCHALL "[^\n]*\\.(cpp|h|c):[0-9]+:[0-9]+: error" places "${said}")
  set(drifted)
  foreach(place ${places})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error$" "" file "${place}")
    file(RELATIVE_PATH shown ${SOURCE} ${file})
    list(APPEND drifted ${shown})
  endforeach()
  list(REMOVE_DUPLICATES drifted)
  list(JOIN drifted "\n  " shown)
  message(FATAL_ERROR "Formatting differs from .clang-format in:\n  ${shown}\nRun: make format")
endif()
list(LENGTH files count)
message("Formatting: ${count} files as .clang-format says")
