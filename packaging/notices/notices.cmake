# The third-party notices follow the link. After the program is linked, this
# script reads the link map, finds every file the link took in from a
# library, and writes the notices of exactly those files: each must match a
# line of coverage.txt, and the sections those lines name go into the
# notices, in the order of coverage.txt, followed by the licence texts they
# need. For a Linux program it also writes the Debian copyright file, and
# what the packages need to know about the program (linked-facts.cmake,
# which packaging/each_package.cmake.in reads): the sources of the static libraries inside it (Built-Using) and
# the newest GNU C Library symbol version it asks for.
#
# Included from CMakeLists.txt, it defines assignops_notices(TARGET). Run
# with cmake -P, it does the work, with these -D settings:
#   MAP       the link map (-Wl,-Map)
#   PROGRAM   the linked program
#   READELF   readelf for the program's target, or empty
#   DPKG_QUERY  dpkg-query, or empty where there is none
#   NOTICES   the notices file to write
#   WINDOWS   TRUE to write it as Windows text
#   COPYRIGHT_IN, COPYRIGHT  the Debian copyright template and the file to
#             write from it (Linux only)
#   FACTS     the file of facts for the packages
#   VERSION, LICENSE_NAME  the project's version and its licence's file name

# The fields a section or the header may use, which this script fills in.
set(assignops_notices_fields
    PROJECT_VERSION assignops_license_name assignops_notices_rule assignops_section_origins)

