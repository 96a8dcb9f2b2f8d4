# The lesson as one file that any C++ compiler builds alone, for a learner
# who pastes it into an IDE or an online compiler: main.cpp as it stands,
# with console.h in place of its #include and, after main, the Windows and
# the POSIX code of the platform layer, chosen by the compiler's _WIN32.
# It is made from those files at every build, never edited by hand.
#
# Included, assignops_single_file_lesson(OUTPUT [WINDOWS_TEXT COPY]) adds
# the target single_file_lesson that writes OUTPUT (and COPY, the same as
# Windows text) and names OUTPUT in ASSIGNOPS_SINGLE_FILE_LESSON, a global
# property and a variable of the caller's scope. Run with cmake -P, it
# writes the file: -DSOURCE=checkout -DOUTPUT=file [-DWINDOWS_TEXT=file]
# -DCOMMAND="the command that builds it".

if(CMAKE_SCRIPT_MODE_FILE)
    # read_part(VARIABLE FILE): FILE's text, without the #include of
    # console.h that a platform file begins with.
    function(read_part variable file)
        file(READ ${SOURCE}/${file} text)
        string(REPLACE "#include \"console.h\"\n" "" folded "${text}")
        if(folded STREQUAL text)
            message(FATAL_ERROR "${file} does not include console.h as it did: fold it in by hand no more")
        endif()
        set(${variable} "${folded}" PARENT_SCOPE)
    endfunction()

    file(READ ${SOURCE}/main.cpp lesson)
    file(READ ${SOURCE}/platform/console.h header)
    read_part(windows platform/console_windows.cpp)
    read_part(posix platform/console_posix.cpp)

    # main.cpp includes console.h on one line of its own, once.
    string(REGEX MATCHALL "\n#include \"console.h\"[^\n]*\n" includes "${lesson}")
    list(LENGTH includes count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "main.cpp should include console.h once, on a line of its own; it does ${count} times")
    endif()
    set(rule "// ---------------------------------------------------------------------------")
    string(REPLACE "${includes}" "\n${rule}
// Not part of the lesson: platform/console.h, which main.cpp includes.
${rule}
${header}${rule}
" lesson "${lesson}")

    file(WRITE ${OUTPUT}.new "// assignops-lesson.cpp: the lesson, main.cpp, with the few platform functions
// it calls folded in, so that this one file builds alone with any C++17
// compiler, on Windows as on Linux:
//
//     ${COMMAND}
//
// It is made from main.cpp and the files of platform/ each time assignops is
// built: a change made here is lost; make it in those files.

${lesson}
${rule}
// Not part of the lesson: what main() calls above, for Windows
// (platform/console_windows.cpp) and for every other system
// (platform/console_posix.cpp).
${rule}
#if defined(_WIN32)
${windows}#else
${posix}#endif
")
    file(RENAME ${OUTPUT}.new ${OUTPUT})
    if(WINDOWS_TEXT)
        include(${SOURCE}/packaging/windows_text.cmake)
        file(READ ${OUTPUT} text)
        assignops_windows_string(text)
        file(WRITE ${WINDOWS_TEXT} "${text}")
    endif()
    return()
endif()

function(assignops_single_file_lesson output)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "WINDOWS_TEXT" "")
    set(outputs ${output})
    set(windows_text "")
    if(arg_WINDOWS_TEXT)
        list(APPEND outputs ${arg_WINDOWS_TEXT})
        set(windows_text -DWINDOWS_TEXT=${arg_WINDOWS_TEXT})
    endif()
    get_filename_component(name ${output} NAME)
    set(sources
        ${PROJECT_SOURCE_DIR}/main.cpp
        ${PROJECT_SOURCE_DIR}/platform/console.h
        ${PROJECT_SOURCE_DIR}/platform/console_windows.cpp
        ${PROJECT_SOURCE_DIR}/platform/console_posix.cpp)
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUTPUT=${output}
            ${windows_text}
            "-DCOMMAND=g++ -std=c++${ASSIGNOPS_CXX_STANDARD} ${name} -o assignops"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        DEPENDS ${sources} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
            ${PROJECT_SOURCE_DIR}/packaging/windows_text.cmake
        COMMENT "Folding the platform code into the lesson: ${name}"
        VERBATIM)
    add_custom_target(single_file_lesson ALL DEPENDS ${outputs})
    set_property(GLOBAL PROPERTY ASSIGNOPS_SINGLE_FILE_LESSON ${output})
    set(ASSIGNOPS_SINGLE_FILE_LESSON ${output} PARENT_SCOPE)
endfunction()
