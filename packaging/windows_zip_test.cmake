# The Windows zip as a sysop gets it: named for the version of the build,
# holding juxocfg.exe stripped of its symbols, a README.txt with CR LF line
# ends that tells what the program does on its command line, how it ends,
# which Windows it is for and what was tried only under Wine, and the
# licence, LICENSE.txt, with CR LF line ends too and the text of LICENSE.
# Run by the Windows stage as:
#   cmake -DBUILD=<the Windows build> -DSOURCE=<the source tree> -P windows_zip_test.cmake

file(STRINGS ${BUILD}/CMakeCache.txt version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE "^[^=]*=" "" version "${version}")
set(zip ${BUILD}/juxocfg-${version}-windows-x86_64.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "no ${zip}")
endif()

set(work ${BUILD}/zip-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${work}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${zip} cannot be unpacked")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/failures.cmake)

file(GLOB_RECURSE entries RELATIVE ${work} ${work}/*)
list(SORT entries)
list(JOIN entries ", " entries)
set(expected "juxocfg/LICENSE.txt, juxocfg/README.txt, juxocfg/juxocfg.exe")
fail_unless("the zip holds ${entries}, not ${expected}" entries STREQUAL expected)

# Stripped: the COFF header of the PE image names no symbol table. The PE
# signature's offset is at 0x3C; the header's PointerToSymbolTable and
# NumberOfSymbols follow the signature at 8 and 12 bytes.
set(exe ${work}/juxocfg/juxocfg.exe)
if(EXISTS ${exe})
  file(READ ${exe} at HEX OFFSET 60 LIMIT 4)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" at "${at}")
  math(EXPR signature_at "0x${at}")
  file(READ ${exe} signature HEX OFFSET ${signature_at} LIMIT 4)
  math(EXPR symbols_at "${signature_at} + 4 + 8")
  file(READ ${exe} symbols HEX OFFSET ${symbols_at} LIMIT 8)
  fail_unless("juxocfg.exe is no PE image" signature STREQUAL "50450000")
  fail_unless("juxocfg.exe in the zip is not stripped (symbol table ${symbols})"
              symbols STREQUAL "0000000000000000")
endif()

# Every CR and every LF of the text file `name` in the zip is one of a CR LF
# pair, and its last line has one too.
function(check_crlf name)
  # The bytes, as "hh " each (file(READ) as text would drop the CRs).
  file(READ ${work}/juxocfg/${name} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  set(counts)
  foreach(form "0d 0a " "0d " "0a ")
    string(REPLACE "${form}" "" rest "${bytes}")
    string(LENGTH "${bytes}" before)
    string(LENGTH "${rest}" after)
    string(LENGTH "${form}" width)
    math(EXPR count "(${before} - ${after}) / ${width}")
    list(APPEND counts ${count})
  endforeach()
  list(GET counts 0 pairs)
  list(GET counts 1 crs)
  list(GET counts 2 lfs)
  fail_unless("${name} has ${crs} CRs and ${lfs} LFs, but ${pairs} CR LF pairs"
              pairs EQUAL crs AND pairs EQUAL lfs)
  fail_unless("${name} does not end with CR LF" bytes MATCHES "0d 0a $")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(readme ${work}/juxocfg/README.txt)
if(EXISTS ${readme})
  check_crlf(README.txt)
  file(READ ${readme} text)
  foreach(needed "--list" "--check" "Exit status" "Windows 7" "Wine" "MIT licence")
    string(FIND "${text}" "${needed}" found)
    fail_unless("README.txt does not say ${needed}" NOT found EQUAL -1)
  endforeach()
endif()

set(license ${work}/juxocfg/LICENSE.txt)
if(EXISTS ${license})
  check_crlf(LICENSE.txt)
  # Its text is LICENSE's, line for line.
  file(READ ${license} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  file(READ ${SOURCE}/LICENSE original)
  fail_unless("LICENSE.txt is not the text of LICENSE" text STREQUAL original)
endif()

file(REMOVE_RECURSE ${work})
if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "The Windows zip:\n  ${shown}")
endif()
message("Windows zip: juxocfg-${version}-windows-x86_64.zip, juxocfg.exe stripped, "
        "README.txt and LICENSE.txt CR LF")
