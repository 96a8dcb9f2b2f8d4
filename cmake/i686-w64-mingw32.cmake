# The 32-bit x86 Windows console program, cross-built with MinGW-w64 and
# tested under Wine: cmake --preset windows-x86, or
# cmake -B build -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ASSIGNOPS_TARGET windows-x86)
set(ASSIGNOPS_TARGET_TRIPLET i686-w64-mingw32)
set(ASSIGNOPS_TARGET_DESCRIPTION "32-bit x86 Windows program")
# The win32 thread model: the posix one, which update-alternatives may have
# made the plain name, links winpthreads into the program.
set(ASSIGNOPS_COMPILER_SUFFIX -win32)
set(ASSIGNOPS_EMULATOR_NAMES wine)
set(ASSIGNOPS_PACKAGE_SYSTEM_NAME win32)
set(ASSIGNOPS_EXECUTABLE_FORMAT pei-i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
