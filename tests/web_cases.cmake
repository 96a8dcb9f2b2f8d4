# The web page's cases, included by tests/CMakeLists.txt: the page opened
# as a learner opens it, from a folder (file://) in Chromium and in Firefox,
# and from a web server in Chromium; and a program that aborts, which the
# page must show as aborted. tests/page_in_browser.py drives the browsers
# with Debian's python3 (Chromium through python3-websocket), and
# tests/check_walk.py judges the walk-through.

find_program(ASSIGNOPS_CHROMIUM NAMES chromium chromium-browser)
find_program(ASSIGNOPS_FIREFOX NAMES firefox-esr firefox)
# Debian's python3 first: one that pyenv or a virtual environment put
# first on the PATH may lack Debian's python3-websocket.
find_program(ASSIGNOPS_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ASSIGNOPS_PYTHON NAMES python3)
mark_as_advanced(ASSIGNOPS_CHROMIUM ASSIGNOPS_FIREFOX ASSIGNOPS_PYTHON)
include(${PROJECT_SOURCE_DIR}/cmake/needed_packages.cmake)
assignops_debian_packages(web assignops_web_packages)
set(assignops_missing "")
set(assignops_websocket FALSE)
if(ASSIGNOPS_PYTHON)
    execute_process(COMMAND ${ASSIGNOPS_PYTHON} -c "import websocket"
        RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(NOT failed)
        set(assignops_websocket TRUE)
    endif()
endif()

# A fixture: a program that writes one line and aborts, made into a page
# the same way as the lesson. Its line is the lesson's first, read from the
# golden file.
list(GET ASSIGNOPS_OUTPUT_LINES 0 assignops_first_line)
string(REPLACE "\\" "\\\\" assignops_first_line "${assignops_first_line}")
string(REPLACE "\"" "\\\"" assignops_first_line "${assignops_first_line}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/first_line/first_line.h
    CONTENT "#define ASSIGNOPS_FIRST_LINE \"${assignops_first_line}\"\n")
add_executable(page_aborts page_aborts.cpp ${PROJECT_SOURCE_DIR}/platform/console_web.cpp)
target_compile_features(page_aborts PRIVATE cxx_std_${ASSIGNOPS_CXX_STANDARD})
target_include_directories(page_aborts PRIVATE ${PROJECT_SOURCE_DIR}/platform
    ${CMAKE_CURRENT_BINARY_DIR}/first_line)
target_link_options(page_aborts PRIVATE ${ASSIGNOPS_WEB_LINK_OPTIONS})
assignops_web_page(page_aborts ${CMAKE_CURRENT_SOURCE_DIR}/page_aborts.cpp
    ${CMAKE_CURRENT_BINARY_DIR}/page_aborts.html)

# Sets OUT to the options that open a page in BROWSER, or to the reason it
# cannot be opened here.
function(assignops_page_options browser out)
    if(browser STREQUAL "chromium")
        set(program ${ASSIGNOPS_CHROMIUM})
    else()
        set(program ${ASSIGNOPS_FIREFOX})
    endif()
    if(NOT program)
        set(${out} "--cannot-run=${browser} is not installed (sudo apt-get install --no-install-recommends ${assignops_web_packages})" PARENT_SCOPE)
    elseif(NOT ASSIGNOPS_PYTHON OR (browser STREQUAL "chromium" AND NOT assignops_websocket))
        set(${out} "--cannot-run=no python3 with Debian's python3-websocket, which drives Chromium" PARENT_SCOPE)
    else()
        set(${out} --browser=${browser} --browser-program=${program}
            --python=${ASSIGNOPS_PYTHON} PARENT_SCOPE)
    endif()
endfunction()

# Each Firefox case starts from a copy of a profile that Firefox has started
# in once, here, rather than from a new one, whose first start is slow.
set(assignops_firefox_template ${CMAKE_CURRENT_BINARY_DIR}/firefox-template)
if(ASSIGNOPS_FIREFOX AND ASSIGNOPS_PYTHON)
    add_test(NAME firefox_template
        COMMAND ${ASSIGNOPS_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/page_in_browser.py
            --make-firefox-template=${assignops_firefox_template} ${ASSIGNOPS_FIREFOX})
    set_tests_properties(firefox_template PROPERTIES FIXTURES_SETUP firefox TIMEOUT 120)
endif()
# assignops_browser_case(NAME BROWSER): the case NAME drives BROWSER.
function(assignops_browser_case name browser)
    if(browser STREQUAL "firefox" AND TEST firefox_template)
        set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED firefox)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
            "ASSIGNOPS_FIREFOX_TEMPLATE=${assignops_firefox_template}/profile")
    endif()
endfunction()

