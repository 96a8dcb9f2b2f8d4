# The packages a user downloads, made by CPack from the build tree as it
# stands: a tarball and a .deb for Linux, and a zip for Windows.

# CPack takes every value as it stands, and escapes it itself.
set(CPACK_VERBATIM_VARIABLES TRUE)
set(CPACK_PACKAGE_VENDOR "The assignops developers")
if(ASSIGNOPS_CONTACT)
    set(CPACK_PACKAGE_CONTACT "${ASSIGNOPS_CONTACT}")
else()
    set(CPACK_PACKAGE_CONTACT "The assignops developers")
endif()
if(ASSIGNOPS_HOMEPAGE)
    set(CPACK_PACKAGE_HOMEPAGE_URL "${ASSIGNOPS_HOMEPAGE}")
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
    # Explorer's "Extract All" makes the folder assignops-1.0.0-win32 itself;
    # a second one of the same name inside would only be in the way.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
    set(CPACK_GENERATOR TGZ)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        list(APPEND CPACK_GENERATOR DEB)
    endif()
endif()

# The .deb, as Debian's policy asks.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
if(CMAKE_CROSSCOMPILING)
    # dpkg would name the architecture of the machine that packages.
    set(assignops_debian_architectures aarch64:arm64 x86_64:amd64 i686:i386
        armv7l:armhf riscv64:riscv64 ppc64le:ppc64el s390x:s390x)
    foreach(pair IN LISTS assignops_debian_architectures)
        if(pair MATCHES "^${CMAKE_SYSTEM_PROCESSOR}:(.+)$")
            set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_MATCH_1})
        endif()
    endforeach()
endif()
# The package's one-line summary is the project's description; this is the
# longer text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small console program for people learning C++: it prints eleven lines,
one for each of =, +=, -=, *=, /=, %=, <<=, >>=, &=, ^= and |=, showing
the value of one integer after each step. Its source, main.cpp, is the
lesson, and is installed with it.")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # What Debian keeps beside every package's files: the copyright in its
    # machine-readable form and the changelog (packaging/cpack_install.cmake.in
    # installs them into the .deb).
    file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE assignops_copyright_line
        REGEX "^Copyright " LIMIT_COUNT 1)
    string(REGEX REPLACE "^Copyright \\(c\\) " "" assignops_copyright_holder
        "${assignops_copyright_line}")
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE assignops_license_text)
    string(REGEX REPLACE "^.*Copyright [^\n]*\n\n" "" assignops_license_text
        "${assignops_license_text}")
    string(REGEX REPLACE "\n\n" "\n.\n" assignops_license_text "${assignops_license_text}")
    string(REGEX REPLACE "\n$" "" assignops_license_text "${assignops_license_text}")
    string(REPLACE "\n" "\n " assignops_license_text " ${assignops_license_text}")
    set(assignops_upstream_contact "")
    if(ASSIGNOPS_CONTACT)
        set(assignops_upstream_contact "Upstream-Contact: ${ASSIGNOPS_CONTACT}\n")
    endif()
    if(ASSIGNOPS_HOMEPAGE)
        string(APPEND assignops_upstream_contact "Source: ${ASSIGNOPS_HOMEPAGE}\n")
    endif()
    # The paragraphs of what the link took in are added after each link.
    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
        ${PROJECT_BINARY_DIR}/debian/copyright.in @ONLY)
    include(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.cmake)
    assignops_debian_changelog(${PROJECT_SOURCE_DIR}/NEWS
        ${PROJECT_BINARY_DIR}/debian/changelog "${CPACK_PACKAGE_CONTACT}")
endif()

# The packages are made from the build tree as it stands: packaging never
# builds, so it cannot rebuild the program behind a test's back.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack_install.cmake.in
    ${PROJECT_BINARY_DIR}/cpack_install.cmake @ONLY)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_BINARY_DIR}/cpack_install.cmake)
# What the link made of the program decides the rest: the C library the
# .deb depends on, the tarball's name, Built-Using.
configure_file(${PROJECT_SOURCE_DIR}/packaging/linked.cmake.in
    ${PROJECT_BINARY_DIR}/CPackLinked.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackLinked.cmake)
# Then every package is made again the same way whoever makes it: see the
# script for what it sets.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/normalize.cmake)

# The source tarball is made by .ci/release from the commit's tracked files,
# not by CPack from whatever lies in the source folder.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
