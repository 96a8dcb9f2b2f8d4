# The 64-bit ARM Linux program (AArch64: Raspberry Pi OS 64-bit, ARM
# servers), cross-built with Debian's cross compiler and tested under
# qemu-user: cmake --preset linux-arm64, or
# cmake -B build -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ASSIGNOPS_TARGET linux-arm64)
set(ASSIGNOPS_TARGET_TRIPLET aarch64-linux-gnu)
set(ASSIGNOPS_TARGET_DESCRIPTION "64-bit ARM Linux program")
# qemu-user finds the program's C library in the cross toolchain's root.
set(ASSIGNOPS_EMULATOR_NAMES qemu-aarch64 qemu-aarch64-static)
set(ASSIGNOPS_EMULATOR_ARGUMENTS -L /usr/${ASSIGNOPS_TARGET_TRIPLET})
set(ASSIGNOPS_PACKAGE_SYSTEM_NAME linux-aarch64)
set(ASSIGNOPS_EXECUTABLE_FORMAT ELF64 AArch64)
set(ASSIGNOPS_STACK_PROBE "str[[:space:]]+xzr, \\[sp")
# The C library's start-up files come from Debian's multiarch libc6-dev:arm64,
# built from the source package glibc at this machine's exact version, whose
# source glibc-source holds. AArch64's start.S is under the LGPL without a
# linking exception, so the release carries that source.
set(ASSIGNOPS_START_FILES /usr/lib/aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
