# Builds the lesson as a web page: main.cpp compiled to WebAssembly with
# Debian's emscripten, and tested in the browsers (tests/CMakeLists.txt).
#
#   cmake --preset web
# or
#   cmake -B build -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
#
# Debian's own toolchain file does the work; this one gives em++ what it
# needs on any machine, whatever the user's shell holds: Debian's python3
# (em++ runs whichever python3 comes first on the PATH, and a python3 of
# pyenv or a virtual environment may lack Debian's modules) and Debian's
# node modules (a node that is not Debian's does not look in
# /usr/share/nodejs, and em++ stops at -O1 and above, without acorn). Both go
# to every compile and link through cmake/emscripten_tool.cmake.

set(ASSIGNOPS_EMSCRIPTEN_TOOLCHAIN
    /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${ASSIGNOPS_EMSCRIPTEN_TOOLCHAIN})
    include(${CMAKE_CURRENT_LIST_DIR}/needed_packages.cmake)
    assignops_debian_packages(web packages)
    message(FATAL_ERROR
        "The web page is built with Debian's emscripten, and tested in Chromium and "
        "Firefox. On Debian: sudo apt-get install --no-install-recommends ${packages}")
endif()

set(ASSIGNOPS_EMSDK_PYTHON "")
if(EXISTS /usr/bin/python3)
    set(ASSIGNOPS_EMSDK_PYTHON /usr/bin/python3)
endif()
set(ASSIGNOPS_NODE_PATH /usr/share/nodejs)
# For the toolchain's own checks, now, and for every compile and link.
if(ASSIGNOPS_EMSDK_PYTHON)
    set(ENV{EMSDK_PYTHON} ${ASSIGNOPS_EMSDK_PYTHON})
endif()
set(ENV{NODE_PATH} ${ASSIGNOPS_NODE_PATH})
# (The notices add -DTRACE=FILE to a link's: packaging/notices/notices.cmake.)
set(ASSIGNOPS_EMSCRIPTEN_TOOL_SETTINGS
    -DEMSDK_PYTHON=${ASSIGNOPS_EMSDK_PYTHON} -DNODE_PATH=${ASSIGNOPS_NODE_PATH})
set(ASSIGNOPS_EMSCRIPTEN_TOOL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/emscripten_tool.cmake)
set(CMAKE_CXX_COMPILER_LAUNCHER
    ${CMAKE_COMMAND} ${ASSIGNOPS_EMSCRIPTEN_TOOL_SETTINGS} -P ${ASSIGNOPS_EMSCRIPTEN_TOOL_SCRIPT} --)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})

# node runs the module outside a browser. Debian's file would give it no
# options; a fetch of a file path fails under node 18 and later unless
# node's own fetch is off. An emulator the user gave is left alone.
find_program(ASSIGNOPS_NODE NAMES node nodejs)
if(ASSIGNOPS_NODE AND NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ASSIGNOPS_NODE};--no-experimental-fetch"
        CACHE STRING "How to run the WebAssembly module on this machine")
endif()

include(${ASSIGNOPS_EMSCRIPTEN_TOOLCHAIN})
