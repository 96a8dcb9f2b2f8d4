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
