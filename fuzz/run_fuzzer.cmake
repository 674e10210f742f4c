# Fuzzes one target for a bounded time: the seeds are copied into WORK, which
# the fuzzer grows (it is kept between runs), and a crash, a timeout or a
# broken rule fails the test; the input that did it is left in WORK/crashes.
foreach(variable FUZZER SEEDS WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run_fuzzer.cmake needs -D${variable}=...")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/crashes)
file(GLOB seeds ${SEEDS}/*)
if(seeds)
  file(COPY ${seeds} DESTINATION ${WORK}/corpus)
endif()

# The targets that save files sync them; in memory that costs nothing, so
# several times as many inputs are tried.
get_filename_component(target ${WORK} NAME)
set(probe /dev/shm/juxo-fuzz-probe-${target})
execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory ${probe}
                RESULT_VARIABLE no_shm OUTPUT_QUIET ERROR_QUIET)
if(no_shm EQUAL 0)
  file(REMOVE_RECURSE ${probe})
  set(ENV{TMPDIR} /dev/shm)
endif()

execute_process(
  COMMAND ${FUZZER} -max_total_time=30 -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/crashes/ ${WORK}/corpus
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${WORK}/crashes")
endif()
