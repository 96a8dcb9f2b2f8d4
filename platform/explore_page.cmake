# The explore page: the lesson with every constant a learner chooses (a,
# the value step 6 starts from, the two shift counts and the operands of
# &=, ^= and |=), the type of a and c, the standard, and an edit that the
# lesson's notes talk about. What runs is main.cpp itself, made at build
# time into one copy for each edit, in which
#     int main()
# is a function template over the type of a and c, and each constant's line
# calls what explore.h gives in its place; the build stops, saying why,
# when main.cpp no longer has one of those lines. Each copy is compiled for
# C++17 and for C++20, with the undefined behaviour sanitizer (its first
# report fatal) and without it, optimised as the release is; all of them,
# one instantiation a type, are linked into one WebAssembly module, and
# programs.cpp (made here too) gives main the one the page asks for. The
# warnings of each copy, compiled with -Wall -Wextra, are recorded for the
# page to show.
#
# Included, it defines assignops_explore_page(SOURCE PAGE LESSON_PAGE):
# PAGE, one HTML file with the module and the notices of what its link took
# in, made from explore.html.in, linking to LESSON_PAGE (the lesson's page
# beside it). It sets ASSIGNOPS_EXPLORE_PAGE and ASSIGNOPS_EXPLORE_NOTICES
# (the notices as Windows text, for the web zip) in the caller's scope, and
# ASSIGNOPS_EXPLORE_PAGE_NOTICES to those the page carries. Run with
# cmake -P, it does one step, MODE:
#   variant   SOURCE, the lesson; EDIT, the edit's name (lesson: none);
#             VARIANT, the copy to write
#   programs  PROGRAMS, the file to write: main, calling the program the
#             page chose
#   maps      MAPS, the links' maps (a list, | between); MAP, the one to write
#   text      NOTICES, the notices; WINDOWS_NOTICES, the copy as Windows text
#   page      TEMPLATE, SOURCE, GLUE (the module's JavaScript), WASM (its
#             WebAssembly), GZIP, BASE64 (the tools), WARNINGS_DIR, NOTICES,
#             LICENSE (the program's own, which the page carries too),
#             NOTES (doc/lesson-notes.md, whose claims of what an edit does
#             CI checks), COMPILE (the options each program is compiled
#             with), LESSON_PAGE, PAGE, NAME, VERSION, PYTHON (the python3 of web_page.cmake, which
#             gives the policy the scripts' hashes)

# The lines of main.cpp that the copy replaces, and what it puts in their
# place, each under the page's name for it (c: the declaration of c, whose
# type is chosen with a's). The page's values 0 to 4 are of the type of c,
# 5 and 6 the shift counts (int).
set(assignops_explore_keys a c start shl shr and xor or main)
set(assignops_explore_line_a "    const std::int32_t a = 21;")
set(assignops_explore_built_a "    const T a = explored_value<T>(0);")
set(assignops_explore_line_c "    std::int32_t c;")
set(assignops_explore_built_c "    T c;")
set(assignops_explore_line_start "    c = 200;")
set(assignops_explore_built_start "    c = explored_value<T>(1);")
set(assignops_explore_line_shl "    c <<= 2;")
set(assignops_explore_built_shl "    c <<= explored_count(5);")
set(assignops_explore_line_shr "    c >>= 2;")
set(assignops_explore_built_shr "    c >>= explored_count(6);")
set(assignops_explore_line_and "    c &= 2;")
set(assignops_explore_built_and "    c &= explored_value<T>(2);")
set(assignops_explore_line_xor "    c ^= 2;")
set(assignops_explore_built_xor "    c ^= explored_value<T>(3);")
set(assignops_explore_line_or "    c |= 2;")
set(assignops_explore_built_or "    c |= explored_value<T>(4);")
set(assignops_explore_line_main "int main()")
set(assignops_explore_built_main
    "namespace EXPLORED_BUILD { template <typename T> int explored_%EDIT%()")
