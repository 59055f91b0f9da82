# Debian ppc64el: Debian's cross g++ (powerpc64le-linux-gnu-g++), run under qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(JULIA_CROSS_TRIPLET powerpc64le-linux-gnu)
set(JULIA_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
