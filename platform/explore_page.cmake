# The explore page: the lesson with two values a learner chooses, a and the
# value step 6 starts from, built once for each standard (C++17 and C++20)
# with the undefined behaviour sanitizer, its first report fatal, and run
# in the browser from a fresh module each time. The program is main.cpp
# itself: a copy of it whose two lines
#     const std::int32_t a = 21;
#     c = 200;
# call explored_a() and explored_start() (explore.h, explore_web.cpp)
# instead, made at build time; the build stops, saying why, when main.cpp
# no longer has those lines.
#
# Included, it defines assignops_explore_page(SOURCE PAGE LESSON_PAGE):
# PAGE, one HTML file with both programs and the notices of what their
# links took in, made from explore.html.in, linking to LESSON_PAGE (the
# lesson's page beside it). It sets ASSIGNOPS_EXPLORE_PAGE and
# ASSIGNOPS_EXPLORE_NOTICES (the notices as Windows text, for the web zip)
# in the caller's scope, and ASSIGNOPS_EXPLORE_PAGE_NOTICES to those the page
# carries. Run with cmake -P, it does one step, MODE:
#   variant  SOURCE, the lesson; VARIANT, the copy to write; FACTS, where
#            to write the lines the copy changed
#   maps     MAPS, the links' maps (a list, | between); MAP, the one to write
#   text     NOTICES, the notices; WINDOWS_NOTICES, the copy as Windows text
#   page     TEMPLATE, FACTS, SOURCE, MODULES (a list, | between: one .js
#            for each standard, in STANDARDS' order), STANDARDS, NOTICES,
#            LICENSE (the program's own, which the page carries too),
#            NOTES (doc/lesson-notes.md, whose claims of what an edit does
#            CI checks), COMPILE (the options each program is compiled
#            with), LESSON_PAGE, PAGE, NAME, VERSION, PYTHON (the python3
#            of web_page.cmake, which gives the policy the scripts' hashes)

# The two lines the copy replaces, and what it puts in their place.
set(assignops_explore_a_line "    const std::int32_t a = 21;")
set(assignops_explore_a_built "    const std::int32_t a = explored_a();")
set(assignops_explore_start_line "    c = 200;")
set(assignops_explore_start_built "    c = explored_start();")