# The edits: the line each changes, and what takes its place (nothing: the
# line goes).
set(assignops_explore_edits compare no-first plus-typo xor-pow)
set(assignops_explore_edit_compare_line "    c = a;")
set(assignops_explore_edit_compare_by "    c == a;")
set(assignops_explore_edit_no-first_line "    c = a;")
set(assignops_explore_edit_no-first_by "")
set(assignops_explore_edit_plus-typo_line "    c += a;")
set(assignops_explore_edit_plus-typo_by "    c =+ a;")
# (Its line is the one that would take ^='s value: that value goes unused.)
set(assignops_explore_edit_xor-pow_line "    c ^= 2;")
set(assignops_explore_edit_xor-pow_by "    c = 2 ^ 2;")
# The types of a and c, each in <cstdint>.
set(assignops_explore_types int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t)

if(NOT CMAKE_SCRIPT_MODE_FILE)
    # The checks, and the first undefined step fatal, as the lesson's
    # checking build has it.
    set(ASSIGNOPS_EXPLORE_CHECKS -fsanitize=undefined -fno-sanitize-recover=all)
    set(ASSIGNOPS_EXPLORE_STANDARDS 17 20)

    function(assignops_explore_page source page lesson_page)
        set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
        set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
        set(folder ${PROJECT_BINARY_DIR}/explore)
        set(edits lesson ${assignops_explore_edits})
        set(variants "")
        foreach(edit IN LISTS edits)
            set(variant ${folder}/${edit}.cpp)
            add_custom_command(OUTPUT ${variant}
                COMMAND ${CMAKE_COMMAND} -DMODE=variant -DSOURCE=${source} -DEDIT=${edit}
                    -DVARIANT=${variant} -P ${script}
                DEPENDS ${source} ${script}
                COMMENT "Making the explore page's program (${edit}) from ${source}"
                VERBATIM)
            list(APPEND variants ${variant})
        endforeach()
        list(JOIN ASSIGNOPS_EXPLORE_STANDARDS "|" standards)
        set(programs ${folder}/programs.cpp)
        add_custom_command(OUTPUT ${programs}
            COMMAND ${CMAKE_COMMAND} -DMODE=programs -DPROGRAMS=${programs}
                "-DSTANDARDS=${standards}" -P ${script}
            DEPENDS ${script}
            COMMENT "Making the explore page's choice of program"
            VERBATIM)

        # Each copy for each standard, checked and not: the unchecked one is
        # what "undefined" does in a build as the release makes it. Their
        # warnings are recorded below, with the same options in every
        # build, so none are shown here.
        set(builds "")
        set(warnings "")
        foreach(standard IN LISTS ASSIGNOPS_EXPLORE_STANDARDS)
            foreach(check checked unchecked)
                set(build assignops_explore_cxx${standard}_${check})
                add_library(${build} OBJECT ${variants})
                set_target_properties(${build} PROPERTIES
                    CXX_STANDARD ${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
                target_include_directories(${build} PRIVATE ${here})
                target_compile_definitions(${build} PRIVATE EXPLORED_BUILD=cxx${standard}_${check})
                target_compile_options(${build} PRIVATE -include ${here}/explore.h -w
                    $<$<STREQUAL:${check},checked>:${ASSIGNOPS_EXPLORE_CHECKS}>)
                set_property(TARGET ${build} APPEND PROPERTY OBJECT_DEPENDS ${here}/explore.h)
                list(APPEND builds $<TARGET_OBJECTS:${build}>)
            endforeach()
            foreach(edit IN LISTS edits)
                set(recorded ${folder}/warnings/${edit}-cxx${standard}.txt)
                add_custom_command(OUTPUT ${recorded}
                    COMMAND ${CMAKE_COMMAND} ${ASSIGNOPS_EMSCRIPTEN_TOOL_SETTINGS}
                        -DWARNINGS=${recorded} -P ${ASSIGNOPS_EMSCRIPTEN_TOOL_SCRIPT} --
                        ${CMAKE_CXX_COMPILER} -std=c++${standard} -fsyntax-only -Wall -Wextra
                        ${ASSIGNOPS_EXPLORE_CHECKS} -DEXPLORED_BUILD=cxx${standard}_checked
                        -I${here} -include ${here}/explore.h ${folder}/${edit}.cpp
                    DEPENDS ${folder}/${edit}.cpp ${here}/explore.h ${here}/console.h
                        ${ASSIGNOPS_EMSCRIPTEN_TOOL_SCRIPT}
                    COMMENT "Recording the warnings of the explore page's program (${edit}, C++${standard})"
                    VERBATIM)
                list(APPEND warnings ${recorded})
            endforeach()
        endforeach()

        set(target assignops_explore)
        add_executable(${target} ${programs} ${here}/console_web.cpp ${here}/explore_web.cpp ${builds})
        set_target_properties(${target} PROPERTIES
            CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
            RUNTIME_OUTPUT_DIRECTORY ${folder})
        target_include_directories(${target} PRIVATE ${here})
        # The page decodes and compiles the WebAssembly once, when it first
        # needs it, and starts a fresh instance of it for every run, from
        # the factory the module defines: so the module is not one file
        # with its WebAssembly inside, which would be decoded as the page
        # loads, and again at every run.
        set(link_options ${ASSIGNOPS_WEB_LINK_OPTIONS})
        list(REMOVE_ITEM link_options -sSINGLE_FILE=1)
        # Two instances a run, and a learner may run hundreds: each has half
        # the memory Emscripten gives by default (the sanitizer's report
        # needs more than 1 MB: with that, it stopped for want of memory;
        # 4 MB was enough).
        target_link_options(${target} PRIVATE ${ASSIGNOPS_EXPLORE_CHECKS}
            ${link_options} -sMODULARIZE=1 -sEXPORT_NAME=${target} -sTOTAL_STACK=256KB -sINITIAL_MEMORY=8MB)
        # What the link took in, for the notices, as
        # packaging/notices/notices.cmake has the lesson's link list it.
        target_link_options(${target} PRIVATE LINKER:--trace)
        set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER
            "${CMAKE_COMMAND};${ASSIGNOPS_EMSCRIPTEN_TOOL_SETTINGS};-DTRACE=ON;-P;${ASSIGNOPS_EMSCRIPTEN_TOOL_SCRIPT};--")
        set(glue $<TARGET_FILE:${target}>)
        set(wasm ${folder}/${target}.wasm)
        set(maps ${glue}.map)
        # What the page says each program was compiled with: the options
        # that make its code, not the warnings, which make none (a build
        # with strict warnings gives the same page, byte for byte).
        string(TOUPPER "${CMAKE_BUILD_TYPE}" configuration)
        separate_arguments(compile UNIX_COMMAND
            "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${configuration}}")
        list(FILTER compile EXCLUDE REGEX "^-W|^-pedantic")
        list(JOIN compile " " compile)

        list(JOIN ASSIGNOPS_EXPLORE_CHECKS " " checks)
        # The page carries the WebAssembly compressed, as text (gzip's,
        # base64 of coreutils).
        find_program(ASSIGNOPS_BASE64 base64 REQUIRED)
        find_program(ASSIGNOPS_GZIP gzip REQUIRED)
        mark_as_advanced(ASSIGNOPS_BASE64 ASSIGNOPS_GZIP)

        # The notices of what the link took in, by the same table and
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
            DEPENDS ${target} ${notices_inputs} ${notices_script} ${script}
                ${PROJECT_SOURCE_DIR}/packaging/sbom/components.cmake
            COMMENT "Writing the notices of what the explore page's link took in"
            VERBATIM)

        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND}
                -DMODE=page
                -DTEMPLATE=${here}/explore.html.in
                -DSOURCE=${source}
                -DGLUE=${glue}
                -DWASM=${wasm}
                -DWARNINGS_DIR=${folder}/warnings
                "-DSTANDARDS=${standards}"
                "-DCHECKS=${checks}"
                -DBASE64=${ASSIGNOPS_BASE64}
                -DGZIP=${ASSIGNOPS_GZIP}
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
            DEPENDS ${target} ${warnings} ${source} ${notices} ${PROJECT_SOURCE_DIR}/LICENSE ${here}/explore.html.in
                ${PROJECT_SOURCE_DIR}/doc/lesson-notes.md ${script} ${here}/page_text.cmake
                ${here}/step_card.js ${here}/step_card.css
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

