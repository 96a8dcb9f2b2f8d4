# The lesson as one file (assignops-lesson.cpp), built alone by each
# compiler a learner may have, with the build's own warning flags, then run
# as the program is: to a file, on a terminal (which gets the title) and
# onto a full disk. Natively that is both g++ and clang++, whichever
# compiled the program; for Windows the build's MinGW-w64 g++, run under Wine.

# assignops_single_file_lesson_cases(NAME PROGRAM COMPILER OPTION...)
function(assignops_single_file_lesson_cases compiler_name program compiler)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/single_file_lesson/${compiler_name})
    set(built single_file_lesson_${compiler_name}_builds)
    add_test(NAME ${built}
        COMMAND ${ASSIGNOPS_SH} ${CMAKE_CURRENT_SOURCE_DIR}/build_single_file_lesson.sh
            ${ASSIGNOPS_SINGLE_FILE_LESSON} ${work}/build ${program} ${compiler} ${ARGN})
    assignops_test_properties(${built})
    set_tests_properties(${built} PROPERTIES FIXTURES_SETUP ${built} TIMEOUT 120)
    assignops_once_per_target(${built})
    #        name        stdout    expect       reason
    foreach(case
            "report      | file     | report      |"
            "on_terminal | terminal | report      |"
            "output_full | full     | write-error | No space left on device")
        string(REGEX REPLACE " *\\| *" ";" case "${case}")
        string(STRIP "${case}" case)
        list(GET case 0 name)
        list(GET case 1 stdout)
        list(GET case 2 expect)
        list(GET case 3 reason)
        set(test single_file_lesson_${compiler_name}_${name})
        add_test(NAME ${test}
            COMMAND ${ASSIGNOPS_SH} ${CMAKE_CURRENT_SOURCE_DIR}/run_case.sh
                --work=${work}/${name} --stdin=empty --stdout=${stdout} --session=own
                --term=xterm --args=none --expect=${expect} "--reason=${reason}"
                --golden=${assignops_golden} --conventions=${assignops_conventions}
                -- ${CMAKE_CROSSCOMPILING_EMULATOR} ${work}/build/${program})
        assignops_test_properties(${test})
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED "${assignops_fixtures};${built}")
        assignops_once_per_target(${test})
    endforeach()
endfunction()

separate_arguments(assignops_build_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
set(assignops_single_file_std -std=c++${ASSIGNOPS_CXX_STANDARD})
if(MINGW AND (CMAKE_CROSSCOMPILING_EMULATOR OR NOT CMAKE_CROSSCOMPILING))
    # -static, as the zip's README says, so that the program needs no DLL
    # of MinGW's.
    assignops_single_file_lesson_cases(mingw lesson.exe ${CMAKE_CXX_COMPILER}
        ${assignops_single_file_std} ${assignops_build_flags} -static)
elseif(NOT CMAKE_CROSSCOMPILING AND NOT EMSCRIPTEN AND NOT WIN32)
    foreach(compiler IN ITEMS g++ clang++)
        string(MAKE_C_IDENTIFIER ${compiler} variable)
        find_program(ASSIGNOPS_LESSON_${variable} ${compiler})
        mark_as_advanced(ASSIGNOPS_LESSON_${variable})
        set(found ${compiler})
        if(ASSIGNOPS_LESSON_${variable})
            set(found ${ASSIGNOPS_LESSON_${variable}})
        endif()
        string(REPLACE "+" "x" name ${compiler})
        assignops_single_file_lesson_cases(${name} lesson ${found}
            ${assignops_single_file_std} ${assignops_build_flags})
    endforeach()
endif()
