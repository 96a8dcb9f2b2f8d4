# The 64-bit x86 Windows console program, cross-built with MinGW-w64 and
# tested under 64-bit Wine: cmake --preset windows-x64, or
# cmake -B build -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ASSIGNOPS_TARGET windows-x64)
set(ASSIGNOPS_TARGET_TRIPLET x86_64-w64-mingw32)
set(ASSIGNOPS_TARGET_DESCRIPTION "64-bit x86 Windows program")
# The win32 thread model: the posix one, which update-alternatives may have
# made the plain name, links winpthreads into the program.
set(ASSIGNOPS_COMPILER_SUFFIX -win32)
# Debian keeps the 64-bit loader out of PATH, beside the 32-bit one.
set(ASSIGNOPS_EMULATOR_NAMES wine64)
set(ASSIGNOPS_EMULATOR_PATHS /usr/lib/wine /usr/lib64/wine)
set(ASSIGNOPS_PACKAGE_SYSTEM_NAME win64)
set(ASSIGNOPS_EXECUTABLE_FORMAT pei-x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
