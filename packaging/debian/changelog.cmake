# assignops_debian_changelog(NEWS OUTPUT MAINTAINER) writes NEWS, the
# project's list of changes for its users, as a Debian changelog: each entry
# "assignops VERSION (YYYY-MM-DD)" and its lines become
#
#   assignops (VERSION) unstable; urgency=medium
#
#     * ...
#
#    -- MAINTAINER  Tue, 22 Dec 2026 00:00:00 +0000
#
# A trailer must name an address: Debian's parsers take one without it for
# a line of the entry, and the next entry's first line for an error. With
# no contact it names the empty address, <>, which lintian reports as the
# missing address it is.
function(assignops_debian_changelog news output maintainer)
    if(NOT maintainer MATCHES "<[^<>]*>$")
        string(APPEND maintainer " <>")
    endif()
    file(STRINGS ${news} lines)
    set(text "")
    set(trailer "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([a-z0-9.+-]+) ([0-9][^ ]*) \\(([0-9]+)-([0-9]+)-([0-9]+)\\)$")
            set(name ${CMAKE_MATCH_1})
            set(version ${CMAKE_MATCH_2})
            # The date as RFC 5322 has it, which is how Debian writes it.
            execute_process(
                COMMAND env LC_ALL=C date -u -R -d "${CMAKE_MATCH_3}-${CMAKE_MATCH_4}-${CMAKE_MATCH_5}"
                OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR "${news}: GNU date cannot read the date of ${name} ${version}")
            endif()
            # The entry before ends with its trailer, after one blank line.
            string(REGEX REPLACE "\n+$" "" text "${text}")
            string(APPEND text "${trailer}${name} (${version}) unstable; urgency=medium")
            set(trailer "\n\n -- ${maintainer}  ${date}\n\n")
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
