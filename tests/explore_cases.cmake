# The explore page's cases, included by tests/web_cases.cmake: the page
# driven as a learner drives it, from a folder (file://) and from a web
# server, in Chromium and in Firefox, by tests/explore_in_browser.py, which
# opens each experiment of a table from its address and checks what the
# page shows, then runs it by keyboard as a learner does.

# And at a phone's width; and from a folder in Chromium with axe-core's
# audit, as the lesson's page has, after a report and after wrong values.
set(assignops_explore_runs chromium:file firefox:file chromium:server firefox:server
    chromium:phone firefox:phone)
if(assignops_audit AND NOT EXISTS ${ASSIGNOPS_AXE_CORE})
    # Asked for, but not there: a case that says so (and fails in CI).
    list(APPEND assignops_explore_runs chromium:audit)
endif()
foreach(run IN LISTS assignops_explore_runs)
    string(REGEX REPLACE ":.*" "" browser "${run}")
    string(REGEX REPLACE ".*:" "" from "${run}")
    set(name explore_in_${browser})
    set(served "")
    if(from STREQUAL "phone")
        set(name explore_on_a_phone_in_${browser})
        set(served --width=390 --height=844)
    elseif(from STREQUAL "server")
        set(name explore_served_to_${browser})
        set(served --served)
    endif()
    assignops_page_options(${browser} options)
    if(from STREQUAL "audit")
        set(name explore_accessibility_in_${browser})
        set(options "--cannot-run=axe-core is not installed: run npm ci in ${PROJECT_SOURCE_DIR}")
    elseif(run STREQUAL "chromium:file" AND assignops_audit AND EXISTS ${ASSIGNOPS_AXE_CORE})
        list(APPEND options --axe=${ASSIGNOPS_AXE_CORE})
    endif()
    assignops_driven_case(${name} ${browser} "${options}" explore_in_browser.py
        ${served} --page=${ASSIGNOPS_EXPLORE_PAGE}
        --source=${PROJECT_SOURCE_DIR}/main.cpp --golden=${assignops_golden}
        --notes=${PROJECT_SOURCE_DIR}/doc/lesson-notes.md
        --notices=${ASSIGNOPS_EXPLORE_PAGE_NOTICES}
        --out=${CMAKE_CURRENT_BINARY_DIR}/cases/${name})
endforeach()

# The copy of main.cpp that the explore page runs, and the build that stops
# when main.cpp lacks the lines it replaces.
if(ASSIGNOPS_PYTHON)
    add_test(NAME explore_copy_of_the_lesson
        COMMAND ${ASSIGNOPS_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_explore_variant.py
            ${CMAKE_COMMAND} ${PROJECT_SOURCE_DIR}/platform/explore_page.cmake
            ${PROJECT_SOURCE_DIR}/main.cpp)
    set_tests_properties(explore_copy_of_the_lesson PROPERTIES TIMEOUT 60)
endif()
