# assignops_package_readme(OUTPUT): the README that ships in the packages,
# from doc/package-README.md, for this build's platform. The eleven lines it
# shows come from tests/expected_output.txt, as the tests compare them, and
# the platform's sections are marked in it by <!-- linux --> ...
# <!-- /linux -->, <!-- windows --> ... <!-- /windows --> and <!-- web -->
# ... <!-- /web -->; <!-- programs --> ... <!-- /programs --> marks what is
# said of the packages that hold the program and the lesson's files, Linux's
# and Windows', and not of the web page's; <!-- hardened --> ...
# <!-- /hardened --> what holds only when the Linux program is built with
# the hardening (ASSIGNOPS_HARDENING).
function(assignops_package_readme output)
    if(WIN32)
        set(keep windows programs)
        set(drop linux web)
        set(assignops_readme_license LICENSE.txt)
        set(assignops_readme_notices THIRD-PARTY-NOTICES.txt)
        set(assignops_readme_lesson_notes lesson-notes.txt)
        # 64-bit Windows runs a 32-bit program too; a 64-bit one, nothing else.
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            set(assignops_readme_windows "64-bit x86 Windows (x64)")
        else()
            set(assignops_readme_windows "32-bit and 64-bit Windows")
        endif()
    elseif(EMSCRIPTEN)
        set(keep web)
        set(drop linux windows programs)
        set(assignops_readme_license LICENSE.txt)
        set(assignops_readme_notices THIRD-PARTY-NOTICES.txt)
    else()
        set(keep linux programs)
        set(drop windows web)
        set(assignops_readme_license LICENSE)
        set(assignops_readme_notices THIRD-PARTY-NOTICES)
        set(assignops_readme_lesson_notes lesson-notes.md)
    endif()

    # What hardening-check says of a program built with the hardening.
    if(assignops_elf_hardening)
        list(APPEND keep hardened)
    else()
        list(APPEND drop hardened)
    endif()

    file(STRINGS ${PROJECT_SOURCE_DIR}/tests/expected_output.txt lines)
    set(assignops_expected_output "")
    foreach(line IN LISTS lines)
        string(APPEND assignops_expected_output "    ${line}\n")
    endforeach()

    file(READ ${PROJECT_SOURCE_DIR}/doc/package-README.md text)
    foreach(platform IN LISTS drop)
        set(end_marker "<!-- /${platform} -->\n")
        string(LENGTH "${end_marker}" end_length)
        while(TRUE)
            string(FIND "${text}" "<!-- ${platform} -->\n" begin)
            if(begin EQUAL -1)
                break()
            endif()
            string(FIND "${text}" "${end_marker}" end)
            if(end LESS begin)
                message(FATAL_ERROR "doc/package-README.md: <!-- ${platform} --> is not closed")
            endif()
            math(EXPR end "${end} + ${end_length}")
            string(SUBSTRING "${text}" 0 ${begin} before)
            string(SUBSTRING "${text}" ${end} -1 after)
            set(text "${before}${after}")
        endwhile()
    endforeach()
    foreach(platform IN LISTS keep)
        string(REPLACE "<!-- ${platform} -->\n" "" text "${text}")
        string(REPLACE "<!-- /${platform} -->\n" "" text "${text}")
    endforeach()
    # Every field the platform's text uses has a value: one missed here
    # would leave a sentence unfinished in the README.
    string(REGEX MATCHALL "@[A-Za-z0-9_]+@" fields "${text}")
    foreach(field IN LISTS fields)
        string(REPLACE "@" "" field "${field}")
        if("${${field}}" STREQUAL "")
            message(FATAL_ERROR "doc/package-README.md uses @${field}@, which has no value for this platform")
        endif()
    endforeach()
    file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/doc/package-README.md ${PROJECT_SOURCE_DIR}/tests/expected_output.txt)
endfunction()
