# Cross-builds for 64-bit ARM Linux (Debian arm64: Raspberry Pi 3, 4, 5 and
# Zero 2 under a 64-bit OS) with Debian's g++-aarch64-linux-gnu, against the
# multiarch packages (libncurses-dev:arm64, libgtest-dev:arm64). Tests run
# under qemu-user on the Pi 3's core, so that nothing newer reaches the build.
set(JUXO_CROSS_PROCESSOR aarch64)
set(JUXO_CROSS_TRIPLET aarch64-linux-gnu)
set(JUXO_DEBIAN_ARCHITECTURE arm64)
set(JUXO_QEMU_NAME qemu-aarch64)
set(JUXO_QEMU_CPU cortex-a53)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
