# Not every path can hold a build, and these checks come before project(),
# whose compiler checks would fail first, and less clearly. CPack and the
# install scripts take [ ] * ? as a pattern, match nothing, and make empty
# packages that they call a success; CMake splits a path at ; and cannot
# write one holding " or a line break into its files; make cannot name a
# file whose path holds : | or a tab, and expands $( and ${ in it, as CMake
# does $< in its own files; CTest's targets cannot be made under a #. (A \
# never gets here: CMake reads it as /.)
foreach(folder IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
    if(folder MATCHES "[][*?;\"\n\t:|#]|[$][({<]")
        message(FATAL_ERROR
            "assignops: the path ${folder} holds one of the characters "
            "[ ] * ? ; \" : | # a tab or a line break, or $( $\{ $<, which CMake's "
            "packaging takes as a pattern or the build cannot name a file by. "
            "Build from a path without them.")
    endif()
endforeach()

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
