# Not every path can hold a build, and these checks come before project(),
# whose compiler checks would fail first, and less clearly. CPack and the
# install scripts take [ ] * ? as a pattern, match nothing, and make empty
# packages that they call a success; CMake splits a path at ; and cannot
# write one holding " or a line break into its files, nor configure a file
# whose path holds < or >; make cannot name a file whose path holds : | or
# a tab, and expands $( and ${ in it, as CMake does $< in its own files;
# CTest's targets cannot be made under a #. (A \ never gets here: CMake
# reads it as /.) .ci/release runs this as a script, in the checkout, before
# it builds anything.
foreach(folder IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
    if(folder MATCHES "[][*?;\"\n\t:|#<>]|[$][({]")
        message(FATAL_ERROR
            "assignops: the path ${folder} holds one of the characters "
            "[ ] * ? ; \" : | # < > a tab or a line break, or $( $" "{, which CMake's "
            "packaging takes as a pattern or the build cannot name a file by. "
            "Build from a path without them.")
    endif()
endforeach()

# Wine gives a Windows program its working folder as a DOS path, Z:\...\,
# which may be no longer than MAX_PATH, 260 characters with its end: from a
# Unix folder longer than 256 bytes, Wine says "could not open working
# directory" and starts the program in C:\windows instead. The Wine tests
# run in FOLDER. Called where they are added.
function(assignops_wine_path_guard folder)
    string(LENGTH "${folder}" length)
    if(length GREATER 256)
        message(FATAL_ERROR
            "assignops: the path ${folder}, where the Windows program's tests run under "
            "Wine, is ${length} bytes long, and Wine can give a Windows program a working "
            "folder of 256 at most. Build the Windows program from a shorter path.")
    endif()
endfunction()

# Debian's em++ (3.1.6) takes a % in an include folder's path as a Python
# format and stops with a TypeError; the web build stops here instead.
# Called once the compiler is known.
function(assignops_web_path_guard)
    foreach(folder IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
        if(folder MATCHES "%")
            message(FATAL_ERROR
                "assignops: the path ${folder} holds a %, which Debian's em++, which "
                "compiles the web page's program, cannot take in an include folder. "
                "Build the web page from a path without one.")
        endif()
    endforeach()
endfunction()

# GNU windres hands the resource script's include folders to a shell with
# only their spaces escaped, which then fails on & ( ) ' ` and on $ before
# a name; the Windows build stops here instead. Called where the resources
# are added, once the compiler is known.
function(assignops_resource_path_guard)
    if(NOT CMAKE_RC_COMPILER MATCHES "windres")
        return()
    endif()
    foreach(folder IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
        if(folder MATCHES "[&()'`]|[$][A-Za-z_]")
            message(FATAL_ERROR
                "assignops: the path ${folder} holds & ( ) ' ` or a $ before a name, "
                "which windres, which compiles the Windows program's resources, "
                "cannot take. Build the Windows program from a path without them.")
        endif()
    endforeach()
endfunction()

# As a script, run by .ci/release in the checkout with RELEASE_BUILDS (the
# folder of its build folders): the release builds every target, so each
# target's guard stops it before anything is built, not at that target.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED RELEASE_BUILDS)
    set(CMAKE_BINARY_DIR "${RELEASE_BUILDS}/windows-x64")
    set(CMAKE_RC_COMPILER windres)
    assignops_web_path_guard()
    assignops_resource_path_guard()
    assignops_wine_path_guard("${CMAKE_BINARY_DIR}/tests")
endif()
