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

# step_card_parts(SCRIPT STYLE): SCRIPT and STYLE, the script and the style
# of a step's card (step_card.js, step_card.css), the one component both
# pages show a step with, ready to go inside their <script> and <style>.
function(step_card_parts script style)
    set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    file(READ ${here}/step_card.js text)
    script_text(text ${here}/step_card.js)
    file(READ ${here}/step_card.css css)
    string(FIND "${css}" "</style" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "assignops: ${here}/step_card.css holds \"</style\"")
    endif()
    string(REGEX REPLACE "\n+$" "" css "${css}")
    set(${script} "${text}" PARENT_SCOPE)
    set(${style} "${css}" PARENT_SCOPE)
endfunction()

# write_page(FILE TEXT): writes TEXT, a whole page, to FILE, with the hash
# of each of its scripts in its policy, made from the page as it is written
# (page_policy.py, run by PYTHON). FILE is written only when that is done.
function(write_page file text)
    set(unhashed "${file}.unhashed")
    file(WRITE "${unhashed}" "${text}")
    execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page_policy.py
        "${unhashed}" "${file}" RESULT_VARIABLE failed)
    file(REMOVE "${unhashed}")
    if(failed)
        message(FATAL_ERROR "assignops: ${file} could not be given its policy's hashes")
    endif()
endfunction()
