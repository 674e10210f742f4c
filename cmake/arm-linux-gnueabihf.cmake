# Cross-builds for 32-bit ARM Linux (Debian armhf, ARMv7 with VFP: Raspberry
# Pi 2 and later under a 32-bit OS) with Debian's g++-arm-linux-gnueabihf,
# against the multiarch packages (libncurses-dev:armhf, libgtest-dev:armhf).
# Tests run under qemu-user on the Pi 2's core, so that nothing newer reaches
# the build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(JUXO_DEBIAN_ARCHITECTURE armhf)
# The programs run against the multiarch libraries that the package depends
# on (libc6:armhf, libtinfo6:armhf), so the emulator's root is the host's
# own (-L /). With the cross toolchain's directory as the root, the loader
# would come from there (libc6-armhf-cross), the libc through the host's
# ld.so.cache from libc6:armhf, a later build of glibc, and a child after
# fork() crashes or spins; and "/" itself would be that directory, so that
# absolute paths walked from "/" are not the host's.
find_program(JUXO_QEMU qemu-arm)
if(JUXO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${JUXO_QEMU} -cpu cortex-a7 -L /)
endif()
