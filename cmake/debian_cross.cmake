# What the two ARM toolchain files share: a Debian cross compiler named after
# its triplet, the multiarch packages of JUXO_DEBIAN_ARCHITECTURE, and the
# emulator that runs the tests. Set JUXO_CROSS_PROCESSOR, JUXO_CROSS_TRIPLET,
# JUXO_DEBIAN_ARCHITECTURE, JUXO_QEMU_NAME and JUXO_QEMU_CPU, then include it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${JUXO_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${JUXO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${JUXO_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${JUXO_CROSS_TRIPLET})
# The programs run against the multiarch libraries that the package depends
# on (libc6, libtinfo6 of the architecture), so the emulator's root is the
# host's own (-L /). With the cross toolchain's directory as the root, the
# loader would come from there (libc6-<arch>-cross), the libc through the
# host's ld.so.cache from libc6:<arch>, a later build of glibc, and a child
# after fork() crashes or spins; and "/" itself would be that directory, so
# that absolute paths walked from "/" are not the host's.
find_program(JUXO_QEMU ${JUXO_QEMU_NAME})
if(JUXO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${JUXO_QEMU} -cpu ${JUXO_QEMU_CPU} -L /)
endif()
