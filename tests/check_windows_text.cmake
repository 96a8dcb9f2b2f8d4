# Checks how documents become Windows text for the zip: every line ends in
# CR LF, and a text that is not plain ASCII begins with UTF-8's byte-order
# mark, which old Notepads need to read it as UTF-8 (and only such a text).
#
#   cmake -DSOURCE=SOURCE_DIR -DWORK=FOLDER -P check_windows_text.cmake

include(${SOURCE}/packaging/windows_text.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(ASCII 195 169 e_acute)

# Each case: a name, the text in, the bytes expected out (in hex).
set(cases
    "plain ascii|one\ntwo\n|6f6e650d0a74776f0d0a"
    "already CR LF|one\r\ntwo\r\n|6f6e650d0a74776f0d0a"
    "no line end at the end|one\ntwo|6f6e650d0a74776f"
    "not ascii|caf${e_acute}\n|efbbbf636166c3a90d0a")
set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 text)
    list(GET case 2 expected)
    file(WRITE ${WORK}/in.txt "${text}")
    assignops_windows_text(${WORK}/in.txt ${WORK}/out.txt)
    file(READ ${WORK}/out.txt actual HEX)
    if(actual STREQUAL expected)
        message(STATUS "ok: ${name}")
    else()
        message(STATUS "FAIL: ${name}: got ${actual}, expected ${expected}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} cases of Windows text are wrong")
endif()
