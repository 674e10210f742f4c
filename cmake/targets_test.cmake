# The Makefile's targets, `make help` and doc/design.md agree: every target
# that the Makefile declares has its line in `make help`, and the design's
# target table names it as `make <target>`.
# Run by CTest as: cmake -DSOURCE=<tree> -DMAKE=<make> -P cmake/targets_test.cmake

include(${SOURCE}/packaging/failures.cmake)

# The targets of the .PHONY line, with its continuation lines.
file(READ ${SOURCE}/Makefile makefile)
string(REPLACE "\\\n" " " makefile "${makefile}")
if(NOT makefile MATCHES "\n\\.PHONY:([^\n]*)")
  message(FATAL_ERROR "the Makefile declares no .PHONY targets")
endif()
string(REGEX MATCHALL "[^ \t]+" targets "${CMAKE_MATCH_1}")

execute_process(COMMAND ${MAKE} -s -C ${SOURCE} help RESULT_VARIABLE failed OUTPUT_VARIABLE help
                ERROR_VARIABLE error)
fail_unless("make help failed (${failed}): ${error}" NOT failed)
file(READ ${SOURCE}/doc/design.md design)

foreach(target IN LISTS targets)
  fail_unless("make help has no line for ${target}:\n${help}"
              help MATCHES "(^|\n)make ${target} +[^ \n]")
  string(FIND "${design}" "`make ${target}`" named)
  fail_unless("doc/design.md does not name `make ${target}`" NOT named EQUAL -1)
endforeach()
# And make help names no target that the Makefile does not declare.
string(REGEX MATCHALL "(^|\n)make [^ \n]+" listed "${help}")
foreach(line IN LISTS listed)
  string(REGEX REPLACE "^\n?make " "" target "${line}")
  list(FIND targets ${target} known)
  fail_unless("make help lists ${target}, which the Makefile does not declare" NOT known EQUAL -1)
endforeach()

if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "The targets:\n  ${shown}")
endif()
list(LENGTH targets count)
message(STATUS "${count} targets, each in make help and doc/design.md")
