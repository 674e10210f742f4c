# Cross-builds for 32-bit ARM Linux (Debian armhf, ARMv7 with VFP: Raspberry
# Pi 2 and later under a 32-bit OS) with Debian's g++-arm-linux-gnueabihf,
# against the multiarch packages (libncurses-dev:armhf, libgtest-dev:armhf).
# Tests run under qemu-user on the Pi 2's core, so that nothing newer reaches
# the build.
set(JUXO_CROSS_PROCESSOR armv7l)
set(JUXO_CROSS_TRIPLET arm-linux-gnueabihf)
set(JUXO_DEBIAN_ARCHITECTURE armhf)
set(JUXO_QEMU_NAME qemu-arm)
set(JUXO_QEMU_CPU cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
