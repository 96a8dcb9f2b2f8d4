# The pages' policy, included by tests/web_cases.cmake: in Chromium and in
# Firefox, the lesson's page and the explore page run their own scripts
# and block an injected script, inline handler, <base> and form, from a
# folder and from a web server (tests/page_policy_in_browser.py).

foreach(browser chromium firefox)
    set(name page_policy_in_${browser})
    assignops_page_options(${browser} options)
    assignops_driven_case(${name} ${browser} "${options}" page_policy_in_browser.py
        --helper=${PROJECT_SOURCE_DIR}/platform/page_policy.py
        --page=${ASSIGNOPS_WEB_PAGE} --fragment= "--ran=#status[data-state=exited]"
        --page=${ASSIGNOPS_EXPLORE_PAGE} "--fragment=#a=21" "--ran=#outcome[data-state=exited]"
        --out=${CMAKE_CURRENT_BINARY_DIR}/cases/${name})
endforeach()
