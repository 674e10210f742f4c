# Builds the Debian package into a temporary directory, unpacks it into a
# temporary root and runs the packaged program. Called by CTest with
# -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DVERSION=<project version>
# -DRELEASE=<the package's release> -DTINFO_PACKAGE=<libtinfo's package>
# -DREADELF=<readelf>, and in a cross build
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
             usr/share/doc/juxocfg/changelog.Debian.gz usr/share/doc/juxocfg/manual.md.gz)
  check("the package lacks /${path}" EXISTS ${work}/root/${path})
endforeach()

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

find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --fail-on error ${debs} RESULT_VARIABLE failed
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message(STATUS "lintian:\n${out}")
  check("lintian reports errors:\n${out}" NOT failed)
else()
  message(STATUS "lintian is not installed; skipped")
endif()

file(REMOVE_RECURSE ${work})
