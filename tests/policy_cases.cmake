# The pages' policy, included by tests/web_cases.cmake: in Chromium and in
# Firefox, the lesson's page and the explore page run their own scripts
# and block an injected script, inline handler, <base> and form, from a
# folder and from a web server (tests/page_policy_in_browser.py).

foreach(browser chromium firefox)
    set(name page_policy_in_${browser})
    assignops_page_options(${browser} options)
    if(options MATCHES "^--cannot-run=(.*)$")
        # Skipped here; a failure where CI must run every case.
        add_test(NAME ${name} COMMAND ${ASSIGNOPS_SH} -c
            "echo \"cannot run here: $1\"; [ \"\${CI:-}\" = true ] && exit 1; exit 77"
            sh "${CMAKE_MATCH_1}")
    else()
        list(FILTER options INCLUDE REGEX "^--browser")
        add_test(NAME ${name}
            COMMAND ${ASSIGNOPS_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/page_policy_in_browser.py
                ${options} --helper=${PROJECT_SOURCE_DIR}/platform/page_policy.py
                --page=${ASSIGNOPS_WEB_PAGE} --fragment= "--ran=#status[data-state=exited]"
                --page=${ASSIGNOPS_EXPLORE_PAGE} "--fragment=#a=21" "--ran=#outcome[data-state=exited]"
                --out=${CMAKE_CURRENT_BINARY_DIR}/cases/${name})
    endif()
    assignops_test_properties(${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 180)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TMPDIR=${assignops_long_tmpdir}")
    assignops_browser_case(${name} ${browser})
endforeach()
