# Debian i386: Debian's cross g++ (i686-linux-gnu-g++), run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(JULIA_CROSS_TRIPLET i686-linux-gnu)
set(JULIA_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
