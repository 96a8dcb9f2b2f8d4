# The warnings every strict build takes, and the one place a warning flag
# goes: with ASSIGNOPS_STRICT_WARNINGS on, every C++ file of every target
# (the program, the tests' helpers, the benchmark's baseline, the explore
# page's programs) is compiled with ASSIGNOPS_WARNING_FLAGS and -Werror,
# whatever the preset, the compiler or the target. Off, a build takes the
# compiler's default warnings, so that a newer compiler's new warning does
# not stop a release; warnings make no code, so either way the program is
# the same bytes.
#
# Included before the first target; the test strict_warnings_reach_every_compile
# reads the build's compile commands and finds these flags in each.

option(ASSIGNOPS_STRICT_WARNINGS
    "Compile every C++ file with the strict warnings of cmake/warnings.cmake, as errors (CI's builds)"
    OFF)

set(ASSIGNOPS_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror)

if(ASSIGNOPS_STRICT_WARNINGS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
        message(FATAL_ERROR
            "ASSIGNOPS_STRICT_WARNINGS=ON gives GCC's and Clang's warning flags "
            "(${ASSIGNOPS_WARNING_FLAGS}), which ${CMAKE_CXX_COMPILER_ID} does not "
            "take; configure without it.")
    endif()
    # C++ only: windres compiles the Windows resources and takes none of
    # them. The links take them too, where em++ warns of its settings.
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${ASSIGNOPS_WARNING_FLAGS}>")
    add_link_options("$<$<LINK_LANGUAGE:CXX>:${ASSIGNOPS_WARNING_FLAGS}>")
    set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
endif()
