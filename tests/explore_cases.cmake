# The explore page's cases, included by tests/web_cases.cmake: the page
# driven as a learner drives it, from a folder (file://) and from a web
# server, in Chromium and in Firefox, by tests/explore_in_browser.py, which
# opens each experiment from its address and checks what the page shows.

foreach(browser chromium firefox)
    foreach(from file server)
        set(name explore_in_${browser})
        set(served "")
        if(from STREQUAL "server")
            set(name explore_served_to_${browser})
            set(served --served)
        endif()
        assignops_page_options(${browser} options)
        if(options MATCHES "^--cannot-run=(.*)$")
            # Skipped here; a failure where CI must run every case.
            add_test(NAME ${name} COMMAND ${ASSIGNOPS_SH} -c
                "echo \"cannot run here: $1\"; [ \"\${CI:-}\" = true ] && exit 1; exit 77"
                sh "${CMAKE_MATCH_1}")
        else()
            list(FILTER options INCLUDE REGEX "^--browser")
            add_test(NAME ${name}
                COMMAND ${ASSIGNOPS_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/explore_in_browser.py
                    ${options} ${served} --page=${ASSIGNOPS_EXPLORE_PAGE}
                    --source=${PROJECT_SOURCE_DIR}/main.cpp --golden=${assignops_golden}
                    --notes=${PROJECT_SOURCE_DIR}/doc/lesson-notes.md
                    --notices=${ASSIGNOPS_EXPLORE_PAGE_NOTICES}
                    --out=${CMAKE_CURRENT_BINARY_DIR}/cases/${name})
        endif()
        assignops_test_properties(${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT 180)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TMPDIR=${assignops_long_tmpdir}")
    endforeach()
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
