# The Windows stage of `make test`: cross-builds the Windows console build,
# runs its tests under Wine, then the end-to-end test of juxocfg.exe in a
# tmux pane, then builds the zip and checks what it holds; the tests it
# builds are named in tests/platform/windows/CMakeLists.txt. Where the cross
# compiler or Wine is missing it says so in one line and skips.
# Run as: cmake -DSOURCE=<tree> [-DJOBS=<n>] -P cmake/windows_stage.cmake
# It builds with JOBS jobs at once (all the cores without it) and runs at
# most 4 tests at once, fewer when JOBS is less: they share one Wine server.
find_program(JUXO_MINGW x86_64-w64-mingw32-g++-posix)
find_program(JUXO_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine
             NO_DEFAULT_PATH)
find_program(JUXO_WINESERVER wineserver)
find_program(JUXO_WINEBOOT wineboot)
if(NOT JUXO_MINGW OR NOT JUXO_WINE64 OR NOT JUXO_WINESERVER OR NOT JUXO_WINEBOOT)
  message("Windows stage skipped: it needs g++-mingw-w64-x86-64-posix, wine64 and wine")
  return()
endif()

if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set(test_jobs ${JOBS})
if(test_jobs GREATER 4)
  set(test_jobs 4)
endif()

set(BUILD ${SOURCE}/build/windows)
file(MAKE_DIRECTORY ${BUILD})
# A Wine prefix of the stage's own, quiet, without the .NET and HTML engines.
set(ENV{WINEPREFIX} ${BUILD}/wineprefix)
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
unset(ENV{DISPLAY})

# Wine's first process starts services that keep its standard streams open,
# and ctest would wait for them for ever: a persistent server and the
# prefix's boot come first, their output to a file of their own.
function(run_step)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    execute_process(COMMAND ${JUXO_WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
    message(FATAL_ERROR "Windows stage: ${ARGN} failed (${result})")
  endif()
endfunction()
execute_process(COMMAND ${JUXO_WINESERVER} -p OUTPUT_FILE ${BUILD}/wine.log ERROR_FILE ${BUILD}/wine.log)
execute_process(COMMAND ${JUXO_WINEBOOT} -u OUTPUT_FILE ${BUILD}/wine.log ERROR_FILE ${BUILD}/wine.log)

string(TIMESTAMP started "%s")
run_step(${CMAKE_COMMAND} --preset windows)
run_step(${CMAKE_COMMAND} --build --preset windows -j ${JOBS})
# Wine's processes that share one server now and then fail to start, or
# hang, when several start at once (seen about once in five runs of the
# suite, a different test each time, each of which passes alone and in 40
# runs in a row): a test that fails is run once more, and one that fails
# twice fails the stage.
set(again --repeat until-pass:2)
run_step(${CMAKE_CTEST_COMMAND} --preset windows -j ${test_jobs} ${again})
set(ENV{JUXO_WINDOWS_BUILD} ${BUILD})
set(ENV{JUXO_WINE64} ${JUXO_WINE64})
run_step(${CMAKE_CTEST_COMMAND} --preset default -R WineEndToEnd -j ${test_jobs} ${again})
# The zip for Windows sysops, as they unpack it.
run_step(${CMAKE_COMMAND} --build --preset windows --target windows-zip)
run_step(${CMAKE_COMMAND} -DBUILD=${BUILD} -DSOURCE=${SOURCE} -P ${SOURCE}/packaging/windows_zip_test.cmake)
execute_process(COMMAND ${JUXO_WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
string(TIMESTAMP ended "%s")
math(EXPR seconds "${ended} - ${started}")
message("Windows stage passed in ${seconds} s")
