# The tests that every platform's build runs, in one list for the POSIX build
# (tests/CMakeLists.txt) and the Windows stage (tests/platform/windows/
# CMakeLists.txt): every test file of these folders, so that a new one is in
# both. Tests that need POSIX stay out by folder: a module's posix/ folder
# (its tests on the real POSIX files, or against other POSIX calls),
# tests/platform/posix/ and tests/e2e/.
set(JUXO_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(JUXO_PORTABLE_TEST_FOLDERS util console config node app)

# The portable test files of `folder` (one of JUXO_PORTABLE_TEST_FOLDERS), as
# full paths, in the variable `out`.
function(juxo_portable_tests folder out)
  file(GLOB sources CONFIGURE_DEPENDS ${JUXO_TESTS_DIR}/${folder}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
