# Debian arm64: Debian's cross g++ (aarch64-linux-gnu-g++), run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(JULIA_CROSS_TRIPLET aarch64-linux-gnu)
set(JULIA_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
