# Cross-builds for 64-bit ARM Linux (Debian arm64: Raspberry Pi 3, 4, 5 and
# Zero 2 under a 64-bit OS) with Debian's g++-aarch64-linux-gnu, against the
# multiarch packages (libncurses-dev:arm64, libgtest-dev:arm64). Tests run
# under qemu-user on the Pi 3's core, so that nothing newer reaches the build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(JUXO_DEBIAN_ARCHITECTURE arm64)
# The programs run against the multiarch libraries that the package depends
# on (libc6:arm64, libtinfo6:arm64), so the emulator's root is the host's
# own (-L /). With the cross toolchain's directory as the root, the loader
# would come from there (libc6-arm64-cross), the libc through the host's
# ld.so.cache from libc6:arm64, a later build of glibc, and a child after
# fork() crashes or spins; and "/" itself would be that directory, so that
# absolute paths walked from "/" are not the host's.
find_program(JUXO_QEMU qemu-aarch64)
if(JUXO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${JUXO_QEMU} -cpu cortex-a53 -L /)
endif()
