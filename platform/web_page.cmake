# The web page: the program's module (the .js that em++ links, with the
# WebAssembly inside it), the page's own script that is the program's
# console and steps through the lesson, and the lesson's source,
# highlighted, in one HTML file that needs nothing else, opened from a
# folder or from any web server.
#
# Included, it defines
#   assignops_web_page(TARGET SOURCE PAGE [NOTES FILE] [EXPECTED FILE]
#                      [NOTICES FILE] [LESSON_FILE FILE])
# PAGE is made from page.html.in after every link of TARGET, showing SOURCE;
# with NOTES, SOURCE is the lesson, which the page walks through step by
# step with each step's note; with EXPECTED, a browser that runs no script
# shows the lines in that file, as the lines the program prints; with
# NOTICES, the page carries FILE, the notices written after that link (a
# page that is distributed carries its own; a test's page has none); with
# LESSON_FILE, the page offers FILE, the lesson as one file that builds
# alone (the target single_file_lesson makes it), to download and to copy.
# Run with
# cmake -P, it makes one page, with these -D settings:
#   TEMPLATE  page.html.in
#   MODULE    the linked .js
#   SOURCE    the source to show; SOURCE_NAME what the page calls it
#   NOTES, EXPECTED, LESSON_FILE  as above (any may be empty)
#   PARTS     a folder for the parts page_parts.py makes from them
#   PYTHON    the python3 that has Pygments and Markdown (and gives the
#             page's policy its scripts' hashes, page_text.cmake)
#   PAGE      the page to write
#   NAME, VERSION, DESCRIPTION, HOMEPAGE  what the page says of the project
#   NOTICES, LICENSE  the notices of what the link took in (or nothing),
#             and the program's licence, which the page carries
#             (page_notices.cmake)

if(NOT CMAKE_SCRIPT_MODE_FILE)
    # The highlighting and the notes are made at build time by Debian's
    # python3-pygments and python3-markdown, with Debian's python3 first: one
    # that pyenv or a virtual environment put first on the PATH may lack
    # them.
    find_program(ASSIGNOPS_PAGE_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
    find_program(ASSIGNOPS_PAGE_PYTHON NAMES python3)
    mark_as_advanced(ASSIGNOPS_PAGE_PYTHON)
    set(failed 1)
    if(ASSIGNOPS_PAGE_PYTHON)
        execute_process(COMMAND ${ASSIGNOPS_PAGE_PYTHON} -c "import pygments, markdown"
            RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(failed)
        include(${CMAKE_CURRENT_LIST_DIR}/../cmake/needed_packages.cmake)
        assignops_debian_packages(web packages)
        message(FATAL_ERROR
            "The web page's source is highlighted, and its notes rendered, by python3 "
            "with Pygments and Markdown, which this machine lacks. On Debian: "
            "sudo apt-get install --no-install-recommends ${packages}")
    endif()

    function(assignops_web_page target source page)
        cmake_parse_arguments(PARSE_ARGV 3 arg "" "NOTES;EXPECTED;NOTICES;LESSON_FILE" "")
        set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
        # (Its name now, not through $<PATH:...>, which a , in the path
        # would split.)
        cmake_path(GET source FILENAME source_name)
        # (PAGE may hold a generator expression; the target's name does not.)
        set(parts ${CMAKE_CURRENT_BINARY_DIR}/${target}_page_parts/$<CONFIG>)
        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND}
                -DTEMPLATE=${PROJECT_SOURCE_DIR}/platform/page.html.in
                -DMODULE=$<TARGET_FILE:${target}>
                -DSOURCE=${source}
                -DSOURCE_NAME=${source_name}
                -DNOTES=${arg_NOTES}
                -DEXPECTED=${arg_EXPECTED}
                -DPARTS=${parts}
                -DPYTHON=${ASSIGNOPS_PAGE_PYTHON}
                -DPAGE=${page}
                -DNAME=${PROJECT_NAME}
                -DVERSION=${PROJECT_VERSION}
                "-DDESCRIPTION=${PROJECT_DESCRIPTION}"
                "-DHOMEPAGE=${ASSIGNOPS_HOMEPAGE}"
                -DNOTICES=${arg_NOTICES}
                -DLESSON_FILE=${arg_LESSON_FILE}
                -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
                -P ${script}
            DEPENDS ${target} ${source} ${arg_NOTES} ${arg_EXPECTED} ${arg_LESSON_FILE}
                ${PROJECT_SOURCE_DIR}/platform/page.html.in
                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page_parts.py ${script}
                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page_notices.cmake
                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page_text.cmake
                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/step_card.js
                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/step_card.css
                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page_policy.py
                ${PROJECT_SOURCE_DIR}/LICENSE
            COMMENT "Making the web page from ${target} and ${source_name}"
            VERBATIM)
        add_custom_target(${target}_page ALL DEPENDS ${page})
        if(arg_LESSON_FILE)
            add_dependencies(${target}_page single_file_lesson)
        endif()
    endfunction()
    return()
