# Shared part of the toolchain files beside it: Debian's cross g++ for
# JULIA_CROSS_TRIPLET, libraries and headers from that architecture's cross
# sysroot only, and target programs (tests, test discovery) run under qemu-user
# with the cross libc as their root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${JULIA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${JULIA_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${JULIA_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${JULIA_CROSS_QEMU} -L /usr/${JULIA_CROSS_TRIPLET})