# Stops the build when TEXT has not exactly once the line LINE.
function(line_once text line)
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
            "which the explore page's program replaces to take a value from the page, or "
            "edits as the lesson's notes suggest. Give main.cpp that line once again, or "
            "change platform/explore_page.cmake with it (and the claims of "
            "doc/lesson-notes.md that edit it).")
    endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/page_text.cmake)

if(MODE STREQUAL "variant")
    file(READ ${SOURCE} text)
    foreach(key IN LISTS assignops_explore_keys)
        line_once("${text}" "${assignops_explore_line_${key}}")
    endforeach()
    set(line "")
    if(NOT EDIT STREQUAL "lesson")
        if(NOT EDIT IN_LIST assignops_explore_edits)
            message(FATAL_ERROR "explore_page.cmake: no edit '${EDIT}'")
        endif()
        set(line "${assignops_explore_edit_${EDIT}_line}")
        set(by "${assignops_explore_edit_${EDIT}_by}")
        line_once("${text}" "${line}")
        # An edit that takes the line away takes its line end with it, so
        # that the numbers of the lines below are those of the edited file.
        if(by STREQUAL "")
            string(REPLACE "\n${line}\n" "\n" text "${text}")
        else()
            string(REPLACE "\n${line}\n" "\n${by}\n" text "${text}")
        endif()
    endif()
    string(REPLACE "-" "_" name "${EDIT}")
    foreach(key IN LISTS assignops_explore_keys)
        if(NOT EDIT STREQUAL "lesson" AND assignops_explore_line_${key} STREQUAL line)
            continue()
        endif()
        string(REPLACE "%EDIT%" "${name}" by "${assignops_explore_built_${key}}")
        string(REPLACE "\n${assignops_explore_line_${key}}\n" "\n${by}\n" text "${text}")
    endforeach()
    # The #line keeps every line's number, and has the checks' reports
    # name the file main.cpp, wherever the build folder is. Below the
    # lesson, out of its lines, the end of the namespace and a function for
    # each type.
    set(instances "")
    foreach(type IN LISTS assignops_explore_types)
        string(APPEND instances "template int explored_${name}<std::${type}>();\n")
    endforeach()
    file(WRITE ${VARIANT} "#line 1 \"main.cpp\"\n${text}${instances}} // namespace EXPLORED_BUILD\n")
    return()
