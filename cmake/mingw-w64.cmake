# Cross-builds the Windows console build with Debian's MinGW-w64 (the posix
# thread variant, which GoogleTest needs). Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Static: Wine (and a sysop's machine) need no MinGW runtime DLLs then.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Wine's loader is not on PATH; the package puts it in its library directory.
find_program(JUXO_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine NO_DEFAULT_PATH)
if(JUXO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${JUXO_WINE64})
endif()
