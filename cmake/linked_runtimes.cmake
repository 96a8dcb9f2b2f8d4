# Which copies of the C library and of GCC's runtime a statically linked
# program contains, as Debian's package database tells: for the notices that
# ship with the program, and for the .deb's Built-Using field.
#
# assignops_debian_source(FILE UPSTREAM PREFIX) asks the compiler which FILE
# (libc.a, say) it links, and dpkg which package holds that file. It sets
#   PREFIX_package      the binary package, such as libc6-dev
#   PREFIX_origin       "Debian source package glibc, version 2.36-9"
#   PREFIX_built_using  "glibc (= 2.36-9)", and for a cross toolchain's
#                       package also the UPSTREAM source it was built from
#   PREFIX_upstream     UPSTREAM's source and version, as apt-get source
#                       takes them: glibc=2.36-9
# all empty where the compiler or dpkg cannot say.

find_program(ASSIGNOPS_DPKG_QUERY dpkg-query)
mark_as_advanced(ASSIGNOPS_DPKG_QUERY)

function(assignops_debian_source file upstream prefix)
    foreach(suffix package origin built_using upstream)
        set(${prefix}_${suffix} "" PARENT_SCOPE)
    endforeach()
    if(NOT ASSIGNOPS_DPKG_QUERY)
        return()
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        return()
    endif()
    file(REAL_PATH "${path}" path)
    execute_process(COMMAND ${ASSIGNOPS_DPKG_QUERY} -S ${path}
        OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
        return()
    endif()
    set(package ${CMAKE_MATCH_1})
    execute_process(COMMAND ${ASSIGNOPS_DPKG_QUERY} -W
        "-f=\${source:Package}\n\${source:Version}\n\${Built-Using}\n" ${package}
        OUTPUT_VARIABLE fields ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT fields MATCHES "^([^\n]+)\n([^\n]+)\n([^\n]*)\n")
        return()
    endif()
    set(source ${CMAKE_MATCH_1})
    set(version ${CMAKE_MATCH_2})
    set(built_from ${CMAKE_MATCH_3})
    set(origin "Debian source package ${source}, version ${version}")
    set(built_using "${source} (= ${version})")
    if(NOT source MATCHES "^(${upstream})$" AND
       built_from MATCHES "(^|, )(${upstream}) \\(= ([^)]+)\\)")
        # A cross toolchain's package, built from the upstream source that
        # its own Built-Using names.
        set(source ${CMAKE_MATCH_2})
        set(version ${CMAKE_MATCH_3})
        string(APPEND origin
            ", built from Debian source package ${source}, version ${version}")
        string(APPEND built_using ", ${source} (= ${version})")
    endif()
    set(${prefix}_package ${package} PARENT_SCOPE)
    set(${prefix}_origin "${origin}" PARENT_SCOPE)
    set(${prefix}_built_using "${built_using}" PARENT_SCOPE)
    set(${prefix}_upstream "${source}=${version}" PARENT_SCOPE)
endfunction()

# assignops_notices(OUTPUT SECTION... LICENSES LICENSE...) writes the
# third-party notices: a header, each section (packaging/notices/NAME.txt.in,
# filled in from the variables above), then the licence texts.
function(assignops_notices output)
    cmake_parse_arguments(PARSE_ARGV 1 notices "" "" "SECTIONS;LICENSES")
    set(assignops_notices_rule
        "------------------------------------------------------------------------")
    set(rule "========================================================================")
    set(text "")
    foreach(section header ${notices_SECTIONS})
        file(READ ${PROJECT_SOURCE_DIR}/packaging/notices/${section}.txt.in piece)
        string(CONFIGURE "${piece}" piece @ONLY)
        string(REGEX REPLACE "\n+$" "" piece "${piece}")
        string(APPEND text "${piece}\n\n")
    endforeach()
    foreach(license ${notices_LICENSES})
        file(READ ${PROJECT_SOURCE_DIR}/packaging/licenses/${license} piece)
        string(APPEND text "${rule}\n\n${piece}\n")
    endforeach()
    string(REGEX REPLACE "\n+$" "\n" text "${text}")
    file(WRITE ${output} "${text}")
endfunction()