if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(assignops_notices_script ${CMAKE_CURRENT_LIST_FILE})
    # A field misspelt in a template stops configuring, rather than leave a
    # blank in the notices.
    file(GLOB assignops_templates ${CMAKE_CURRENT_LIST_DIR}/*.txt)
    foreach(template IN LISTS assignops_templates)
        file(READ ${template} text)
        string(REGEX MATCHALL "@[A-Za-z0-9_]+@" fields "${text}")
        foreach(field IN LISTS fields)
            string(REPLACE "@" "" field "${field}")
            list(FIND assignops_notices_fields ${field} known)
            if(known EQUAL -1)
                get_filename_component(name ${template} NAME)
                message(FATAL_ERROR
                    "assignops: packaging/notices/${name} uses @${field}@, which the "
                    "notices do not fill in (they fill in: ${assignops_notices_fields})")
            endif()
        endforeach()
    endforeach()
    # Where the link can write a map (GNU ld and its kin, on Linux and for
    # MinGW), sets ASSIGNOPS_NOTICES to the notices it writes after every
    # link of TARGET; elsewhere to nothing.
    function(assignops_notices target)
        set(ASSIGNOPS_NOTICES "" PARENT_SCOPE)
        if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" OR
           NOT (MINGW OR CMAKE_SYSTEM_NAME STREQUAL "Linux" OR EMSCRIPTEN))
            return()
        endif()
        set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES)
        set(copyright "")
        set(windows FALSE)
        set(readelf ${CMAKE_READELF})
        if(WIN32 OR EMSCRIPTEN)
            # (The web zip's documents are Windows text too: see
            # packaging/contents.cmake.)
            set(readelf "")
            set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
            set(windows TRUE)
        elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
            set(copyright ${PROJECT_BINARY_DIR}/debian/copyright)
        endif()
        find_program(ASSIGNOPS_DPKG_QUERY dpkg-query)
        mark_as_advanced(ASSIGNOPS_DPKG_QUERY)
        set(map $<TARGET_FILE:${target}>.map)
        # Beside the program, named relative to the build folder that the
        # link runs in: the characters of the folder's path (a comma, a $, a
        # %) never reach the linker's command line, which CMake does not
        # quote for them.
        get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
        if(EMSCRIPTEN)
            # em++ passes no -Map to wasm-ld, but --trace, whose list of
            # what the link took in cmake/emscripten_tool.cmake writes as a
            # map beside the program. (Not a JavaScript source map, despite
            # the name.)
            target_link_options(${target} PRIVATE LINKER:--trace)
            set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER
                "${CMAKE_COMMAND};${ASSIGNOPS_EMSCRIPTEN_TOOL_SETTINGS};-DTRACE=ON;-P;${ASSIGNOPS_EMSCRIPTEN_TOOL_SCRIPT};--")
        else()
            target_link_options(${target} PRIVATE
                "LINKER:-Map=$<${multi_config}:$<CONFIG>/>$<TARGET_FILE_NAME:${target}>.map")
        endif()
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND}
                -DMAP=${map}
                -DPROGRAM=$<TARGET_FILE:${target}>
                -DREADELF=${readelf}
                -DDPKG_QUERY=${ASSIGNOPS_DPKG_QUERY}
                -DNOTICES=${notices}
                -DWINDOWS=${windows}
                -DCOPYRIGHT_IN=${PROJECT_BINARY_DIR}/debian/copyright.in
                -DCOPYRIGHT=${copyright}
                -DFACTS=${PROJECT_BINARY_DIR}/linked-facts.cmake
                -DVERSION=${PROJECT_VERSION}
                -DLICENSE_NAME=$<IF:$<BOOL:${windows}>,LICENSE.txt,LICENSE>
                -P ${assignops_notices_script}
            COMMENT "Writing the notices of what the link took in"
            VERBATIM)
        set(ASSIGNOPS_NOTICES ${notices} PARENT_SCOPE)
    endfunction()
    return()
endif()

cmake_policy(VERSION 3.25)
set(here ${CMAKE_CURRENT_LIST_DIR})
set(licenses_dir ${here}/../licenses)

# The files the link took in: ARCHIVE(MEMBER) for each archive member, then
# each object file loaded, but for the build's own objects. Each is kept as
# its name (base names) and its path, for asking where it came from.
#
# The map's headings are in the language of whoever linked, so they are not
# read: a line that begins with ARCHIVE(MEMBER) is only ever one of the
# members included, and LOAD is a word of the linker's own language.
file(STRINGS ${MAP} lines REGEX "^[^ \t]")
set(items "")
foreach(line IN LISTS lines)
    if(line MATCHES "^CMakeFiles/")
        # The build's own objects, which CMake may gather into an archive.
    elseif(line MATCHES "^([^ \t]+\\.[aA]\\(([^)]+)\\))")
        # The member, and after it on the same line perhaps the file that
        # asked for it: only the first field counts.
        set(path ${CMAKE_MATCH_1})
        set(member ${CMAKE_MATCH_2})
        string(REGEX REPLACE "\\(.*" "" archive "${path}")
        get_filename_component(name "${archive}" NAME)
        list(APPEND items "${name}(${member})|${archive}")
    elseif(line MATCHES "^LOAD (.+\\.o(bj)?)$")
        set(path ${CMAKE_MATCH_1})
        if(NOT path MATCHES "^CMakeFiles/")
            get_filename_component(name "${path}" NAME)
            list(APPEND items "${name}|${path}")
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES items)
if(NOT items)
    message(FATAL_ERROR "assignops: ${MAP} names nothing linked in; is it a link map?")
endif()

# The coverage table, read once: each line's pattern, the pattern as a
# regular expression (an sh pattern has * ? and [!...] only), and its
# section; and the sections in the table's order.
file(STRINGS ${here}/coverage.txt table REGEX "^[^#]")
set(table_patterns "")
set(table_regexes "")
set(table_sections "")
foreach(row IN LISTS table)
    if(row MATCHES "^([^ \t]+)[ \t]+([a-z0-9-]+)$")
        set(pattern ${CMAKE_MATCH_1})
        list(APPEND table_sections ${CMAKE_MATCH_2})
        list(APPEND table_patterns "${pattern}")
        string(REGEX REPLACE "([.+^$(){}|\\\\])" "\\\\\\1" regex "${pattern}")
        string(REPLACE "*" ".*" regex "${regex}")
        string(REPLACE "?" "." regex "${regex}")
        string(REPLACE "[!" "[^" regex "${regex}")
        list(APPEND table_regexes "^${regex}$")
    endif()
endforeach()
set(section_order ${table_sections})
list(REMOVE_DUPLICATES section_order)

# Sets OUT to the section that covers NAME, or stops: a line that names it
# exactly wins over the patterns.
function(section_of name out)
    set(exact "")
    set(wild "")
    list(LENGTH table_patterns count)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        list(GET table_regexes ${index} regex)
        if(name MATCHES "${regex}")
            list(GET table_patterns ${index} pattern)
            list(GET table_sections ${index} section)
            if(pattern MATCHES "[*?[]")
                list(APPEND wild "${pattern} ${section}")
            else()
                list(APPEND exact "${pattern} ${section}")
            endif()
        endif()
    endforeach()
    foreach(kind exact wild)
        list(LENGTH ${kind} count)
        if(count GREATER 1)
            message(FATAL_ERROR "assignops: ${name} matches more than one line of coverage.txt: ${${kind}}")
        elseif(count EQUAL 1)
            string(REGEX REPLACE "^.* " "" section "${${kind}}")
            set(${out} ${section} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR
        "assignops: the link took in ${name}, which no line of "
        "packaging/notices/coverage.txt covers. Find out where it comes from "
        "and what its licence asks, and give it a section before it ships.")
endfunction()

# Where a file came from, as Debian's package database tells.
function(origin_of path out)
    set(${out} "${path}" PARENT_SCOPE)
    if(NOT DPKG_QUERY)
        return()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${DPKG_QUERY} -S "${path}"
        OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
        return()
    endif()
    set(package ${CMAKE_MATCH_1})
    execute_process(COMMAND ${DPKG_QUERY} -W
        "-f=\${Version}\n\${source:Package}\n\${source:Version}\n\${Built-Using}\n" ${package}
        OUTPUT_VARIABLE fields ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT fields MATCHES "^([^\n]+)\n([^\n]+)\n([^\n]+)\n([^\n]*)\n")
        return()
    endif()
    set(text "${path}\n      from Debian package ${package} ${CMAKE_MATCH_1},\n      built from source package ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
    set(built_using "${CMAKE_MATCH_2} (= ${CMAKE_MATCH_3})")
    if(CMAKE_MATCH_4)
        # A cross toolchain's package names the sources it was built from.
        string(APPEND text ",\n      itself built using ${CMAKE_MATCH_4}")
        string(APPEND built_using ", ${CMAKE_MATCH_4}")
    endif()
    set(${out} "${text}|${built_using}" PARENT_SCOPE)
endfunction()

# Each file's section, and each section's files, grouped by where they came
# from.
set(used "")
foreach(item IN LISTS items)
    string(REGEX REPLACE "\\|.*" "" name "${item}")
    string(REGEX REPLACE "^[^|]*\\|" "" path "${item}")
    section_of("${name}" section)
    list(APPEND used ${section})
    string(REGEX REPLACE "\\(.*" "" source_file "${path}")
    file(REAL_PATH "${source_file}" source_file)
    if(NOT DEFINED origin_${source_file})
        origin_of("${source_file}" origin_${source_file})
    endif()
    string(REPLACE ";" "," key "${section}:${source_file}")
    if(NOT DEFINED members_${key})
        list(APPEND files_${section} "${source_file}")
        set(members_${key} "")
    endif()
    if(name MATCHES "\\((.*)\\)$")
        list(APPEND members_${key} "${CMAKE_MATCH_1}")
    endif()
endforeach()

set(assignops_notices_rule
    "------------------------------------------------------------------------")
set(rule "========================================================================")
set(PROJECT_VERSION ${VERSION})
set(assignops_license_name ${LICENSE_NAME})
file(READ ${here}/header.txt text)
# Fills in a template's @fields@, each of which must have a value: a field
# misspelt in a template would otherwise leave a blank in the notices.
function(fill variable from)
    string(REGEX MATCHALL "@[A-Za-z0-9_]+@" fields "${${variable}}")
    foreach(field IN LISTS fields)
        string(REPLACE "@" "" field "${field}")
        if("${${field}}" STREQUAL "")
            message(FATAL_ERROR "assignops: ${from} uses @${field}@, which has no value")
        endif()
    endforeach()
    string(CONFIGURE "${${variable}}" filled @ONLY)
    set(${variable} "${filled}" PARENT_SCOPE)
endfunction()

fill(text header.txt)
string(REGEX REPLACE "\n+$" "\n\n" text "${text}")
set(licenses "")
set(debian_paragraphs "")
set(built_using "")
foreach(section IN LISTS section_order)
    if(NOT section IN_LIST used)
        continue()
    endif()
    # The files it covers, each with where it came from and its members.
    set(origins "")
    foreach(source_file IN LISTS files_${section})
        string(REGEX REPLACE "\\|.*" "" origin "${origin_${source_file}}")
        string(APPEND origins "    ${origin}\n")
        set(key "${section}:${source_file}")
        list(SORT members_${key})
        list(LENGTH members_${key} count)
        if(count GREATER 0)
            # The members it took, wrapped to the width of the text.
            set(line "      ${count} members:")
            if(count EQUAL 1)
                set(line "      1 member:")
            endif()
            foreach(member IN LISTS members_${key})
                string(LENGTH "${line} ${member}" width)
                if(width GREATER 76)
                    string(APPEND origins "${line}\n")
                    set(line "       ")
                endif()
                string(APPEND line " ${member}")
            endforeach()
            string(APPEND origins "${line}\n")
        endif()
    endforeach()
    string(REGEX REPLACE "\n$" "" assignops_section_origins "${origins}")

    file(STRINGS ${here}/${section}.txt directives REGEX "^#")
    file(READ ${here}/${section}.txt piece)
    string(REGEX REPLACE "(^|\n)#[^\n]*" "" piece "${piece}")
    string(REGEX REPLACE "^\n+" "" piece "${piece}")
    fill(piece ${section}.txt)
    string(REGEX REPLACE "\n+$" "" piece "${piece}")
    string(APPEND text "${piece}\n\n")
    set(paragraph "")
    foreach(directive IN LISTS directives)
        if(directive MATCHES "^#licenses(.*)$")
            string(STRIP "${CMAKE_MATCH_1}" names)
            separate_arguments(names UNIX_COMMAND "${names}")
            list(APPEND licenses ${names})
        elseif(directive STREQUAL "#built-using")
            foreach(source_file IN LISTS files_${section})
                if(source_file MATCHES "\\.[aA]$" AND origin_${source_file} MATCHES "\\|(.+)$")
                    list(APPEND built_using "${CMAKE_MATCH_1}")
                endif()
            endforeach()
        elseif(directive MATCHES "^#debian (.*)$")
            string(APPEND paragraph "${CMAKE_MATCH_1}\n")
        endif()
    endforeach()
    if(paragraph)
        string(APPEND debian_paragraphs "${paragraph}\n")
    endif()
endforeach()
list(REMOVE_DUPLICATES licenses)
foreach(license IN LISTS licenses)
    file(READ ${licenses_dir}/${license} piece)
    string(APPEND text "${rule}\n\n${piece}\n")
endforeach()
string(REGEX REPLACE "\n+$" "\n" text "${text}")

if(WINDOWS)
    include(${here}/../windows_text.cmake)
    assignops_windows_string(text)
endif()
file(WRITE ${NOTICES} "${text}")

if(COPYRIGHT)
    file(READ ${COPYRIGHT_IN} copyright)
    string(REPLACE "%LINKED_PARAGRAPHS%" "${debian_paragraphs}" copyright "${copyright}")
    string(REGEX REPLACE "\n+$" "\n" copyright "${copyright}")
    file(WRITE ${COPYRIGHT} "${copyright}")
endif()

# What the packages need to know about the program: the sources of the
# static libraries inside it, and the C library it needs.
list(JOIN built_using ", " built_using)
string(REPLACE ", " ";" built_using "${built_using}")
list(REMOVE_DUPLICATES built_using)
list(SORT built_using)
list(JOIN built_using ", " built_using)
set(needed "")
set(glibc "")
if(READELF)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
            ${READELF} --wide --dynamic --version-info ${PROGRAM}
        OUTPUT_VARIABLE elf RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
        message(FATAL_ERROR "assignops: ${READELF} cannot read ${PROGRAM}")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${elf}")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" entry "${entry}")
        list(APPEND needed ${entry})
    endforeach()
    string(REGEX MATCHALL "Name: GLIBC_[0-9]+(\\.[0-9]+)*" versions "${elf}")
    foreach(version IN LISTS versions)
        string(REPLACE "Name: GLIBC_" "" version "${version}")
        if(glibc STREQUAL "" OR version VERSION_GREATER glibc)
            set(glibc ${version})
        endif()
    endforeach()
endif()
file(WRITE ${FACTS}
    "# Written after the link by packaging/notices/notices.cmake.\n"
    "set(ASSIGNOPS_BUILT_USING \"${built_using}\")\n"
    "set(ASSIGNOPS_NEEDED \"${needed}\")\n"
    "set(ASSIGNOPS_GLIBC_VERSION \"${glibc}\")\n")
