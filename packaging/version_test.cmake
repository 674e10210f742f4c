# One version, written once in project(VERSION): --version, the man page, the
# changelog and the Debian package say it, every version that the documents
# quote is it, and the sources that are written from it hold none of their
# own. Called by CTest with -DPROGRAM=<juxocfg> -DVERSION=<project version>
# -DRELEASE=<the package's release> -DBUILT=<the written packaging files>
# -DCONFIG=<CPackConfig.cmake> -DSOURCE=<the source tree>, and in a cross
# build -DEMULATOR=<the emulator's words>.

include(${CMAKE_CURRENT_LIST_DIR}/failures.cmake)

execute_process(COMMAND ${EMULATOR} ${PROGRAM} --version RESULT_VARIABLE status OUTPUT_VARIABLE printed
                ERROR_VARIABLE error)
fail_unless("juxocfg --version gave status ${status}: ${error}" status EQUAL 0)
string(STRIP "${printed}" shown)
fail_unless("juxocfg --version printed '${shown}', not 'juxocfg (JuxoCfg) ${VERSION}' and a line feed"
            printed STREQUAL "juxocfg (JuxoCfg) ${VERSION}\n")

file(STRINGS ${BUILT}/juxocfg.1 title REGEX "^\\.TH ")
fail_unless("the man page's title line '${title}' does not name juxocfg ${VERSION}"
            title MATCHES "\"juxocfg ${VERSION}\"")

file(STRINGS ${BUILT}/changelog top LIMIT_COUNT 1)
fail_unless("the changelog's first entry '${top}' is not ${VERSION}-${RELEASE}"
            top MATCHES "^juxocfg \\(${VERSION}-${RELEASE}\\) ")

include(${CONFIG})
fail_unless("the package is made as version ${CPACK_PACKAGE_VERSION}, not ${VERSION}"
            CPACK_PACKAGE_VERSION STREQUAL VERSION)

# The templates take the version from CMake.
foreach(template doc/juxocfg.1.in app/version.h.in)
  file(READ ${SOURCE}/${template} text)
  fail_unless("${template} does not take @PROJECT_VERSION@" text MATCHES "@PROJECT_VERSION@")
endforeach()

# A version that a document quotes as the program's, the package's or the
# zip's (juxocfg 1.2.3, juxocfg_1.2.3, juxocfg-1.2.3) is this one. The menus'
# "v1.00" is the DOS utility's heading, not a release version.
file(GLOB documents ${SOURCE}/*.md ${SOURCE}/doc/*.md ${SOURCE}/bench/*.md
     ${SOURCE}/packaging/*.txt)
foreach(document ${documents})
  file(READ ${document} text)
  string(REGEX MATCHALL "juxocfg[ _-][0-9]+\\.[0-9]+\\.[0-9]+" quoted "${text}")
  foreach(quote ${quoted})
    string(REGEX REPLACE "^juxocfg[ _-]" "" number "${quote}")
    file(RELATIVE_PATH shown ${SOURCE} ${document})
    fail_unless("${shown} quotes ${quote}, not version ${VERSION}" number STREQUAL VERSION)
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "The version is not the same everywhere:\n  ${shown}")
endif()
message(STATUS "juxocfg ${VERSION} everywhere")
