# The size of the program as a package or an install holds it: a stripped
# copy of the build's juxocfg, made in the bench's work directory, never the
# build's own file. Run by `make bench` as:
#   cmake -DPROGRAM=<juxocfg> -DSTRIP=<strip> -DWORK=<directory> -P sizes.cmake
file(MAKE_DIRECTORY ${WORK})
set(copy ${WORK}/juxocfg.stripped)
file(SIZE ${PROGRAM} built)
execute_process(COMMAND ${STRIP} -o ${copy} ${PROGRAM} RESULT_VARIABLE failed
                ERROR_VARIABLE error)
# A row of the benchmark's table, on standard output as the table is.
function(row text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
endfunction()
if(failed)
  string(STRIP "${error}" error)
  row("| Size of juxocfg, stripped | failed | | 1 | ${STRIP}: ${error} |")
  return()
endif()
file(SIZE ${copy} stripped)
file(REMOVE ${copy})
math(EXPR kib "(${stripped} + 512) / 1024")
math(EXPR built_kib "(${built} + 512) / 1024")
row("| Size of juxocfg, stripped | ${kib} KiB | | 1 | ${stripped} bytes; ${built_kib} KiB as built |")
