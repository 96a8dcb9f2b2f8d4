# The web page: the program's module (the .js that em++ links, with the
# WebAssembly inside it), the page's own script that is the program's
# console, and the lesson's source as text, in one HTML file that needs
# nothing else, opened from a folder or from any web server.
#
# Included, it defines assignops_web_page(TARGET SOURCE PAGE [NOTICES FILE]):
# PAGE is made from page.html.in after every link of TARGET, showing SOURCE,
# and carrying FILE, the notices written after that link (a page that is
# distributed carries its own; a test's page has none). Run with
# cmake -P, it makes one page, with these -D settings:
#   TEMPLATE  page.html.in
#   MODULE    the linked .js
#   SOURCE    the source to show; SOURCE_NAME what the page calls it
#   PAGE      the page to write
#   NAME, VERSION, DESCRIPTION, HOMEPAGE  what the page says of the project
#   NOTICES, LICENSE  the notices of what the link took in (or nothing),
#             and the program's licence, which the page carries
#             (page_notices.cmake)

if(NOT CMAKE_SCRIPT_MODE_FILE)
    function(assignops_web_page target source page)
        cmake_parse_arguments(PARSE_ARGV 3 arg "" "NOTICES" "")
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
                -DNOTICES=${arg_NOTICES}
                -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
                -P ${script}
            DEPENDS ${target} ${source} ${PROJECT_SOURCE_DIR}/platform/page.html.in
                ${script} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page_notices.cmake
                ${PROJECT_SOURCE_DIR}/LICENSE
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

# Each field once, the module last: nothing filled in earlier is read again.
foreach(field NAME VERSION DESCRIPTION SOURCE_NAME)
    string(REPLACE "%${field}%" "${${field}}" page "${page}")
endforeach()
string(REPLACE "%HOMEPAGE%" "${homepage}" page "${page}")
string(REPLACE "%SOURCE%" "${source}" page "${page}")
string(REPLACE "%PROGRAM%" "${module}" page "${page}")
if(NOTICES)
    include(${CMAKE_CURRENT_LIST_DIR}/page_notices.cmake)
    assignops_page_notices(page "${NOTICES}" "${LICENSE}")
endif()
file(WRITE ${PAGE} "${page}")