endif()

cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/page_text.cmake)

file(READ ${TEMPLATE} page)
file(READ ${MODULE} module)

# The parts made from the lesson's own files: the source highlighted, the
# walk-through's data and notes, and the lines for a browser without
# script.
set(options --source=${SOURCE} --out=${PARTS})
if(NOTES)
    list(APPEND options --notes=${NOTES})
endif()
if(EXPECTED)
    list(APPEND options --expected=${EXPECTED})
endif()
file(REMOVE_RECURSE ${PARTS})
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/page_parts.py ${options}
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "assignops: the page's parts could not be made from ${SOURCE}${NOTES}")
endif()
# Each part's field in the page, and its file.
set(parts SOURCE:source.html SOURCE_STYLE:source.css LESSON:lesson.html NOT_RUN:not-run.html)
foreach(part IN LISTS parts)
    string(REPLACE ":" ";" part "${part}")
    list(GET part 0 field)
    list(GET part 1 file)
    file(READ ${PARTS}/${file} part_${field})
endforeach()

# The module goes inside the page's <script> element, and the step's card
# inside the page's own script and style.
script_text(module ${MODULE})
step_card_parts(card_script card_style)

set(homepage "")
if(HOMEPAGE)
    escape_html(HOMEPAGE)
    set(homepage " They are at <a href=\"${HOMEPAGE}\">${HOMEPAGE}</a>.")
endif()
escape_html(DESCRIPTION)
escape_html(SOURCE_NAME)
# The lesson as one file, as the page's text, which its script offers.
set(lesson_file "")
set(lesson_file_name "")
if(LESSON_FILE)
    file(READ ${LESSON_FILE} lesson_file)
    escape_html(lesson_file)
    cmake_path(GET LESSON_FILE FILENAME lesson_file_name)
    escape_html(lesson_file_name)
endif()

# Every %FIELD% of the template is filled in one pass, from the start: what
# a field is filled with is never read again, so that a value that holds
# %PROGRAM%, say, stays that text.
set(fields NAME VERSION DESCRIPTION SOURCE_NAME HOMEPAGE PROGRAM STEP_CARD_SCRIPT STEP_CARD_STYLE
    LESSON_FILE LESSON_FILE_NAME)
set(value_NAME "${NAME}")
set(value_VERSION "${VERSION}")
set(value_DESCRIPTION "${DESCRIPTION}")
set(value_SOURCE_NAME "${SOURCE_NAME}")
set(value_HOMEPAGE "${homepage}")
set(value_PROGRAM "${module}")
set(value_STEP_CARD_SCRIPT "${card_script}")
set(value_STEP_CARD_STYLE "${card_style}")
set(value_LESSON_FILE "${lesson_file}")
set(value_LESSON_FILE_NAME "${lesson_file_name}")
foreach(part IN LISTS parts)
    string(REGEX REPLACE ":.*" "" field "${part}")
    list(APPEND fields ${field})
    set(value_${field} "${part_${field}}")
endforeach()
set(rest "${page}")
set(page "")
while(TRUE)
    set(first -1)
    foreach(field IN LISTS fields)
        string(FIND "${rest}" "%${field}%" at)
        if(NOT at EQUAL -1 AND (first EQUAL -1 OR at LESS first))
            set(first ${at})
            set(first_field ${field})
        endif()
    endforeach()
    if(first EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${rest}" 0 ${first} before)
    string(LENGTH "%${first_field}%" length)
    math(EXPR after "${first} + ${length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(APPEND page "${before}${value_${first_field}}")
endwhile()
string(APPEND page "${rest}")
if(NOTICES)
    include(${CMAKE_CURRENT_LIST_DIR}/page_notices.cmake)
    assignops_page_notices(page "${NOTICES}" "${LICENSE}")
endif()
write_page(${PAGE} "${page}")
