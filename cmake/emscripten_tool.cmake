# Runs one of emscripten's tools (em++ compiling or linking) with Debian's
# python3 and node modules, whatever the caller's environment holds
# (cmake/emscripten.cmake says why):
#
#   cmake -DEMSDK_PYTHON=PYTHON -DNODE_PATH=DIR [-DTRACE=ON | -DWARNINGS=FILE] -P emscripten_tool.cmake -- COMMAND...
#
# With WARNINGS, the compile's warnings about main.cpp (main.cpp:L:C:
# warning: ..., each once) are written to FILE.
#
# With TRACE, the link's list of what it took in (what wasm-ld prints for
# -Wl,--trace on standard output) is written beside what it links (-o
# OUTPUT), as OUTPUT.map, in the form of a GNU link map, as
# packaging/notices/notices.cmake reads one: each archive member as
# ARCHIVE(MEMBER), and each object file as LOAD FILE. So is the JavaScript
# that em++ puts around the module, which no trace lists, as LOAD FILE:
# each file of Emscripten's src folder that it came from, as
# packaging/notices/page_scripts.py finds them in what em++ wrote, and
# every script the link is given (--pre-js, --post-js, --extern-pre-js,
# --extern-post-js, --js-library), so that the notices account for it too.

set(command "")
set(seen_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
    if(seen_separator)
        list(APPEND command "${CMAKE_ARGV${index}}")
    elseif(CMAKE_ARGV${index} STREQUAL "--")
        set(seen_separator TRUE)
    endif()
endforeach()
if(NOT command)
    message(FATAL_ERROR "emscripten_tool.cmake: no command after --")
endif()

if(EMSDK_PYTHON)
    set(ENV{EMSDK_PYTHON} "${EMSDK_PYTHON}")
endif()
if(NODE_PATH)
    set(ENV{NODE_PATH} "${NODE_PATH}")
endif()

if(WARNINGS)
    execute_process(COMMAND ${command} RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${command}\n${said}")
    endif()
    # A template's warning comes once for each type: each is kept once.
    # (A ; would split CMake's lists: it is held as %SEMICOLON% meanwhile.)
    string(REPLACE ";" "%SEMICOLON%" said "${said}")
    string(REGEX MATCHALL "main\\.cpp:[0-9]+:[0-9]+: warning: [^\n]*" found "${said}")
    list(REMOVE_DUPLICATES found)
    list(JOIN found "\n" found)
    string(REPLACE "%SEMICOLON%" ";" found "${found}")
    file(WRITE ${WARNINGS} "${found}")
    return()
endif()

if(NOT TRACE)
    execute_process(COMMAND ${command} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${command}")
    endif()
    return()
endif()

list(FIND command "-o" at)
if(at EQUAL -1)
    message(FATAL_ERROR "emscripten_tool.cmake: TRACE needs a link with -o OUTPUT")
endif()
math(EXPR at "${at} + 1")
list(GET command ${at} linked)
set(trace ${linked}.map)
execute_process(COMMAND ${command} OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${command}")
endif()
string(REGEX REPLACE "\n$" "" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(map "# What the link took in, from wasm-ld --trace\n")
set(count 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^[^ \t]+\\.[aA]\\([^)]+\\)$")
        string(APPEND map "${line}\n")
    elseif(line MATCHES "^[^ \t]+\\.o$")
        string(APPEND map "LOAD ${line}\n")
    else()
        # Anything else em++ printed is not the trace: show it as it was.
        message("${line}")
        continue()
    endif()
    math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "emscripten_tool.cmake: the link of ${linked} printed no trace")
endif()
list(GET command 0 tool)
find_program(tool_path "${tool}")
if(tool_path)
    set(tool "${tool_path}")
endif()
file(REAL_PATH "${tool}" tool)
get_filename_component(emscripten_root "${tool}" DIRECTORY)
set(script_option "")
set(given "")
foreach(argument IN LISTS command)
    set(script "")
    if(script_option)
        set(script "${argument}")
        set(script_option "")
    elseif(argument MATCHES "^--(pre-js|post-js|extern-pre-js|extern-post-js|js-library)$")
        set(script_option "${argument}")
    elseif(argument MATCHES "^--(pre-js|post-js|extern-pre-js|extern-post-js|js-library)=(.+)$")
        set(script "${CMAKE_MATCH_2}")
    endif()
    if(script)
        file(REAL_PATH "${script}" script)
        string(APPEND map "LOAD ${script}\n")
        list(APPEND given --given "${script}")
    endif()
endforeach()
if(NOT IS_DIRECTORY ${emscripten_root}/src)
    message(FATAL_ERROR "emscripten_tool.cmake: ${tool} has no src folder: where is its JavaScript runtime?")
endif()
set(objects "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[^ \t]+\\.o$")
        list(APPEND objects --object "${line}")
    endif()
endforeach()
set(python "${EMSDK_PYTHON}")
if(NOT python)
    set(python python3)
endif()
execute_process(COMMAND ${python} ${CMAKE_CURRENT_LIST_DIR}/../packaging/notices/page_scripts.py
        "${linked}" ${emscripten_root}/src ${objects} ${given}
    OUTPUT_VARIABLE scripts RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "emscripten_tool.cmake: the JavaScript of ${linked} is not all accounted for")
endif()
string(APPEND map "${scripts}")
file(WRITE ${trace} "${map}")
