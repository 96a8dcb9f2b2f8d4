# A web page carries its own notices, so that it may be put on a web server
# alone: assignops_page_notices(PAGE_VARIABLE NOTICES LICENSE) puts the
# program's licence (LICENSE) and the third-party notices of what its link
# took in (NOTICES, as packaging/notices/notices.cmake wrote them) at the
# start of the page's first <script>, as the comment that names the
# licences of all the page's JavaScript: between "@licstart" and "@licend",
# in the words that LibreJS and a reader look for, each line behind //.
# For a page script (cmake -P) to include.

function(assignops_page_notices variable notices license)
    foreach(file IN ITEMS "${notices}" "${license}")
        if(NOT EXISTS "${file}")
            message(FATAL_ERROR "assignops: the page's notices need ${file}, which is not there")
        endif()
    endforeach()
    file(READ "${license}" license_text)
    file(READ "${notices}" notices_text)
    set(text "${license_text}\n${notices_text}")
    # (The notices of a Windows zip are Windows text.)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    # Inside a <script>, these would end it or change how the rest is read.
    string(TOLOWER "${text}" lowered)
    foreach(forbidden "</script" "<!--" "<script")
        string(FIND "${lowered}" "${forbidden}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "assignops: the notices hold \"${forbidden}\", which cannot go inside the page's <script>")
        endif()
    endforeach()
    string(REPLACE "\n" "\n// " text "// ${text}")
    string(REGEX REPLACE "// \n" "//\n" text "${text}")
    string(REGEX REPLACE "// \n" "//\n" text "${text}")
    string(REGEX REPLACE "// $" "//" text "${text}")
    string(CONCAT block
        "// @licstart  The following is the entire license notice for the\n"
        "// JavaScript code in this page.\n"
        "//\n"
        "// @license MIT: assignops's own code, whose licence comes first; the\n"
        "// code its link took in is under the licences of the sections after it.\n"
        "//\n"
        "${text}\n"
        "//\n"
        "// @licend  The above is the entire license notice for the\n"
        "// JavaScript code in this page.\n")
    set(page "${${variable}}")
    string(FIND "${page}" "<script>\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "assignops: the page has no <script> to carry its notices")
    endif()
    math(EXPR at "${at} + 9")
    string(SUBSTRING "${page}" 0 ${at} before)
    string(SUBSTRING "${page}" ${at} -1 after)
    set(${variable} "${before}${block}${after}" PARENT_SCOPE)
endfunction()
