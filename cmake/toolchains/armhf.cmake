# Debian armhf: Debian's cross g++ (arm-linux-gnueabihf-g++), run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(JULIA_CROSS_TRIPLET arm-linux-gnueabihf)
set(JULIA_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
