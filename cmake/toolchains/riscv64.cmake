# Debian riscv64: Debian's cross g++ (riscv64-linux-gnu-g++), run under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(JULIA_CROSS_TRIPLET riscv64-linux-gnu)
set(JULIA_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
