# Cross-builds the 64-bit ARM Linux program (AArch64: Raspberry Pi OS 64-bit,
# ARM servers) with Debian's cross compiler, and runs what it builds under
# qemu-user so that ctest tests it unchanged.
#
#   cmake --preset linux-arm64
# or
#   cmake -B build -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# CMake reads this file several times in one configure, so it only finds
# tools here; what to say about a missing qemu is said once, by the tests.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ASSIGNOPS_CROSS_PREFIX aarch64-linux-gnu)

find_program(CMAKE_C_COMPILER NAMES ${ASSIGNOPS_CROSS_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${ASSIGNOPS_CROSS_PREFIX}-g++)
find_program(ASSIGNOPS_QEMU NAMES qemu-aarch64 qemu-aarch64-static)

if(NOT CMAKE_CXX_COMPILER)
    include(${CMAKE_CURRENT_LIST_DIR}/needed_packages.cmake)
    assignops_packages(arm64 packages)
    message(FATAL_ERROR
        "The 64-bit ARM Linux build needs the AArch64 cross compiler "
        "(${ASSIGNOPS_CROSS_PREFIX}-g++), and qemu-aarch64 to test what it builds. "
        "On Debian or Ubuntu: sudo apt-get install --no-install-recommends ${packages}")
endif()

# The C library's start files and link-time files come from Debian's
# multiarch libc6-dev:arm64 rather than the cross package: it is built from
# the source package glibc, at the machine's own version, whose exact
# source Debian ships as glibc-source. AArch64's start.S is under the LGPL
# without a linking exception, so the release carries that source.
if(NOT EXISTS /usr/lib/${ASSIGNOPS_CROSS_PREFIX}/Scrt1.o)
    include(${CMAKE_CURRENT_LIST_DIR}/needed_packages.cmake)
    assignops_packages(arm64 packages)
    message(FATAL_ERROR
        "The 64-bit ARM Linux build takes the C library's start files from "
        "Debian's libc6-dev:arm64, which is not installed. On Debian: "
        "sudo dpkg --add-architecture arm64 && sudo apt-get update && "
        "sudo apt-get install --no-install-recommends ${packages}")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B/usr/lib/${ASSIGNOPS_CROSS_PREFIX}/")

# The program is linked to the AArch64 C library, which qemu-user finds in
# the cross toolchain's root. An emulator the user gave is left alone.
if(ASSIGNOPS_QEMU AND NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ASSIGNOPS_QEMU};-L;/usr/${ASSIGNOPS_CROSS_PREFIX}"
        CACHE STRING "How to run an AArch64 program on this machine")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ASSIGNOPS_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
