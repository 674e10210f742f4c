# Builds the Debian package into a temporary directory, unpacks it into a
# temporary root and runs the packaged program. Called by CTest with
# -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DVERSION=<project version>
# -DRELEASE=<the package's release> -DTINFO_PACKAGE=<libtinfo's package>
# -DREADELF=<readelf> -DLICENSE=<the source's LICENSE>, -DRELEASE_BUILD=ON in a
# Release build that no sanitizer instruments, and in a cross build
# -DEMULATOR=<the emulator's words> -DARCHITECTURE=<arm64>.

execute_process(COMMAND mktemp -d --tmpdir juxocfg-package.XXXXXX
                OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot make a temporary directory")
endif()

# check(message condition...): fails the test with the message unless the
# condition holds.
function(check failure)
  if(${ARGN})
    return()
  endif()
  file(REMOVE_RECURSE ${work})
  message(FATAL_ERROR "${failure}")
endfunction()

execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${work}/out
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
check("cpack failed:\n${out}" NOT failed)

file(GLOB debs ${work}/out/*.deb)
list(LENGTH debs count)
check("expected one package, found: ${debs}" count EQUAL 1)

execute_process(COMMAND dpkg-deb -x ${debs} ${work}/root RESULT_VARIABLE failed
                ERROR_VARIABLE out)
check("dpkg-deb -x failed: ${out}" NOT failed)

foreach(path usr/bin/juxocfg usr/share/man/man1/juxocfg.1.gz usr/share/doc/juxocfg/copyright
             usr/share/doc/juxocfg/changelog.Debian.gz usr/share/doc/juxocfg/manual.md.gz
             usr/share/bash-completion/completions/juxocfg)
  check("the package lacks /${path}" EXISTS ${work}/root/${path})
endforeach()

# The copyright file grants the MIT licence, as Debian's machine-readable
# format names it, with LICENSE's text.
file(READ ${work}/root/usr/share/doc/juxocfg/copyright copyright)
check("the copyright file is not in the machine-readable format:\n${copyright}"
      copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
check("the copyright file names no License: Expat for every file:\n${copyright}"
      copyright MATCHES "\nFiles: \\*\nCopyright: [0-9]+ The JuxoCfg developers\nLicense: Expat\n")
file(READ ${LICENSE} license)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" license "${license}")
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license " ${license}")
string(FIND "${copyright}" "\nLicense: Expat\n${license}\n" at)
check("the copyright file's licence is not LICENSE's text:\n${copyright}" NOT at EQUAL -1)

# The packaged completion completes as bash loads it.
find_program(BASH bash)
if(BASH)
  execute_process(
    COMMAND ${BASH} --norc --noprofile -c
            [[source "$0" && COMP_LINE="juxocfg --se" && COMP_POINT=${#COMP_LINE} &&
              COMP_WORDS=(juxocfg --se) && COMP_CWORD=1 && _juxocfg && echo "${COMPREPLY[*]}"]]
            ${work}/root/usr/share/bash-completion/completions/juxocfg
    OUTPUT_VARIABLE completed ERROR_VARIABLE error)
  check("the packaged completion completes --se to '${completed}' ${error}, not --set"
        completed STREQUAL "--set\n")
endif()

# No .comment section (the compilers' names and versions) in the program.
execute_process(COMMAND ${READELF} -S ${work}/root/usr/bin/juxocfg OUTPUT_VARIABLE sections)
check("the packaged juxocfg has a .comment section" NOT sections MATCHES "\\.comment")

# Shared library dependencies come from dpkg-shlibdeps, not from a list;
# libtinfo, which the program loads only once its first screen is shown, is
# declared, and not linked.
execute_process(COMMAND dpkg-deb -f ${debs} Depends OUTPUT_VARIABLE depends)
check("no libc6 dependency in: ${depends}" depends MATCHES "libc6")
check("no ${TINFO_PACKAGE} dependency in: ${depends}" depends MATCHES "(^|, )${TINFO_PACKAGE}(,| |$)")
execute_process(COMMAND ${READELF} -d ${work}/root/usr/bin/juxocfg OUTPUT_VARIABLE dynamic)
check("the packaged juxocfg links libtinfo:\n${dynamic}" NOT dynamic MATCHES "NEEDED[^\n]*libtinfo")

if(ARCHITECTURE)
  execute_process(COMMAND dpkg-deb -f ${debs} Architecture OUTPUT_VARIABLE architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  check("Architecture ${architecture}, not ${ARCHITECTURE}" architecture STREQUAL ARCHITECTURE)
endif()

execute_process(COMMAND ${EMULATOR} ${work}/root/usr/bin/juxocfg --version WORKING_DIRECTORY ${work}
                RESULT_VARIABLE status OUTPUT_VARIABLE version ERROR_VARIABLE error)
check("the packaged juxocfg --version gave status ${status}: ${error}" status EQUAL 0)
# The program, the package and its man page name one version.
check("--version printed '${version}', not juxocfg (JuxoCfg) ${VERSION}"
      version STREQUAL "juxocfg (JuxoCfg) ${VERSION}\n")
execute_process(COMMAND dpkg-deb -f ${debs} Version OUTPUT_VARIABLE package_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
check("the package is version ${package_version}, not ${VERSION}-${RELEASE}"
      package_version STREQUAL "${VERSION}-${RELEASE}")
execute_process(COMMAND gzip -dc ${work}/root/usr/share/man/man1/juxocfg.1.gz
                OUTPUT_VARIABLE man_page)
string(REGEX MATCH "\n\\.TH [^\n]*" title "\n${man_page}")
check("the packaged man page's title line is '${title}', without \"juxocfg ${VERSION}\""
      title MATCHES "\"juxocfg ${VERSION}\"")

# Lintian reports no error; and on a Release build, pedantic and with its
# informational tags, nothing but the first upload's closing no bug and the
# spelling of the DOS utility's own texts ("coping" for "copying"), which
# stay as they are. (A Debug or sanitizer build is not hardened as a
# package is.)
find_program(LINTIAN lintian)
if(LINTIAN AND NOT RELEASE_BUILD)
  execute_process(COMMAND ${LINTIAN} --fail-on error ${debs} RESULT_VARIABLE failed
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message(STATUS "lintian:\n${out}")
  check("lintian reports errors:\n${out}" NOT failed)
elseif(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --fail-on none --display-info --pedantic ${debs}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message(STATUS "lintian:\n${out}")
  check("lintian did not run (${failed}):\n${out}" failed EQUAL 0)
  string(REGEX MATCHALL "(^|\n)[EWIPX]: juxocfg[^:]*: [a-z0-9.+-]+" tags "${out}")
  set(unexpected)
  foreach(tag IN LISTS tags)
    string(REGEX REPLACE ".*: " "" tag "${tag}")
    if(NOT tag MATCHES "^(initial-upload-closes-no-bugs|spelling-error-in-binary)$")
      list(APPEND unexpected ${tag})
    endif()
  endforeach()
  check("lintian reports ${unexpected}:\n${out}" NOT unexpected)
else()
  message(STATUS "lintian is not installed; skipped")
endif()

file(REMOVE_RECURSE ${work})
