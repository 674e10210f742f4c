# The ARM stages of `make test`: cross-builds the arm64 and the armhf build
# and runs the whole test suite of each under qemu-user, on the oldest cores
# the packages are for (Cortex-A53, Cortex-A7); the tests start every program
# of the target through the same emulator. Where the cross compiler, the
# multiarch libraries or qemu-user are missing, each stage says so in one line
# and skips. Needs the host's build (the default preset) first: the stages
# compare the cross-built program with it byte for byte.
# Run as: cmake -DSOURCE=<tree> [-DJOBS=<n>] [-DARCHES=arm64] -P cmake/arm_stage.cmake
# It builds and tests with JOBS jobs at once (all the cores without it).

# The tests that cannot run under user-mode emulation, each with the reason;
# skipped on these stages only.
set(JUXO_EMULATION_SKIPS
    "ReportOutputE2E.OutOfMemoryInTheReportsGivesStatusTwo"
    "qemu-user ignores an address-space limit (RLIMIT_AS) that the emulated test sets for its child, since qemu's own memory would be held to it too: the program never runs out of memory"
    "ReportOutputE2E.UnderEveryLimitTheProgramStartsUnderItEndsWithStatusTwoAtWorst"
    "qemu-user ignores the address-space limit (RLIMIT_AS) that the test sets for its child: no limit is low enough for the program to run out of memory"
    "ReportOutputE2E.TheMostNodeFilesFitWhereOneDoes"
    "qemu-user ignores the address-space limit (RLIMIT_AS) that the test sets for its child, so the bound would hold whatever the program kept"
    "ReportOutputE2E.OutOfMemoryInTheMenusGivesTheTerminalBackAndStatusTwo"
    "the address space measured in /proc and limited with `ulimit -v` is qemu-user's, whose translation cache leaves room that the program alone would not have: the load never fails"
    "FifoAndKernelFilesEndToEnd.ATraceShowsEveryConfigurationFileOpenedAsAPathFirst"
    "strace traces qemu-user, which makes the emulated program's opens in forms of its own: the trace does not show the program's calls as it made them")

if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
if(NOT ARCHES)
  set(ARCHES arm64 armhf)
endif()
set(JUXO_NATIVE_BINARY ${SOURCE}/build/juxocfg)

set(exclude "")
set(skipped "")
list(LENGTH JUXO_EMULATION_SKIPS count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR reason_index "${index} + 1")
  list(GET JUXO_EMULATION_SKIPS ${index} test)
  list(GET JUXO_EMULATION_SKIPS ${reason_index} reason)
  string(REPLACE "." "\\." pattern "${test}")
  list(APPEND exclude "^${pattern}$")
  string(APPEND skipped "  ${test}: ${reason}\n")
endforeach()
list(JOIN exclude "|" exclude)

foreach(arch IN LISTS ARCHES)
  if(arch STREQUAL "arm64")
    set(triplet aarch64-linux-gnu)
    set(qemu qemu-aarch64)
  elseif(arch STREQUAL "armhf")
    set(triplet arm-linux-gnueabihf)
    set(qemu qemu-arm)
  else()
    message(FATAL_ERROR "ARM stages: no architecture ${arch}")
  endif()
  # What the stage needs: the cross compiler, the emulator, and the target's
  # libtinfo and GoogleTest from the multiarch packages.
  unset(compiler CACHE)
  unset(emulator CACHE)
  find_program(compiler ${triplet}-g++)
  find_program(emulator ${qemu})
  if(NOT compiler OR NOT emulator OR NOT EXISTS /usr/lib/${triplet}/libtinfo.so
     OR NOT EXISTS /usr/lib/${triplet}/cmake/GTest/GTestConfig.cmake)
    message("${arch} stage skipped: it needs g++-${triplet}, qemu-user, "
            "libncurses-dev:${arch} and libgtest-dev:${arch}")
    continue()
  endif()

  if(NOT EXISTS ${JUXO_NATIVE_BINARY})
    message(FATAL_ERROR "${arch} stage: ${JUXO_NATIVE_BINARY} is missing (make build first)")
  endif()

  string(TIMESTAMP started "%s")
  foreach(step "--preset;${arch}" "--build;--preset;${arch};-j;${JOBS}")
    execute_process(COMMAND ${CMAKE_COMMAND} ${step} WORKING_DIRECTORY ${SOURCE}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${arch} stage: cmake ${step} failed (${result})")
    endif()
  endforeach()
  set(ENV{JUXO_NATIVE_BINARY} ${JUXO_NATIVE_BINARY})
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --preset ${arch} -j ${JOBS} -E "${exclude}"
                  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE result)
  unset(ENV{JUXO_NATIVE_BINARY})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${arch} stage: the tests under ${qemu} failed")
  endif()
  string(TIMESTAMP ended "%s")
  math(EXPR seconds "${ended} - ${started}")
  message("${arch} stage passed in ${seconds} s; skipped under emulation:\n${skipped}")
endforeach()