# assignops_driven_case(NAME BROWSER OPTIONS SCRIPT ARG...): the case NAME
# runs tests/SCRIPT with ARGs, in BROWSER as OPTIONS (from
# assignops_page_options, and --axe) say, or says why it cannot run here.
function(assignops_driven_case name browser options script)
    list(GET options 0 first)
    if(first MATCHES "^--cannot-run=(.*)$")
        # Skipped here; a failure where CI must run every case.
        add_test(NAME ${name} COMMAND ${ASSIGNOPS_SH} -c
            "echo \"cannot run here: $1\"; [ \"\${CI:-}\" = true ] && exit 1; exit 77"
            sh "${CMAKE_MATCH_1}")
    else()
        list(FILTER options INCLUDE REGEX "^--(browser|axe)")
        add_test(NAME ${name}
            COMMAND ${ASSIGNOPS_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${options} ${ARGN})
    endif()
    assignops_test_properties(${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 180)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TMPDIR=${assignops_long_tmpdir}")
    assignops_browser_case(${name} ${browser})
endfunction()

# The pages, and the source each shows.
set(assignops_page_lesson ${ASSIGNOPS_WEB_PAGE})
set(assignops_source_lesson ${PROJECT_SOURCE_DIR}/main.cpp)
set(assignops_page_aborts ${CMAKE_CURRENT_BINARY_DIR}/page_aborts.html)
set(assignops_source_aborts ${CMAKE_CURRENT_SOURCE_DIR}/page_aborts.cpp)

# Each case runs with a temporary folder whose path is long, as a build
# tree's or a CI runner's may be, which the browsers must take in their
# stride.
set(assignops_long_tmpdir
    ${CMAKE_CURRENT_BINARY_DIR}/a-temporary-folder-whose-path-is-longer-than-a-socket-address-may-be)
file(MAKE_DIRECTORY ${assignops_long_tmpdir})

# The lesson's page is also stepped through as a learner would (walk: by
# keyboard, pointer or touch, at the window's width; or opened from a
# teacher's link to guess first from step 9, and guessed to the end; or
# opened from a link to one of the notes' words; or
# printed as a handout, to PDF, which Debian's poppler-utils reads), looked at in a dark
# theme, opened with JavaScript off and without WebAssembly; and audited by
# axe-core (from npm: npm ci at the top of the checkout installs it from
# package-lock.json), which runs in the system's Chromium: in a light and
# a dark theme, at the end of those cases' walks.
set(ASSIGNOPS_AXE_CORE ${PROJECT_SOURCE_DIR}/node_modules/axe-core/axe.min.js CACHE FILEPATH
    "axe-core's script, for the page's accessibility audit")
option(ASSIGNOPS_ACCESSIBILITY_AUDIT "Audit the page with axe-core, which must be installed (npm ci)" OFF)
mark_as_advanced(ASSIGNOPS_AXE_CORE)
set(assignops_audit FALSE)
if(ASSIGNOPS_ACCESSIBILITY_AUDIT OR EXISTS ${ASSIGNOPS_AXE_CORE})
    set(assignops_audit TRUE)
else()
    message(STATUS "assignops: no axe-core at ${ASSIGNOPS_AXE_CORE}, so the page's accessibility "
        "audit is left out; npm ci at the top of the checkout installs it")
endif()

# name                              stdout            browser   page    expect     walk      width look
set(assignops_page_cases
    "page_in_chromium                  page-from-file    chromium  lesson  report     keyboard  1366  light"
    "page_in_firefox                   page-from-file    firefox   lesson  report     keyboard  1366  light"
    "page_served_to_chromium           page-from-server  chromium  lesson  report     pointer   1366  light"
    "page_served_to_firefox            page-from-server  firefox   lesson  report     pointer   1366  light"
    "page_on_a_phone_in_chromium       page-from-file    chromium  lesson  report     touch     390   light"
    "page_on_a_phone_in_firefox        page-from-file    firefox   lesson  report     touch     390   dark"
    "page_dark_in_chromium             page-from-file    chromium  lesson  report     pointer   390   dark"
    "page_guessing_in_chromium         page-from-file    chromium  lesson  report     address   1366  light"
    "page_guessing_in_firefox          page-from-server  firefox   lesson  report     address   390   dark"
    "page_at_a_word_in_chromium        page-from-file    chromium  lesson  report     word      1366  light"
    "page_at_a_word_in_firefox         page-from-server  firefox   lesson  report     word      390   light"
    "page_printed_in_chromium          page-from-file    chromium  lesson  report     print     1366  dark"
    "page_printed_in_firefox           page-from-file    firefox   lesson  report     print     1366  light"
    "page_without_script_in_chromium   page-from-file    chromium  lesson  no-script  -         1366  light"
    "page_without_script_in_firefox    page-from-file    firefox   lesson  no-script  -         390   light"
    "page_without_wasm_in_chromium     page-from-file    chromium  lesson  no-wasm    -         1366  light"
    "page_without_wasm_in_firefox      page-from-file    firefox   lesson  no-wasm    -         1366  light"
    "page_shows_an_abort               page-from-file    chromium  aborts  abort      -         1366  light"
    "page_shows_an_abort_in_firefox    page-from-file    firefox   aborts  abort      -         1366  light")
set(assignops_audited_page_cases "")
if(assignops_audit AND EXISTS ${ASSIGNOPS_AXE_CORE})
    set(assignops_audited_page_cases page_in_chromium page_dark_in_chromium page_guessing_in_chromium)
elseif(assignops_audit)
    # Asked for, but not there: a case that says so (and fails in CI).
    list(APPEND assignops_page_cases
        "page_accessibility_audit          page-from-file    chromium  lesson  report     -         1366  light")
endif()
foreach(row IN LISTS assignops_page_cases)
    string(REGEX REPLACE "[ ]+" ";" fields "${row}")
    list(GET fields 0 name)
    list(GET fields 1 stdout)
    list(GET fields 2 browser)
    list(GET fields 3 which)
    list(GET fields 4 expect)
    list(GET fields 5 walk)
    list(GET fields 6 width)
    list(GET fields 7 look)
    set(page ${assignops_page_${which}})
    set(source ${assignops_source_${which}})
    assignops_page_options(${browser} options)
    list(APPEND options --width=${width})
    if(NOT walk STREQUAL "-")
        list(APPEND options --walk=${walk} --notes=${PROJECT_SOURCE_DIR}/doc/lesson-notes.md)
    endif()
    if(look STREQUAL "dark")
        list(APPEND options --dark)
    endif()
    if(name IN_LIST assignops_audited_page_cases)
        list(APPEND options --axe=${ASSIGNOPS_AXE_CORE})
    elseif(name STREQUAL "page_accessibility_audit")
        list(APPEND options "--cannot-run=axe-core is not installed: run npm ci in ${PROJECT_SOURCE_DIR}")
    endif()
    add_test(NAME ${name}
        COMMAND ${ASSIGNOPS_SH} ${CMAKE_CURRENT_SOURCE_DIR}/run_case.sh
            --work=${CMAKE_CURRENT_BINARY_DIR}/cases/${name}
            --stdout=${stdout} --expect=${expect} ${options} --source=${source}
            --golden=${assignops_golden} --conventions=web
            -- ${page})
    assignops_test_properties(${name})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TMPDIR=${assignops_long_tmpdir}")
    assignops_browser_case(${name} ${browser})
endforeach()

# The explore page, driven through its table of experiments.
include(${CMAKE_CURRENT_LIST_DIR}/explore_cases.cmake)
# And both pages' policy.
include(${CMAKE_CURRENT_LIST_DIR}/policy_cases.cmake)

# The table's other cases, which cannot apply to a page, and why. (The case
# of a close that fails needs a library preloaded into a native program.)
set_property(GLOBAL APPEND PROPERTY ASSIGNOPS_NOT_IN_A_PAGE
    "close_fails: no write to a page fails, at close or before")
get_property(assignops_not_in_a_page GLOBAL PROPERTY ASSIGNOPS_NOT_IN_A_PAGE)
list(JOIN assignops_not_in_a_page "\n" assignops_not_in_a_page)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/not-applicable-to-a-page.txt
    "The cases of the table that cannot apply to the web page, and why:\n${assignops_not_in_a_page}\n")
add_test(NAME cases_not_applicable_to_a_page
    COMMAND ${CMAKE_COMMAND} -E cat ${CMAKE_CURRENT_BINARY_DIR}/not-applicable-to-a-page.txt)
set_tests_properties(cases_not_applicable_to_a_page PROPERTIES TIMEOUT 10)

# The web zip, made from the build tree, unpacked the way a user would; its
# page opened from the unpacked folder in each browser. (Called from
# tests/CMakeLists.txt, where the package tests are made.)
function(assignops_web_package_tests generator package)
    foreach(browser chromium firefox)
        assignops_page_options(${browser} options)
        assignops_package_test(package_${package}_in_${browser} ${generator}
            --program=assignops.html
            -- --stdout=page-from-file --expect=report ${options}
            --source=${PROJECT_SOURCE_DIR}/main.cpp
            --golden=${assignops_golden} --conventions=web --)
        assignops_browser_case(package_${package}_in_${browser} ${browser})
    endforeach()
endfunction()