if(NOT CMAKE_SCRIPT_MODE_FILE)
    # What each program is compiled and linked with: the checks, and the
    # first undefined step fatal, as the lesson's checking build has it.
    set(ASSIGNOPS_EXPLORE_CHECKS -fsanitize=undefined -fno-sanitize-recover=all)
    set(ASSIGNOPS_EXPLORE_STANDARDS 17 20)

    function(assignops_explore_page source page lesson_page)
        set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
        set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
        set(folder ${PROJECT_BINARY_DIR}/explore)
        set(variant ${folder}/main.cpp)
        set(facts ${folder}/variant-facts.cmake)
        add_custom_command(OUTPUT ${variant} ${facts}
            COMMAND ${CMAKE_COMMAND} -DMODE=variant -DSOURCE=${source}
                -DVARIANT=${variant} -DFACTS=${facts} -P ${script}
            DEPENDS ${source} ${script}
            COMMENT "Making the explore page's program from ${source}"
            VERBATIM)
        set(modules "")
        set(maps "")
        set(targets "")
        foreach(standard IN LISTS ASSIGNOPS_EXPLORE_STANDARDS)
            set(target assignops_explore_cxx${standard})
            add_executable(${target} ${variant} ${here}/console_web.cpp ${here}/explore_web.cpp)
            set_target_properties(${target} PROPERTIES
                CXX_STANDARD ${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
                RUNTIME_OUTPUT_DIRECTORY ${folder})
            target_include_directories(${target} PRIVATE ${here})
            # The page starts a fresh instance for every run from the
            # factory each module defines under its own name.
            target_link_options(${target} PRIVATE ${ASSIGNOPS_EXPLORE_CHECKS}
                ${ASSIGNOPS_WEB_LINK_OPTIONS} -sMODULARIZE=1 -sEXPORT_NAME=${target})
            # What the link took in, for the notices, as
            # packaging/notices/notices.cmake has the lesson's link list it.
            target_link_options(${target} PRIVATE LINKER:--trace)
            set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER
                "${CMAKE_COMMAND};${ASSIGNOPS_EMSCRIPTEN_TOOL_SETTINGS};-DTRACE=ON;-P;${ASSIGNOPS_EMSCRIPTEN_TOOL_SCRIPT};--")
            list(APPEND targets ${target})
            list(APPEND modules $<TARGET_FILE:${target}>)
            list(APPEND maps $<TARGET_FILE:${target}>.map)
        endforeach()
        # Only the lesson's copy is checked, and read with explore.h first.
        # (What the checks report names its file as the compiler was given
        # it: console_web.cpp, checked, would hold the source folder's
        # path, and the page would differ with the folder it was built in.)
        set_source_files_properties(${variant} PROPERTIES
            COMPILE_OPTIONS "${ASSIGNOPS_EXPLORE_CHECKS};-include;${here}/explore.h"
            OBJECT_DEPENDS ${here}/explore.h)
        list(JOIN modules "|" modules)
        list(JOIN maps "|" maps)
        list(JOIN ASSIGNOPS_EXPLORE_STANDARDS "|" standards)
        # What the page says each program was compiled with: the options
        # that make its code, not the warnings, which make none (a build
        # with strict warnings gives the same page, byte for byte).
        string(TOUPPER "${CMAKE_BUILD_TYPE}" configuration)
        separate_arguments(compile UNIX_COMMAND
            "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${configuration}}")
        list(FILTER compile EXCLUDE REGEX "^-W|^-pedantic")
        list(APPEND compile ${ASSIGNOPS_EXPLORE_CHECKS})
        list(JOIN compile " " compile)

        # The notices of what either link took in, by the same table and
        # sections as the lesson's.
        set(map ${folder}/explore.map)
        set(notices ${folder}/THIRD-PARTY-NOTICES.txt)
        set(windows_notices ${folder}/windows/THIRD-PARTY-NOTICES-explore.txt)
        set(notices_script ${PROJECT_SOURCE_DIR}/packaging/notices/notices.cmake)
        find_program(ASSIGNOPS_DPKG_QUERY dpkg-query)
        mark_as_advanced(ASSIGNOPS_DPKG_QUERY)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
            OUTPUT_VARIABLE target_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        file(GLOB notices_inputs ${PROJECT_SOURCE_DIR}/packaging/notices/*.txt
            ${PROJECT_SOURCE_DIR}/packaging/notices/*.cmake
            ${PROJECT_SOURCE_DIR}/packaging/licenses/*)
        add_custom_command(OUTPUT ${notices} ${windows_notices}
            COMMAND ${CMAKE_COMMAND} -DMODE=maps "-DMAPS=${maps}" -DMAP=${map} -P ${script}
            COMMAND ${CMAKE_COMMAND}
                -DMAP=${map}
                -DPROGRAM=${folder}/explore
                -DREADELF=
                -DDPKG_QUERY=${ASSIGNOPS_DPKG_QUERY}
                -DNOTICES=${notices}
                -DWINDOWS=FALSE
                -DCOPYRIGHT_IN=
                -DCOPYRIGHT=
                -DFACTS=${folder}/linked-facts.cmake
                -DVERSION=${PROJECT_VERSION}
                -DTARGET=${target_name}
                -DLICENSE_NAME=LICENSE.txt
                -P ${notices_script}
            COMMAND ${CMAKE_COMMAND} -DMODE=text -DNOTICES=${notices}
                -DWINDOWS_NOTICES=${windows_notices} -P ${script}
            DEPENDS ${targets} ${notices_inputs} ${notices_script} ${script}
                ${PROJECT_SOURCE_DIR}/packaging/sbom/components.cmake
            COMMENT "Writing the notices of what the explore page's links took in"
            VERBATIM)

        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND}
                -DMODE=page
                -DTEMPLATE=${here}/explore.html.in
                -DFACTS=${facts}
                -DSOURCE=${source}
                "-DMODULES=${modules}"
                "-DSTANDARDS=${standards}"
                -DNOTICES=${notices}
                -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
                -DNOTES=${PROJECT_SOURCE_DIR}/doc/lesson-notes.md
                "-DCOMPILE=${compile}"
                -DLESSON_PAGE=${lesson_page}
                -DPAGE=${page}
                -DNAME=${PROJECT_NAME}
                -DVERSION=${PROJECT_VERSION}
                -DPYTHON=${ASSIGNOPS_PAGE_PYTHON}
                -P ${script}
            DEPENDS ${targets} ${facts} ${source} ${notices} ${PROJECT_SOURCE_DIR}/LICENSE ${here}/explore.html.in
                ${PROJECT_SOURCE_DIR}/doc/lesson-notes.md ${script} ${here}/page_text.cmake
                ${here}/page_policy.py
            COMMENT "Making the explore page"
            VERBATIM)
        add_custom_target(assignops_explore_page ALL DEPENDS ${page} ${windows_notices})
        set(ASSIGNOPS_EXPLORE_PAGE ${page} PARENT_SCOPE)
        set(ASSIGNOPS_EXPLORE_NOTICES ${windows_notices} PARENT_SCOPE)
        set(ASSIGNOPS_EXPLORE_PAGE_NOTICES ${notices} PARENT_SCOPE)
    endfunction()
    return()
endif()

cmake_policy(VERSION 3.25)

# Sets OUT to the number of the line of TEXT that is exactly LINE, which
# must be there once.
function(line_number text line out)
    string(FIND "${text}" "\n${line}\n" at)
    string(FIND "${text}" "\n${line}\n" last REVERSE)
    if(at EQUAL -1 OR NOT at EQUAL last)
        if(at EQUAL -1)
            set(how "no longer has the line")
        else()
            set(how "has more than one line")
        endif()
        message(FATAL_ERROR
            "assignops: ${SOURCE} ${how}\n${line}\n"
            "which the explore page's program replaces to take a value from the page. "
            "Give main.cpp that line once again, or change platform/explore_page.cmake "
            "with it (and the claims of doc/lesson-notes.md that edit it).")
    endif()
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}\n")
    list(LENGTH breaks number)
    math(EXPR number "${number} + 1")
    set(${out} ${number} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/page_text.cmake)

if(MODE STREQUAL "variant")
    file(READ ${SOURCE} text)
    line_number("${text}" "${assignops_explore_a_line}" a_number)
    line_number("${text}" "${assignops_explore_start_line}" start_number)
    string(REPLACE "\n${assignops_explore_a_line}\n" "\n${assignops_explore_a_built}\n"
        text "${text}")
    string(REPLACE "\n${assignops_explore_start_line}\n" "\n${assignops_explore_start_built}\n"
        text "${text}")
    # The #line keeps every line's number, and has the checks' reports
    # name the file main.cpp, wherever the build folder is.
    file(WRITE ${VARIANT} "#line 1 \"main.cpp\"\n${text}")
    file(WRITE ${FACTS}
        "set(a_number ${a_number})\n"
        "set(start_number ${start_number})\n")
    return()
endif()

if(MODE STREQUAL "maps")
    string(REPLACE "|" ";" maps "${MAPS}")
    set(merged "")
    foreach(each IN LISTS maps)
        file(READ ${each} text)
        string(APPEND merged "${text}")
    endforeach()
    file(WRITE ${MAP} "${merged}")
    return()
endif()

if(MODE STREQUAL "text")
    include(${CMAKE_CURRENT_LIST_DIR}/../packaging/windows_text.cmake)
    file(READ ${NOTICES} text)
    assignops_windows_string(text)
    file(WRITE ${WINDOWS_NOTICES} "${text}")
    return()
endif()

if(NOT MODE STREQUAL "page")
    message(FATAL_ERROR "explore_page.cmake: unknown MODE '${MODE}'")
endif()

include(${FACTS})
file(READ ${TEMPLATE} page)
file(READ ${SOURCE} source)
file(READ ${NOTICES} notices)
# The page carries the program's own licence too, and shows its copyright
# line, so that it may be served alone.
file(READ ${LICENSE} license)
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REGEX MATCH "(^|\n)(Copyright [^\n]+)" copyright "${license}")
set(copyright "${CMAKE_MATCH_2}")
if(NOT copyright)
    message(FATAL_ERROR "assignops: ${LICENSE} has no Copyright line for the explore page to show")
endif()
string(REPLACE "|" ";" modules "${MODULES}")
string(REPLACE "|" ";" standards "${STANDARDS}")

# Each module goes inside a <script> element of its own.
set(programs "")
foreach(module IN LISTS modules)
    file(READ ${module} text)
    script_text(text ${module})
    string(APPEND programs "<script>\n${text}\n</script>\n")
endforeach()

# The standards the learner chooses from, each a radio button.
set(choices "")
set(first TRUE)
foreach(standard IN LISTS standards)
    set(checked "")
    if(first)
        set(checked " checked")
        set(first FALSE)
    endif()
    string(APPEND choices
        "      <label><input type=\"radio\" name=\"std\" value=\"c++${standard}\"${checked}> C++${standard}</label>\n")
endforeach()

# What CI recorded: the notes' claims of what an edit does, each a comment
# of its own line, which .ci/build_lesson tries on every change; the page
# reads those that edit a's line or step 6's start. (A ; would split
# CMake's lists: it is held as %SEMICOLON% meanwhile.)
file(READ ${NOTES} notes)
string(REPLACE ";" "%SEMICOLON%" notes "${notes}")
string(REGEX MATCHALL "\n<!-- check[^\n:]*: edit [^\n]*-->" claims "${notes}")
list(JOIN claims "" claims)
string(REPLACE "%SEMICOLON%" ";" claims "${claims}")
string(REGEX REPLACE "^\n" "" claims "${claims}")
if(claims STREQUAL "")
    message(FATAL_ERROR "assignops: ${NOTES} makes no claim of what an edit does")
endif()
escape_html(claims)

escape_html(source)
escape_html(notices)
escape_html(license)
escape_html(copyright)
foreach(line a_line a_built start_line start_built)
    set(${line} "${assignops_explore_${line}}")
    escape_html(${line})
endforeach()
cmake_path(GET LESSON_PAGE FILENAME lesson_page)
escape_html(COMPILE)

# Each field once, the programs last: nothing filled in earlier is read
# again.
foreach(field NAME VERSION a_number start_number a_line a_built start_line start_built
        lesson_page COMPILE choices claims source notices license copyright)
    string(REPLACE "%${field}%" "${${field}}" page "${page}")
endforeach()
string(REPLACE "%PROGRAMS%" "${programs}" page "${page}")
write_page(${PAGE} "${page}")
