# How text goes into the web pages, which both pages' scripts include.

# escape_html(VARIABLE): VARIABLE's text as HTML shows it, in an element or
# in a quoted attribute: & < > and " stand for themselves.
function(escape_html variable)
    set(text "${${variable}}")
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# script_text(VARIABLE FILE): VARIABLE, the text of the script FILE, made
# ready to go inside a <script> element, its trailing line ends taken off.
# The element ends at the first "</script", and "<!--" and "<script" change
# how the rest is read: a script that holds one stops the build.
function(script_text variable file)
    set(text "${${variable}}")
    string(TOLOWER "${text}" lowered)
    foreach(forbidden "</script" "<!--" "<script")
        string(FIND "${lowered}" "${forbidden}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "assignops: ${file} holds \"${forbidden}\", which cannot go inside the page's <script>")
        endif()
    endforeach()
    string(REGEX REPLACE "\n+$" "" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()
