# The web page: the program's module (the .js that em++ links, with the
# WebAssembly inside it), the page's own script that is the program's
# console, and the lesson's source as text, in one HTML file that needs
# nothing else, opened from a folder or from any web server.
#
# Included, it defines assignops_web_page(TARGET SOURCE PAGE): PAGE is made
# from page.html.in after every link of TARGET, showing SOURCE. Run with
# cmake -P, it makes one page, with these -D settings:
#   TEMPLATE  page.html.in
#   MODULE    the linked .js
#   SOURCE    the source to show; SOURCE_NAME what the page calls it
#   PAGE      the page to write
#   NAME, VERSION, DESCRIPTION, HOMEPAGE  what the page says of the project

if(NOT CMAKE_SCRIPT_MODE_FILE)
    function(assignops_web_page target source page)
        set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
        # (Its name now, not through $<PATH:...>, which a , in the path
        # would split.)
        cmake_path(GET source FILENAME source_name)
        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND}
                -DTEMPLATE=${PROJECT_SOURCE_DIR}/platform/page.html.in
                -DMODULE=$<TARGET_FILE:${target}>
                -DSOURCE=${source}
                -DSOURCE_NAME=${source_name}
                -DPAGE=${page}
                -DNAME=${PROJECT_NAME}
                -DVERSION=${PROJECT_VERSION}
                "-DDESCRIPTION=${PROJECT_DESCRIPTION}"
                "-DHOMEPAGE=${ASSIGNOPS_HOMEPAGE}"
                -P ${script}
            DEPENDS ${target} ${source} ${PROJECT_SOURCE_DIR}/platform/page.html.in
                ${script}
            COMMENT "Making the web page from ${target} and ${source_name}"
            VERBATIM)
        add_custom_target(${target}_page ALL DEPENDS ${page})
    endfunction()
    return()
endif()

cmake_policy(VERSION 3.25)

# Text as HTML shows it: & < > and " stand for themselves.
function(escape_html variable)
    set(text "${${variable}}")
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${TEMPLATE} page)
file(READ ${SOURCE} source)
file(READ ${MODULE} module)

# The module goes inside a <script> element, which ends at the first
# "</script" and where "<!--" and "<script" change how the rest is read:
# none may be in it.
string(TOLOWER "${module}" lowered)
foreach(forbidden "</script" "<!--" "<script")
    string(FIND "${lowered}" "${forbidden}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "assignops: ${MODULE} holds \"${forbidden}\", which cannot go inside the page's <script>")
    endif()
endforeach()
string(REGEX REPLACE "\n+$" "" module "${module}")

set(homepage "")
if(HOMEPAGE)
    escape_html(HOMEPAGE)
    set(homepage " They are at <a href=\"${HOMEPAGE}\">${HOMEPAGE}</a>.")
endif()
escape_html(source)
escape_html(DESCRIPTION)
escape_html(SOURCE_NAME)

# Every %FIELD% of the template is filled in one pass, from the start: what
# a field is filled with is never read again, so that a value that holds
# %PROGRAM%, say, stays that text.
set(fields NAME VERSION DESCRIPTION SOURCE_NAME HOMEPAGE SOURCE PROGRAM)
set(value_NAME "${NAME}")
set(value_VERSION "${VERSION}")
set(value_DESCRIPTION "${DESCRIPTION}")
set(value_SOURCE_NAME "${SOURCE_NAME}")
set(value_HOMEPAGE "${homepage}")
set(value_SOURCE "${source}")
set(value_PROGRAM "${module}")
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
file(WRITE ${PAGE} "${page}")
