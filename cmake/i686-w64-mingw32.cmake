# Cross-builds the 32-bit x86 Windows console program with MinGW-w64, and
# runs what it builds under Wine so that ctest tests it unchanged.
#
#   cmake --preset windows-x86
# or
#   cmake -B build -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
#
# CMake reads this file several times in one configure (once more for every
# check it compiles), so it only finds tools here; what to say about a
# missing Wine is said once, by the tests.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ASSIGNOPS_MINGW_PREFIX i686-w64-mingw32)

# The win32 thread model: the posix one, which update-alternatives may have
# made the plain name, links winpthreads into the program.
find_program(CMAKE_C_COMPILER NAMES ${ASSIGNOPS_MINGW_PREFIX}-gcc-win32)
find_program(CMAKE_CXX_COMPILER NAMES ${ASSIGNOPS_MINGW_PREFIX}-g++-win32)
find_program(CMAKE_RC_COMPILER NAMES ${ASSIGNOPS_MINGW_PREFIX}-windres)
find_program(ASSIGNOPS_WINE NAMES wine)

if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_RC_COMPILER)
    include(${CMAKE_CURRENT_LIST_DIR}/needed_packages.cmake)
    assignops_packages(windows packages)
    message(FATAL_ERROR
        "The Windows build needs the MinGW-w64 cross compiler and resource "
        "compiler (${ASSIGNOPS_MINGW_PREFIX}-g++-win32, ${ASSIGNOPS_MINGW_PREFIX}-windres), "
        "and Wine to test what it builds. On Debian or Ubuntu: sudo dpkg "
        "--add-architecture i386 && sudo apt-get update && sudo apt-get install "
        "--no-install-recommends ${packages}")
endif()

# An emulator the user gave is left alone.
if(ASSIGNOPS_WINE AND NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ASSIGNOPS_WINE}
        CACHE STRING "How to run a Windows program on this machine")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ASSIGNOPS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
