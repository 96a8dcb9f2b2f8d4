# The 32-bit ARM Linux program (Debian's armhf: ARMv7 with hardware floating
# point, as 32-bit Raspberry Pi OS on a Raspberry Pi 2 or later), cross-built
# with Debian's cross compiler and tested under qemu-user:
# cmake --preset linux-armhf, or
# cmake -B build -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ASSIGNOPS_TARGET linux-armhf)
set(ASSIGNOPS_TARGET_TRIPLET arm-linux-gnueabihf)
set(ASSIGNOPS_TARGET_DESCRIPTION "32-bit ARM Linux program")
# qemu-user finds the program's C library in the cross toolchain's root.
set(ASSIGNOPS_EMULATOR_NAMES qemu-arm qemu-arm-static)
set(ASSIGNOPS_EMULATOR_ARGUMENTS -L /usr/${ASSIGNOPS_TARGET_TRIPLET})
set(ASSIGNOPS_PACKAGE_SYSTEM_NAME linux-armhf)
set(ASSIGNOPS_EXECUTABLE_FORMAT ELF32 ARM v7)
set(ASSIGNOPS_STACK_PROBE "sub(\\.w)?[[:space:]]+ip, ip, #4096")
# The C library's start-up files come from Debian's multiarch libc6-dev:armhf,
# whose glibc is this machine's exact version, whose source glibc-source holds.
set(ASSIGNOPS_START_FILES /usr/lib/arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
