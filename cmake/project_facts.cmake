# Facts that are written once, in the files a maintainer edits, and read
# from there by everything that repeats them:
#   NEWS     the top entry, "assignops VERSION (YYYY-MM-DD)", is the release:
#            its version must be project()'s, and its date is the release
#            date (ASSIGNOPS_RELEASE_DATE, for the manual page)
#   LICENSE  its copyright line (ASSIGNOPS_COPYRIGHT, and the holder alone
#            as ASSIGNOPS_COPYRIGHT_HOLDER)
#   tests/expected_output.txt  the eleven lines the program prints
#            (ASSIGNOPS_OUTPUT_LINES, a list)

file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS assignops_news_top LIMIT_COUNT 1)
if(NOT assignops_news_top MATCHES "^${PROJECT_NAME} ([^ ]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    message(FATAL_ERROR
        "NEWS must begin with \"${PROJECT_NAME} VERSION (YYYY-MM-DD)\", the entry of "
        "the release being made; it begins with \"${assignops_news_top}\"")
endif()
set(ASSIGNOPS_RELEASE_DATE ${CMAKE_MATCH_2})
if(CMAKE_MATCH_1 VERSION_LESS PROJECT_VERSION)
    message(FATAL_ERROR
        "CMakeLists.txt is ahead: project() says ${PROJECT_VERSION}, but NEWS's top entry is for "
        "${PROJECT_NAME} ${CMAKE_MATCH_1}: write the new version's entry at the top of NEWS")
elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR
        "NEWS is ahead: its top entry is for ${PROJECT_NAME} ${CMAKE_MATCH_1}, but project() in "
        "CMakeLists.txt says ${PROJECT_VERSION}: set project(VERSION ${CMAKE_MATCH_1}) there, "
        "or take that entry out of NEWS")
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE ASSIGNOPS_COPYRIGHT
    REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\([cC]\\) " "" ASSIGNOPS_COPYRIGHT_HOLDER
    "${ASSIGNOPS_COPYRIGHT}")

file(STRINGS ${PROJECT_SOURCE_DIR}/tests/expected_output.txt ASSIGNOPS_OUTPUT_LINES)
