# What every cross build does, once its target's file (one beside this, per
# target) has said what the target is:
#
#   ASSIGNOPS_TARGET           its name: its presets', and its group of
#                              Debian packages in .ci/packages
#   ASSIGNOPS_TARGET_TRIPLET   the GNU triplet its tools are named by
#   ASSIGNOPS_TARGET_DESCRIPTION  what it builds, for messages
#   ASSIGNOPS_COMPILER_SUFFIX  what follows gcc and g++ in the compilers'
#                              names (MinGW's thread model), if anything
#   ASSIGNOPS_EMULATOR_NAMES   the programs that run what it builds here
#   ASSIGNOPS_EMULATOR_PATHS   where else to look for them
#   ASSIGNOPS_EMULATOR_ARGUMENTS  what the emulator is given before the program
#   ASSIGNOPS_PACKAGE_SYSTEM_NAME  the packages' name for the platform
#                              (CPACK_SYSTEM_NAME)
#   ASSIGNOPS_EXECUTABLE_FORMAT  what the tests check the program is: objdump's
#                              name for its PE format (Windows), or readelf's
#                              class, machine and, if given, Tag_CPU_arch
#                              (Linux)
#   ASSIGNOPS_STACK_PROBE      a Linux target's stack probe: the instruction,
#                              as objdump shows it (an extended regular
#                              expression), by which -fstack-clash-protection
#                              touches each page of a large frame
#   ASSIGNOPS_START_FILES      a Linux target's multiarch library folder, whose
#                              C library start-up files the link takes (-B);
#                              see below for which targets need one
#
# Which start-up files a Linux target takes. Where glibc's start-up files
# for the target carry glibc's linking exception (s390x's, armhf's), any
# copy will do: leave ASSIGNOPS_START_FILES unset, and GCC takes the cross
# package's (libc6-dev-ARCH-cross, in .ci/packages under the target), whose
# notices say all that the exception asks. Where they lack it (AArch64's
# start.S in glibc 2.36: the targets that packaging/notices/coverage.txt
# names on its glibc-start-source lines), the release must carry their
# exact source, and only Debian's multiarch libc6-dev:ARCH is built from the
# glibc whose source glibc-source ships, at this machine's version (the
# cross packages are built from cross-toolchain-base, whose source Debian
# no longer keeps): set ASSIGNOPS_START_FILES to /usr/lib/TRIPLET, and put
# libc6-dev:ARCH in .ci/packages. (libc6-dev:ARCH installs only where the
# archive has this machine's glibc version for ARCH too.) The test
# start_files_from_multiarch then checks that the link took them from
# there, and the notices stop the build where a start file that owes its
# source came from a package whose source is not glibc's.
#
# then includes this file. CMake reads a toolchain file several times in one
# configure (once more for every check it compiles), so this only finds
# tools; what to say about a missing emulator is said once, by the tests.

find_program(CMAKE_C_COMPILER NAMES ${ASSIGNOPS_TARGET_TRIPLET}-gcc${ASSIGNOPS_COMPILER_SUFFIX})
find_program(CMAKE_CXX_COMPILER NAMES ${ASSIGNOPS_TARGET_TRIPLET}-g++${ASSIGNOPS_COMPILER_SUFFIX})
set(assignops_needed_tools ${ASSIGNOPS_TARGET_TRIPLET}-g++${ASSIGNOPS_COMPILER_SUFFIX})
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    find_program(CMAKE_RC_COMPILER NAMES ${ASSIGNOPS_TARGET_TRIPLET}-windres)
    list(APPEND assignops_needed_tools ${ASSIGNOPS_TARGET_TRIPLET}-windres)
endif()
find_program(ASSIGNOPS_EMULATOR NAMES ${ASSIGNOPS_EMULATOR_NAMES}
    PATHS ${ASSIGNOPS_EMULATOR_PATHS} NO_CMAKE_FIND_ROOT_PATH)

# A missing compiler stops configuring with what to install; so does a
# missing multiarch folder, without which GCC would quietly take the cross
# toolchain's own start-up files, whose glibc is not this machine's.
set(assignops_missing "")
if(NOT CMAKE_CXX_COMPILER OR (CMAKE_SYSTEM_NAME STREQUAL "Windows" AND NOT CMAKE_RC_COMPILER))
    list(JOIN assignops_needed_tools ", " assignops_missing)
    set(assignops_missing "the cross compiler (${assignops_missing})")
elseif(ASSIGNOPS_START_FILES AND NOT EXISTS ${ASSIGNOPS_START_FILES}/Scrt1.o)
    set(assignops_missing "the C library's start-up files in ${ASSIGNOPS_START_FILES}")
endif()
if(assignops_missing)
    include(${CMAKE_CURRENT_LIST_DIR}/needed_packages.cmake)
    assignops_debian_packages(${ASSIGNOPS_TARGET} packages)
    assignops_apt_get_line("${packages}" install)
    list(GET ASSIGNOPS_EMULATOR_NAMES 0 assignops_emulator)
    message(FATAL_ERROR
        "Building the ${ASSIGNOPS_TARGET_DESCRIPTION} needs ${assignops_missing}, "
        "and ${assignops_emulator} to test it. On Debian or Ubuntu: ${install}")
endif()

# An emulator the user gave is left alone.
if(ASSIGNOPS_EMULATOR AND NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
    set(assignops_emulator ${ASSIGNOPS_EMULATOR} ${ASSIGNOPS_EMULATOR_ARGUMENTS})
    set(CMAKE_CROSSCOMPILING_EMULATOR "${assignops_emulator}" CACHE STRING
        "How to run a ${ASSIGNOPS_TARGET_DESCRIPTION} on this machine")
endif()

if(ASSIGNOPS_START_FILES)
    # -B makes GCC take the start-up files (Scrt1.o, crti.o, crtn.o) from
    # there, and the linker the C library's libc.so and libc_nonshared.a:
    # all of them the machine's own glibc. GCC's own files and libraries
    # are not there, and still come from the cross compiler.
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-B${ASSIGNOPS_START_FILES}/")
    set(CMAKE_SHARED_LINKER_FLAGS_INIT "-B${ASSIGNOPS_START_FILES}/")
    set(CMAKE_MODULE_LINKER_FLAGS_INIT "-B${ASSIGNOPS_START_FILES}/")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ASSIGNOPS_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