endif()

if(MODE STREQUAL "programs")
    # Every program, in the page's order: the standard, then checked before
    # unchecked, the edit (the lesson first), the type.
    string(REPLACE "|" ";" standards "${STANDARDS}")
    set(edit_names lesson)
    foreach(edit IN LISTS assignops_explore_edits)
        string(REPLACE "-" "_" name "${edit}")
        list(APPEND edit_names ${name})
    endforeach()
    set(declarations "")
    set(table "")
    set(count 0)
    foreach(standard IN LISTS standards)
        foreach(check checked unchecked)
            set(build cxx${standard}_${check})
            string(APPEND declarations "namespace ${build} {\n")
            foreach(name IN LISTS edit_names)
                string(APPEND declarations "template <typename T> int explored_${name}();\n")
                foreach(type IN LISTS assignops_explore_types)
                    string(APPEND table "    ${build}::explored_${name}<std::${type}>,\n")
                    math(EXPR count "${count} + 1")
                endforeach()
            endforeach()
            string(APPEND declarations "}\n")
        endforeach()
    endforeach()
    file(WRITE ${PROGRAMS}
        "// Made by platform/explore_page.cmake: the page's programs, and main,\n"
        "// which runs the one the page chose.\n"
        "#include <cstdint>\n\n#include \"explore.h\"\n\n${declarations}\n"
        "int main()\n{\n    static int (*const programs[${count}])() = {\n${table}    };\n"
        "    const int chosen = explored_program();\n"
        "    return chosen >= 0 && chosen < ${count} ? programs[chosen]() : 2;\n}\n")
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

