# Installation of the man page and the package documents, and the Debian
# package built by CPack (`make package`). Every destination is relative, so
# `cmake --install --prefix DIR` and the package (under /usr) share them.

set(JUXO_PACKAGE_MAINTAINER "JuxoCfg developers <juxocfg@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")
set(JUXO_PACKAGE_RELEASE 1)

find_program(GZIP_PROGRAM gzip REQUIRED)

# Debian wants man pages and changelogs compressed, and without a time stamp
# in the gzip header (-n) so that the package is reproducible.
set(JUXO_PACKAGING_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${JUXO_PACKAGING_DIR})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in ${JUXO_PACKAGING_DIR}/changelog
               @ONLY)

# The newest changelog entry must name the version being packaged.
file(STRINGS ${JUXO_PACKAGING_DIR}/changelog JUXO_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT JUXO_CHANGELOG_TOP MATCHES "^juxocfg \\(${PROJECT_VERSION}-${JUXO_PACKAGE_RELEASE}\\) ")
  message(FATAL_ERROR "packaging/changelog.in: the first entry must be version "
                      "${PROJECT_VERSION}-${JUXO_PACKAGE_RELEASE}")
endif()

# The man page names the version of project(), as --version does.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/doc/juxocfg.1.in ${JUXO_PACKAGING_DIR}/juxocfg.1 @ONLY)
add_custom_command(
  OUTPUT ${JUXO_PACKAGING_DIR}/juxocfg.1.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${JUXO_PACKAGING_DIR}/juxocfg.1 > ${JUXO_PACKAGING_DIR}/juxocfg.1.gz
  DEPENDS ${JUXO_PACKAGING_DIR}/juxocfg.1
  VERBATIM)
# The manual, which the man page points to; over 4 KB, so compressed too.
add_custom_command(
  OUTPUT ${JUXO_PACKAGING_DIR}/manual.md.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/doc/manual.md > ${JUXO_PACKAGING_DIR}/manual.md.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/manual.md
  VERBATIM)
add_custom_command(
  OUTPUT ${JUXO_PACKAGING_DIR}/changelog.Debian.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${JUXO_PACKAGING_DIR}/changelog > ${JUXO_PACKAGING_DIR}/changelog.Debian.gz
  DEPENDS ${JUXO_PACKAGING_DIR}/changelog
  VERBATIM)
add_custom_target(package_documents ALL
  DEPENDS ${JUXO_PACKAGING_DIR}/juxocfg.1.gz ${JUXO_PACKAGING_DIR}/manual.md.gz
          ${JUXO_PACKAGING_DIR}/changelog.Debian.gz)

# The package's copyright file, in Debian's machine-readable format, with the
# holder and the licence's text taken from LICENSE, so that the two never
# part.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE juxo_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
if(NOT juxo_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted.*)$")
  message(FATAL_ERROR "LICENSE: no MIT licence with its copyright line")
endif()
set(JUXO_COPYRIGHT ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" juxo_license)
# Every line of the text indented by one blank, an empty line as " .".
string(REPLACE "\n\n" "\n.\n" juxo_license "${juxo_license}")
string(REPLACE "\n" "\n " JUXO_LICENSE_TEXT " ${juxo_license}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in ${JUXO_PACKAGING_DIR}/copyright
               @ONLY)

install(FILES ${JUXO_PACKAGING_DIR}/juxocfg.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${JUXO_PACKAGING_DIR}/copyright
              ${JUXO_PACKAGING_DIR}/changelog.Debian.gz ${JUXO_PACKAGING_DIR}/manual.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The bash completion, where bash-completion looks for it under the prefix.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/juxocfg.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME juxocfg)

# CPack would otherwise build the whole tree (its "preinstall" step) before
# it packages; the package holds only what `make package` has just built, and
# the package test must not start a build of its own while the tests run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME juxocfg)
set(CPACK_PACKAGE_VENDOR "JuxoCfg developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${JUXO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility for the Tarnwicke door game")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "juxocfg is the interactive text-mode utility with which a BBS sysop sets up\n"
    "the Tarnwicke door game: plays per day and multinode support in JUXO.KEY,\n"
    "and for every node in JUXO<n>.CFG the board name, the drop file, the game\n"
    "directory, the status line style, the inactivity timeout and the modem\n"
    "settings. It runs in the game's directory on any POSIX terminal, keeps the\n"
    "CP437 files with their CR LF line ends, and waits for nodes that hold the\n"
    "files under a lock, as DOS emulators running the game do.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${JUXO_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${JUXO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libtinfo is loaded at run time, which dpkg-shlibdeps cannot see: its
# package is named here, as Debian names a library's package after its
# soname (libtinfo.so.6 is in libtinfo6). dpkg-shlibdeps adds the rest.
string(REGEX REPLACE "^(.*)\\.so\\.([0-9]+)$" "\\1\\2" JUXO_TINFO_PACKAGE "${JUXO_TINFO_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${JUXO_TINFO_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A cross build (the ARM toolchains) names its Debian architecture; CPack
# would otherwise take the host's.
if(JUXO_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${JUXO_DEBIAN_ARCHITECTURE})
endif()
include(CPack)

# Builds the package from this build tree into a temporary directory, unpacks
# it into a temporary root and runs the packaged program; lintian, where it is
# installed, must report no error, and in a Release build nothing but two
# tags that are meant (packaging/package_test.cmake).
find_program(DPKG_DEB_PROGRAM dpkg-deb)
set(juxo_release_build OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(juxo_release_build ON)
endif()
if(BUILD_TESTING AND DPKG_DEB_PROGRAM)
  add_test(NAME package_deb
           COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND}
                   -DCONFIG=${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake
                   -DVERSION=${PROJECT_VERSION} -DRELEASE=${JUXO_PACKAGE_RELEASE}
                   -DTINFO_PACKAGE=${JUXO_TINFO_PACKAGE} -DREADELF=${CMAKE_READELF}
                   -DLICENSE=${CMAKE_CURRENT_SOURCE_DIR}/LICENSE -DRELEASE_BUILD=${juxo_release_build}
                   "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   -DARCHITECTURE=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} -P
                   ${CMAKE_CURRENT_SOURCE_DIR}/packaging/package_test.cmake)
  set_tests_properties(package_deb PROPERTIES TIMEOUT 300)
endif()

# --version, the man page, the changelog, the package and every version that
# the documents quote say the version of project(), and the sources that
# are written from it hold no version of their own.
if(BUILD_TESTING)
  add_test(NAME version_agrees
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:juxocfg> -DVERSION=${PROJECT_VERSION}
                   "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   -DRELEASE=${JUXO_PACKAGE_RELEASE} -DBUILT=${JUXO_PACKAGING_DIR}
                   -DCONFIG=${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake
                   -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR} -P
                   ${CMAKE_CURRENT_SOURCE_DIR}/packaging/version_test.cmake)
endif()
