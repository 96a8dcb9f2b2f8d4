# The packages a user downloads, made by CPack from the build tree as it
# stands: a tarball and a .deb for Linux, a zip for Windows, and a zip of
# the web page. What they
# hold is packaging/contents.cmake's; what each says about the program is
# decided when it is made (packaging/each_package.cmake.in); then each is
# made again the same way whoever makes it (packaging/normalize.cmake). The
# source tarball is made by .ci/release from the commit's tracked files,
# not by CPack from whatever lies in the source folder.

# CPack takes every value as it stands, and escapes it itself.
set(CPACK_VERBATIM_VARIABLES TRUE)
set(CPACK_PACKAGE_VENDOR "The assignops developers")
set(CPACK_PACKAGE_CONTACT "${ASSIGNOPS_MAINTAINER}")
if(ASSIGNOPS_HOMEPAGE)
    set(CPACK_PACKAGE_HOMEPAGE_URL "${ASSIGNOPS_HOMEPAGE}")
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(NOT MINGW AND NOT EMSCRIPTEN)
    # (MinGW's linker strips the program itself; see cmake/runtime_linkage.cmake.
    # The web page is text, with nothing to strip.)
    set(CPACK_STRIP_FILES TRUE)
endif()
set(CPACK_SOURCE_GENERATOR "")

# A cross target names its platform itself (cmake/cross_toolchain.cmake).
if(ASSIGNOPS_PACKAGE_SYSTEM_NAME)
    set(CPACK_SYSTEM_NAME ${ASSIGNOPS_PACKAGE_SYSTEM_NAME})
elseif(WIN32)
    set(CPACK_SYSTEM_NAME win32)
elseif(EMSCRIPTEN)
    set(CPACK_SYSTEM_NAME web)
else()
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
if(WIN32 OR EMSCRIPTEN)
    # A zip, which every system unpacks (Windows' Explorer, a Chromebook's
    # Files). Its entries lie in the folder assignops-VERSION-SYSTEM/, as
    # the tarballs' do, so that unzip and "Extract here" spill nothing
    # loose.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    set(CPACK_GENERATOR TGZ)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The .deb, as Debian's policy asks.
    list(APPEND CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION devel)
    # The package's one-line summary is the project's description; this is
    # the longer text under it.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small console program for people learning C++: it prints eleven lines,
one for each of =, +=, -=, *=, /=, %=, <<=, >>=, &=, ^= and |=, showing
the value of one integer after each step. Its source, main.cpp, is the
lesson, and is installed with it.")
    if(CMAKE_CROSSCOMPILING)
        # dpkg on its own would name the architecture of the machine that
        # packages; it knows the target's from the compiler's.
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
            OUTPUT_VARIABLE assignops_target OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND dpkg-architecture -t ${assignops_target} -qDEB_HOST_ARCH
            OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
        if(failed OR NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
            message(FATAL_ERROR
                "assignops: dpkg-architecture (Debian package dpkg-dev) cannot say "
                "which Debian architecture ${assignops_target} is, for the .deb")
        endif()
    endif()
endif()

# (include(CPack) reuses CPACK_GENERATOR for the source package's; the
# tests read the packages' generators from here.)
set(ASSIGNOPS_PACKAGE_GENERATORS ${CPACK_GENERATOR})

configure_file(${PROJECT_SOURCE_DIR}/packaging/each_package.cmake.in
    ${PROJECT_BINARY_DIR}/CPackEachPackage.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackEachPackage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/normalize.cmake)
include(${PROJECT_SOURCE_DIR}/packaging/sbom/sbom.cmake)
include(CPack)