# TEXT as a JSON string, which may go inside a <script> element (and, with
# no ; in it, in a CMake list).
function(json_string text out)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(REPLACE "\t" "\\t" text "${text}")
    string(REPLACE "<" "\\u003c" text "${text}")
    string(REPLACE ";" "\\u003b" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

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
string(REPLACE "|" ";" standards "${STANDARDS}")

file(READ ${GLUE} glue)
script_text(glue ${GLUE})
# Compressed, the page is a third of the size, and a browser opens it
# sooner; it decompresses the WebAssembly when it first runs it.
execute_process(COMMAND ${GZIP} -9nc ${WASM} COMMAND ${BASE64} -w 0
    OUTPUT_VARIABLE wasm RESULTS_VARIABLE statuses)
if(NOT statuses STREQUAL "0;0" OR wasm STREQUAL "")
    message(FATAL_ERROR "assignops: ${GZIP} and ${BASE64} could not read ${WASM} (${statuses})")
endif()

# What the page's script needs to know of the build, as JSON: the
# standards, types, constants and edits, in the programs' order, and each
# edit's warnings.
set(parts "")
foreach(standard IN LISTS standards)
    list(APPEND parts "\"c++${standard}\"")
endforeach()
list(JOIN parts "," json_standards)
set(parts "")
foreach(type IN LISTS assignops_explore_types)
    list(APPEND parts "\"${type}\"")
endforeach()
list(JOIN parts "," json_types)
set(parts "")
foreach(key IN LISTS assignops_explore_keys)
    json_string("${assignops_explore_line_${key}}" line)
    json_string("${assignops_explore_built_${key}}" by)
    list(APPEND parts "{\"key\":\"${key}\",\"line\":${line},\"built\":${by}}")
endforeach()
list(JOIN parts "," json_lines)
set(parts "")
foreach(edit lesson ${assignops_explore_edits})
    set(recorded "")
    foreach(standard IN LISTS standards)
        file(READ ${WARNINGS_DIR}/${edit}-cxx${standard}.txt said)
        json_string("${said}" said)
        list(APPEND recorded "\"c++${standard}\":${said}")
    endforeach()
    list(JOIN recorded "," recorded)
    if(edit STREQUAL "lesson")
        list(APPEND parts "{\"name\":\"lesson\",\"warnings\":{${recorded}}}")
    else()
        json_string("${assignops_explore_edit_${edit}_line}" line)
        json_string("${assignops_explore_edit_${edit}_by}" by)
        list(APPEND parts "{\"name\":\"${edit}\",\"line\":${line},\"by\":${by},\"warnings\":{${recorded}}}")
    endif()
endforeach()
list(JOIN parts "," json_edits)
set(build "{\"standards\":[${json_standards}],\"types\":[${json_types}],\"lines\":[${json_lines}],\"edits\":[${json_edits}]}")

# The standards the learner chooses from, each a radio button, and the
# types, each an option.
set(choices "")
set(first TRUE)
foreach(standard IN LISTS standards)
    set(checked "")
    if(first)
        set(checked " checked")
        set(first FALSE)
    endif()
    string(APPEND choices
        "        <label><input type=\"radio\" name=\"std\" value=\"c++${standard}\"${checked}> C++${standard}</label>\n")
endforeach()
set(types "")
foreach(type IN LISTS assignops_explore_types)
    set(selected "")
    if(type STREQUAL "int32_t")
        set(selected " selected")
    endif()
    string(APPEND types "          <option value=\"${type}\"${selected}>std::${type}</option>\n")
endforeach()
set(edit_choices "          <option value=\"\" selected>none: main.cpp as it ships</option>\n")
foreach(edit IN LISTS assignops_explore_edits)
    set(shown "${assignops_explore_edit_${edit}_by}")
    string(STRIP "${assignops_explore_edit_${edit}_line}" line)
    string(STRIP "${shown}" shown)
    if(shown STREQUAL "")
        set(said "${line} deleted")
    else()
        set(said "${shown} for ${line}")
    endif()
    escape_html(said)
    string(APPEND edit_choices "          <option value=\"${edit}\">${said}</option>\n")
endforeach()

# What CI recorded: the notes' claims of what an edit does, each a comment
# of its own line, which .ci/build_lesson tries on every change; the page
# reads those whose experiment it can run. (A ; would split CMake's lists:
# it is held as %SEMICOLON% meanwhile.)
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
cmake_path(GET LESSON_PAGE FILENAME lesson_page)
escape_html(COMPILE)
escape_html(CHECKS)

# Each field once, the module last: nothing filled in earlier is read
# again.
foreach(field NAME VERSION lesson_page COMPILE CHECKS choices types edit_choices claims source
        notices license copyright build)
    string(REPLACE "%${field}%" "${${field}}" page "${page}")
endforeach()
# The step card, the lesson's page's own, and the module, last.
step_card_parts(card_script card_style)
string(REPLACE "%STEP_CARD_STYLE%" "${card_style}" page "${page}")
string(REPLACE "%STEP_CARD_SCRIPT%" "${card_script}" page "${page}")
string(REPLACE "%GLUE%" "${glue}" page "${page}")
string(REPLACE "%WASM%" "${wasm}" page "${page}")
write_page(${PAGE} "${page}")
