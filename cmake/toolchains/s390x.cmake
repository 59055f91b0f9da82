# Debian s390x: Debian's cross g++ (s390x-linux-gnu-g++), run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(JULIA_CROSS_TRIPLET s390x-linux-gnu)
set(JULIA_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
