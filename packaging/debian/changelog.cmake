# assignops_debian_changelog(NEWS OUTPUT MAINTAINER) writes NEWS, the
# project's list of changes for its users, as a Debian changelog: each entry
# "assignops VERSION (YYYY-MM-DD)" and its lines become
#
#   assignops (VERSION) unstable; urgency=medium
#
#     * ...
#
#    -- MAINTAINER  Tue, 22 Dec 2026 00:00:00 +0000
function(assignops_debian_changelog news output maintainer)
    file(STRINGS ${news} lines)
    set(days Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    # Days before each month's first, less whole weeks (Sakamoto's method).
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    set(text "")
    set(trailer "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([a-z0-9.+-]+) ([0-9][^ ]*) \\(([0-9]+)-([0-9]+)-([0-9]+)\\)$")
            set(name ${CMAKE_MATCH_1})
            set(version ${CMAKE_MATCH_2})
            math(EXPR year "${CMAKE_MATCH_3}")
            math(EXPR month "${CMAKE_MATCH_4}")
            math(EXPR day "${CMAKE_MATCH_5}")
            math(EXPR index "${month} - 1")
            list(GET offsets ${index} offset)
            list(GET months ${index} month_name)
            set(y ${year})
            if(month LESS 3)
                math(EXPR y "${y} - 1")
            endif()
            math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
            list(GET days ${weekday} day_name)
            if(day LESS 10)
                set(day "0${day}")
            endif()
            # The entry before ends with its trailer, after one blank line.
            string(REGEX REPLACE "\n+$" "" text "${text}")
            string(APPEND text "${trailer}${name} (${version}) unstable; urgency=medium")
            set(trailer "\n\n -- ${maintainer}  ${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n")
        elseif(trailer STREQUAL "")
            message(FATAL_ERROR "${news}: the first line must be \"NAME VERSION (YYYY-MM-DD)\"")
        else()
            string(APPEND text "\n${line}")
        endif()
    endforeach()
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(REGEX REPLACE "\n+$" "\n" text "${text}${trailer}")
    file(WRITE ${output} "${text}")
endfunction()
