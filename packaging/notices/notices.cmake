# The third-party notices follow the link. After the program is linked, this
# script reads the link map, finds every file the link took in from a
# library, and writes the notices of exactly those files: each must match a
# line of coverage.txt, and the sections those lines name go into the
# notices, in the order of coverage.txt, followed by the licence texts they
# need; where a file's source is installed, what that source's licence
# header says (read_sources.cmake, by licence-headers.txt) must agree with
# coverage.txt, and the licence texts it owes must be in the notices. For a
# Linux program it also writes the Debian copyright file, and
# what the packages need to know about the program (linked-facts.cmake,
# which packaging/each_package.cmake.in reads): the sources whose licences
# ask that they go with the program (Built-Using; .ci/release carries them)
# and the newest GNU C Library symbol version it asks for.
#
# Included from CMakeLists.txt, it defines assignops_notices(TARGET). Run
# with cmake -P, it does the work, with these -D settings:
#   MAP       the link map (-Wl,-Map)
#   PROGRAM   the linked program
#   READELF   readelf for the program's target, or empty
#   COMPILER  the compiler that linked it, which finds its libraries
#   DPKG_QUERY  dpkg-query, or empty where there is none
#   NOTICES   the notices file to write
#   WINDOWS   TRUE to write it as Windows text
#   COPYRIGHT_IN, COPYRIGHT  the Debian copyright template and the file to
#             write from it (Linux only)
#   FACTS     the file of facts for the packages
#   VERSION, LICENSE_NAME  the project's version and its licence's file name
#   TARGET    the target the program is for, as the compiler names it
#             (coverage.txt's lines may hold for some targets only)
#   SOURCES_CACHE  a folder for the files taken out of source tarballs
#             (read_sources.cmake), or empty to read none
#   RELEASE   TRUE for a release, which carries the source that a
#             section's licence asks for: such files whose source Debian
#             cannot name then stop it. (A build of someone's own, say one
#             relinked with their own C library, says in the notices that
#             the files are theirs.)

# The fields a section or the header may use, which this script fills in.
set(assignops_notices_fields
    PROJECT_VERSION assignops_license_name assignops_notices_rule assignops_section_origins
    assignops_section_source assignops_section_source_files assignops_section_source_sums)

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
        # The target, as the coverage table names it: Debian's multiarch
        # name where the compiler has one (Clang's own triple differs),
        # else the compiler's.
        set(target_name "${CMAKE_LIBRARY_ARCHITECTURE}")
        if(NOT target_name)
            execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                OUTPUT_VARIABLE target_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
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
                -DCOMPILER=${CMAKE_CXX_COMPILER}
                -DDPKG_QUERY=${ASSIGNOPS_DPKG_QUERY}
                -DNOTICES=${notices}
                -DWINDOWS=${windows}
                -DCOPYRIGHT_IN=${PROJECT_BINARY_DIR}/debian/copyright.in
                -DCOPYRIGHT=${copyright}
                -DFACTS=${PROJECT_BINARY_DIR}/linked-facts.cmake
                -DVERSION=${PROJECT_VERSION}
                -DTARGET=${target_name}
                -DRELEASE=${ASSIGNOPS_RELEASE}
                -DSOURCES_CACHE=${PROJECT_BINARY_DIR}/notice-sources
                -DLICENSE_NAME=$<IF:$<BOOL:${windows}>,LICENSE.txt,LICENSE>
                -P ${assignops_notices_script}
            COMMENT "Writing the notices of what the link took in"
            VERBATIM)
        # The notices are written again whenever what they are made of
        # changes, which relinks the program.
        file(GLOB inputs ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/*.txt
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/*.py ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/*.cmake
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../licenses/*)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
            ${inputs} ${assignops_notices_script} ${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/owed_source.cmake ${PROJECT_SOURCE_DIR}/packaging/owed_source.sh
            ${PROJECT_SOURCE_DIR}/packaging/sbom/components.cmake)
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
file(STRINGS ${MAP} lines REGEX "^[^ \t]" ENCODING UTF-8)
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
    elseif(line MATCHES "^LOAD (/.+\\.(js|py))$")
        # JavaScript the web link puts in the page, named by its path (or
        # by the Python of Emscripten's that writes it).
        list(APPEND items "${CMAKE_MATCH_1}|${CMAKE_MATCH_1}")
    endif()
endforeach()
list(REMOVE_DUPLICATES items)
if(NOT items)
    message(FATAL_ERROR "assignops: ${MAP} names nothing linked in; is it a link map?")
endif()

# The coverage table, read once: each line's pattern, the pattern as a
# regular expression (an sh pattern has * ? and [!...] only), and its
# section; and the sections in the table's order.
file(STRINGS ${here}/coverage.txt lines REGEX "^[^#]")
# A line ARCHIVE(...) SECTION [TARGETS] stands for the members named on the
# lines set in below it, each as if on a line of its own.
set(table "")
set(group "")
foreach(row IN LISTS lines)
    if(row MATCHES "^[ \t]+([^ \t].*)$")
        if(NOT group)
            message(FATAL_ERROR "assignops: coverage.txt has members (${row}) under no ARCHIVE(...) line")
        endif()
        separate_arguments(members UNIX_COMMAND "${CMAKE_MATCH_1}")
        foreach(member IN LISTS members)
            string(REPLACE "(...)" "(${member})" expanded "${group}")
            list(APPEND table "${expanded}")
        endforeach()
    elseif(row MATCHES "^[^ \t]+\\(\\.\\.\\.\\)[ \t]")
        set(group "${row}")
    elseif(row MATCHES "^[^ \t]+\\(\\*(\\.o)?\\)[ \t]")
        # Members of one archive can be under different licences (fast_float's
        # in libstdc++, TRE's in musl): each is classified by name.
        message(FATAL_ERROR
            "assignops: coverage.txt files every member of an archive under one "
            "section (${row}); name the members, each of which is known to be "
            "under that section's licence, instead")
    else()
        set(group "")
        list(APPEND table "${row}")
    endif()
endforeach()
set(table_patterns "")
set(table_regexes "")
set(table_sections "")
set(table_ranks "")
foreach(row IN LISTS table)
    if(row MATCHES "^([^ \t]+)[ \t]+([a-z0-9-]+)(([ \t]+[^ \t]+)*)[ \t]*$")
        set(pattern ${CMAKE_MATCH_1})
        set(section ${CMAKE_MATCH_2})
        string(STRIP "${CMAKE_MATCH_3}" targets)
        # How much the line says: exactly one file (4), some members of an
        # archive (2), or anything else (0); one more for a line that holds
        # on this target only. A line for other targets does not count.
        if(targets)
            separate_arguments(targets UNIX_COMMAND "${targets}")
            if(NOT "${TARGET}" IN_LIST targets)
                continue()
            endif()
            set(rank 1)
        else()
            set(rank 0)
        endif()
        if(NOT pattern MATCHES "[*?[]")
            math(EXPR rank "${rank} + 4")
        elseif(NOT pattern MATCHES "\\(\\*\\)$" AND pattern MATCHES "^[^*?[]+\\(")
            math(EXPR rank "${rank} + 2")
        endif()
        # (The lines naming one file exactly are found by name; only the
        # patterns are tried one by one.)
        list(LENGTH table_ranks index)
        if(rank GREATER_EQUAL 4)
            string(MD5 key "${pattern}")
            list(APPEND exact_${key} ${index})
        else()
            list(APPEND table_pattern_rows ${index})
        endif()
        list(APPEND table_ranks ${rank})
        list(APPEND table_sections ${section})
        list(APPEND table_patterns "${pattern}")
        string(REGEX REPLACE "([.+^$(){}|\\\\])" "\\\\\\1" regex "${pattern}")
        string(REPLACE "*" ".*" regex "${regex}")
        string(REPLACE "?" "." regex "${regex}")
        string(REPLACE "[!" "[^" regex "${regex}")
        list(APPEND table_regexes "^${regex}$")
    endif()
endforeach()
# The sections in the order of the whole table, whatever the target.
set(section_order "")
foreach(row IN LISTS table)
    if(row MATCHES "^[^ \t]+[ \t]+([a-z0-9-]+)")
        list(APPEND section_order ${CMAKE_MATCH_1})
    endif()
endforeach()
list(REMOVE_DUPLICATES section_order)

# Sets OUT to the section that covers NAME, or stops: of the lines that
# match, the one that says most wins, and two that say as much are an error.
function(section_of name out)
    set(best -1)
    set(winners "")
    # A line naming the file exactly says more than any pattern.
    string(MD5 key "${name}")
    if(DEFINED exact_${key})
        set(candidates ${exact_${key}})
    else()
        set(candidates ${table_pattern_rows})
    endif()
    foreach(index IN LISTS candidates)
        list(GET table_regexes ${index} regex)
        if(name MATCHES "${regex}")
            list(GET table_ranks ${index} rank)
            list(GET table_patterns ${index} pattern)
            list(GET table_sections ${index} section)
            if(rank GREATER best)
                set(best ${rank})
                set(winners "${pattern} ${section}")
            elseif(rank EQUAL best)
                list(APPEND winners "${pattern} ${section}")
            endif()
        endif()
    endforeach()
    list(LENGTH winners count)
    if(count GREATER 1)
        message(FATAL_ERROR "assignops: ${name} matches more than one line of coverage.txt: ${winners}")
    elseif(count EQUAL 1)
        string(REGEX REPLACE "^.* " "" section "${winners}")
        set(${out} ${section} PARENT_SCOPE)
        return()
    endif()
    message(FATAL_ERROR
        "assignops: the link took in ${name}, which no line of "
        "packaging/notices/coverage.txt covers. Find out which source files it "
        "is built from and what their licences ask, and give it a section "
        "before it ships.")
endfunction()

# The file each item of the link came from (an archive's member is the
# last parenthesis; a folder of the path may hold one too).
function(source_file_of path out)
    string(REGEX REPLACE "\\([^/()]*\\)$" "" source_file "${path}")
    file(REAL_PATH "${source_file}" source_file)
    set(${out} "${source_file}" PARENT_SCOPE)
endfunction()

# The package that owns each of those files, as Debian's package database
# tells (owner_FILE; none where no one package does), asked once for them
# all: each question reads the whole database.
if(DPKG_QUERY)
    set(source_files "")
    foreach(item IN LISTS items)
        string(REGEX REPLACE "^[^|]*\\|" "" path "${item}")
        source_file_of("${path}" source_file)
        list(APPEND source_files "${source_file}")
    endforeach()
    list(REMOVE_DUPLICATES source_files)
    if(source_files)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${DPKG_QUERY} -S ${source_files}
            OUTPUT_VARIABLE owners ERROR_QUIET)
        string(REGEX MATCHALL "[^\n]+" owners "${owners}")
        # (A diverted file is not the package's that dpkg names beside it.)
        set(diverted "")
        foreach(line IN LISTS owners)
            if(line MATCHES "^diversion by [^ ]+ (from|to): (/.*)$")
                list(APPEND diverted "${CMAKE_MATCH_2}")
            elseif(line MATCHES "^([^:, ]+(:[^:, ]+)?): (/.*)$")
                set(owner_${CMAKE_MATCH_3} ${CMAKE_MATCH_1})
            endif()
        endforeach()
        foreach(path IN LISTS diverted)
            unset(owner_${path})
        endforeach()
    endif()
endif()

# Where a file came from, as Debian's package database tells: the text the
# notices give, then after a | the source package and its version.
function(origin_of path out)
    set(${out} "${path}" PARENT_SCOPE)
    if(NOT DPKG_QUERY OR NOT DEFINED owner_${path})
        return()
    endif()
    set(package ${owner_${path}})
    # (Asked once a package: several files come from each.)
    if(NOT DEFINED fields_${package})
        execute_process(COMMAND ${DPKG_QUERY} -W
            "-f=\${Version}\n\${source:Package}\n\${source:Version}\n" ${package}
            OUTPUT_VARIABLE fields ERROR_QUIET RESULT_VARIABLE failed)
        if(failed)
            set(fields "")
        endif()
        set(fields_${package} "${fields}" PARENT_SCOPE)
    else()
        set(fields "${fields_${package}}")
    endif()
    if(NOT fields MATCHES "^([^\n]+)\n([^\n]+)\n([^\n]+)\n")
        return()
    endif()
    set(text "${path}\n      from Debian package ${package} ${CMAKE_MATCH_1},\n      built from source package ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
    set(${out} "${text}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}" PARENT_SCOPE)
endfunction()

# Each file's section, and each section's files, grouped by where they came
# from. Where its source is installed, the section is the one that source's
# licence puts it in, and the licence texts that source owes are noted.
include(${here}/read_sources.cmake)
set(used "")
foreach(item IN LISTS items)
    string(REGEX REPLACE "\\|.*" "" name "${item}")
    string(REGEX REPLACE "^[^|]*\\|" "" path "${item}")
    section_of("${name}" section)
    list(APPEND used ${section})
    source_file_of("${path}" source_file)
    if(NOT DEFINED origin_${source_file})
        origin_of("${source_file}" origin_${source_file})
    endif()
    set(linked_path "${path}")
    if(name MATCHES "(\\([^()]+\\))$")
        string(APPEND linked_path "${CMAKE_MATCH_1}")
    endif()
    source_section_of("${name}" "${linked_path}" "${origin_${source_file}}" read_section read_owed read_from)
    if(read_section AND NOT section IN_LIST read_section)
        list(JOIN read_section " or " read_section)
        message(FATAL_ERROR
            "assignops: coverage.txt puts ${name} in section ${section}, but its source "
            "puts it in section ${read_section}: ${read_from}")
    endif()
    list(FILTER read_owed INCLUDE REGEX "^${section}:")
    list(TRANSFORM read_owed REPLACE "^[^:]*:" "")
    foreach(license IN LISTS read_owed)
        if(NOT "${license}" IN_LIST owed_${section})
            list(APPEND owed_${section} "${license}")
            set(owed_by_${section}_${license} "${name}, from ${read_from}")
        endif()
    endforeach()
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

# Each licence text is the upstream one, byte for byte: its digest is the
# upstream file's, and where Debian keeps the same text, it is Debian's.
function(check_license license)
    file(STRINGS ${licenses_dir}/REFERENCES references REGEX "^[^#]")
    set(found FALSE)
    foreach(reference IN LISTS references)
        if(reference MATCHES "^([^ \t]+)[ \t]+([0-9a-f]+)[ \t]+([^ \t]+)[ \t]+([^ \t]+)$"
           AND CMAKE_MATCH_1 STREQUAL license)
            set(found TRUE)
            set(digest ${CMAKE_MATCH_2})
            set(upstream ${CMAKE_MATCH_3})
            set(debian_copy ${CMAKE_MATCH_4})
        endif()
    endforeach()
    if(NOT found)
        message(FATAL_ERROR "assignops: packaging/licenses/REFERENCES says nothing of ${license}")
    endif()
    file(SHA256 ${licenses_dir}/${license} actual)
    if(NOT actual STREQUAL digest)
        message(FATAL_ERROR
            "assignops: packaging/licenses/${license} is not upstream's ${upstream} "
            "(sha256 ${actual}, not ${digest})")
    endif()
    if(NOT debian_copy STREQUAL "-" AND EXISTS ${debian_copy})
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
            ${licenses_dir}/${license} ${debian_copy} RESULT_VARIABLE differs)
        if(differs)
            message(FATAL_ERROR "assignops: packaging/licenses/${license} differs from Debian's ${debian_copy}")
        endif()
    endif()
endfunction()

fill(text header.txt)
string(REGEX REPLACE "\n+$" "\n\n" text "${text}")
set(licenses "")
set(debian_paragraphs "")
set(debian_files "")
set(debian_names "")
set(built_using "")
foreach(section IN LISTS section_order)
    if(NOT section IN_LIST used)
        continue()
    endif()
    # The files it covers, each with where it came from and its members.
    set(origins "")
    foreach(source_file IN LISTS files_${section})
        string(REGEX REPLACE "\\|.*" "" origin "${origin_${source_file}}")
        if(origin_${source_file} MATCHES "\\|(.+)\\|(.+)$")
            list(APPEND sources_${section} "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
        else()
            list(APPEND sources_${section} "")
        endif()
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
    # The source package its files were built from, for a section whose
    # licence asks that the source go with the program, and the files of the
    # release that carry that source (.ci/release makes them, with these
    # names).
    list(REMOVE_DUPLICATES sources_${section})
    set(assignops_section_source "")
    set(assignops_section_source_files "")
    list(LENGTH sources_${section} count)
    if(count EQUAL 1 AND NOT sources_${section} STREQUAL "")
        set(assignops_section_source "${sources_${section}}")
        string(REPLACE " " "-" stem "${assignops_section_source}")
        set(assignops_section_source_files "${stem}.tar.xz and ${stem}-debian.tar.xz")
    endif()

    file(STRINGS ${here}/${section}.txt directives REGEX "^#")
    file(READ ${here}/${section}.txt piece)
    set(source_named TRUE)
    if("#built-using" IN_LIST directives AND NOT assignops_section_source)
        if(RELEASE)
            message(FATAL_ERROR
                "assignops: the files of section ${section} must ship with "
                "their source, but Debian's package database does not say "
                "which one source package they were built from: ${files_${section}}. "
                "A release carries that source, so it takes these files from "
                "Debian's packages only.")
        endif()
        # Files of the builder's own (a relink with their own library):
        # the notices say so, and no source is named or carried for them.
        set(source_named FALSE)
    endif()
    # What the section says where the source is known (between
    # #if-source-named and #end-if) or not (#if-source-unnamed ... #end-if).
    string(REPLACE ";" "%SEMICOLON%" piece_lines "${piece}")
    string(REPLACE "\n" ";" piece_lines "${piece_lines}")
    set(piece "")
    set(keep TRUE)
    foreach(line IN LISTS piece_lines)
        if(line STREQUAL "#if-source-named")
            set(keep ${source_named})
        elseif(line STREQUAL "#if-source-unnamed")
            set(keep TRUE)
            if(source_named)
                set(keep FALSE)
            endif()
        elseif(line STREQUAL "#end-if")
            set(keep TRUE)
        elseif(keep)
            string(APPEND piece "${line}\n")
        endif()
    endforeach()
    string(REPLACE "%SEMICOLON%" ";" piece "${piece}")
    string(REGEX REPLACE "(^|\n)#[^\n]*" "" piece "${piece}")
    string(REGEX REPLACE "^\n+" "" piece "${piece}")
    if(piece MATCHES "@assignops_section_source_sums@")
        include(${here}/owed_source.cmake)
        assignops_owed_source_sums("${assignops_section_source}" "${NOTICES}.owed-source"
            assignops_section_source_sums)
    endif()
    fill(piece ${section}.txt)
    string(REGEX REPLACE "\n+$" "" piece "${piece}")
    string(APPEND text "${piece}\n\n")
    # Its directives: the licence texts it needs (#licenses), the source
    # packages its files may come from (#sources), that its licence asks
    # for their source to go with the program (#built-using), and its
    # stand-alone License paragraph in the Debian copyright file
    # (#debian-license NAME), whose text is the notices the section quotes.
    set(section_licenses "")
    set(section_sources "")
    set(debian_license "")
    set(debian_copyright "")
    foreach(directive IN LISTS directives)
        if(directive MATCHES "^#licenses(.*)$")
            string(STRIP "${CMAKE_MATCH_1}" names)
            separate_arguments(names UNIX_COMMAND "${names}")
            list(APPEND section_licenses ${names})
        elseif(directive MATCHES "^#sources(.*)$")
            string(STRIP "${CMAKE_MATCH_1}" names)
            separate_arguments(section_sources UNIX_COMMAND "${names}")
        elseif(directive STREQUAL "#built-using")
            # Its licence asks that the source go with the program: the
            # package names it (Built-Using), and the release carries it.
            if(source_named)
                string(REPLACE " " " (= " entry "${assignops_section_source})")
                list(APPEND built_using "${entry}")
            endif()
        elseif(directive MATCHES "^#(if-source-named|if-source-unnamed|end-if)$")
        elseif(directive MATCHES "^#debian-license (.+)$")
            set(debian_license "${CMAKE_MATCH_1}")
        elseif(directive MATCHES "^#debian-copyright (.+)$")
            list(APPEND debian_copyright "${CMAKE_MATCH_1}")
        elseif(directive MATCHES "^#built-from(.*)$")
            string(STRIP "${CMAKE_MATCH_1}" names)
            separate_arguments(built_from UNIX_COMMAND "${names}")
            # The archive members of the section are those files' objects.
            foreach(source_file IN LISTS files_${section})
                foreach(member IN LISTS members_${section}:${source_file})
                    set(matched FALSE)
                    foreach(path IN LISTS built_from)
                        get_filename_component(stem "${path}" NAME_WE)
                        if(member STREQUAL "${stem}.o")
                            set(matched TRUE)
                        endif()
                    endforeach()
                    if(NOT matched)
                        get_filename_component(archive "${source_file}" NAME)
                        message(FATAL_ERROR
                            "assignops: coverage.txt puts ${archive}(${member}) in section "
                            "${section}, whose files are built from ${built_from} only")
                    endif()
                endforeach()
            endforeach()
        elseif(NOT directive MATCHES "^#[ \t]")
            message(FATAL_ERROR "assignops: ${section}.txt has a directive the notices do not know: ${directive}")
        endif()
    endforeach()
    list(APPEND licenses ${section_licenses})
    foreach(license IN LISTS section_licenses)
        check_license(${license})
    endforeach()

    # What the section says is checked against what it stands for.
    if(NOT piece MATCHES "\n    /")
        message(FATAL_ERROR "assignops: section ${section} does not list the files it covers (@assignops_section_origins@)")
    endif()
    # Each file came from a source package the section is about.
    foreach(source_file IN LISTS files_${section})
        if(origin_${source_file} MATCHES "\\|([^|]+)\\|[^|]+$")
            if(NOT CMAKE_MATCH_1 IN_LIST section_sources)
                message(FATAL_ERROR
                    "assignops: the link took ${source_file}, built from Debian's source "
                    "package ${CMAKE_MATCH_1}, into section ${section}, which is about "
                    "${section_sources} only: coverage.txt puts it in the wrong section, or "
                    "the link took it from another package than the section's")
            endif()
        endif()
    endforeach()
    # A version it names of a source its files came from ("glibc 2.36") is
    # the one they came from.
    foreach(source IN LISTS sources_${section})
        if(source MATCHES "^([^ ]+) (.+)$")
            set(source_package ${CMAKE_MATCH_1})
            set(source_version ${CMAKE_MATCH_2})
            string(REGEX REPLACE "([.+])" "\\\\\\1" quoted_package "${source_package}")
            string(REGEX MATCHALL "${quoted_package} [0-9]+(\\.[0-9]+)+" named "${piece}")
            foreach(version IN LISTS named)
                string(REGEX REPLACE "^[^ ]+ " "" version "${version}")
                string(FIND "${source_version}" "${version}" at)
                if(NOT at EQUAL 0 OR NOT source_version MATCHES "^${version}([^.0-9]|$)")
                    message(FATAL_ERROR
                        "assignops: section ${section} names ${source_package} ${version}, "
                        "but its files came from ${source_package} ${source_version}")
                endif()
            endforeach()
        endif()
    endforeach()
    # Every licence text it says follows is one that does, by its title.
    string(REGEX REPLACE "[ \t\n]+" " " prose "${piece}")
    string(REPLACE ";" "," prose "${prose}")
    # (They are named as: under "TITLE", or under "TITLE" and "TITLE".)
    string(REGEX MATCHALL "under \"[^\"]+\"( and \"[^\"]+\")?" titles "${prose}")
    string(REGEX MATCHALL "\"[^\"]+\"" titles "${titles}")
    set(section_titles "")
    foreach(license IN LISTS section_licenses)
        file(STRINGS ${licenses_dir}/${license} first REGEX "[^ \t]" LIMIT_COUNT 1)
        string(STRIP "${first}" first)
        list(APPEND section_titles "\"${first}\"")
    endforeach()
    foreach(title IN LISTS titles)
        if(NOT title IN_LIST section_titles)
            message(FATAL_ERROR
                "assignops: section ${section} says that the text of ${title} follows, "
                "but its licences (${section_licenses}) are: ${section_titles}")
        endif()
    endforeach()

    # Each version of the GNU (Lesser) General Public License that the
    # section names (in its quotes or its words) is one whose text it
    # ships: two texts both called "GNU GENERAL PUBLIC LICENSE" differ in
    # their version.
    string(REGEX MATCHALL "(Lesser )?General Public License[^.]*[ ]version [0-9]+(\\.[0-9]+)?" named "${prose}")
    foreach(mention IN LISTS named)
        string(REGEX REPLACE ".* version " "" version "${mention}")
        set(title_regex "^GNU GENERAL PUBLIC LICENSE")
        set(kind "GNU General Public License")
        if(mention MATCHES "^Lesser ")
            set(title_regex "^GNU LESSER GENERAL PUBLIC LICENSE")
            set(kind "GNU Lesser General Public License")
        endif()
        set(shipped FALSE)
        foreach(license IN LISTS section_licenses)
            file(STRINGS ${licenses_dir}/${license} heading REGEX "[^ \t]" LIMIT_COUNT 2)
            list(GET heading 0 title)
            string(STRIP "${title}" title)
            if(title MATCHES "${title_regex}" AND heading MATCHES ";[ \t]*Version ${version},")
                set(shipped TRUE)
            endif()
        endforeach()
        if(NOT shipped)
            message(FATAL_ERROR
                "assignops: section ${section} names version ${version} of the ${kind}, "
                "but none of the licence texts it ships (${section_licenses}) is that version")
        endif()
    endforeach()

    if(debian_license)
        # The licence's name is one of the section's licences, and its text
        # the notices the section quotes from its files, verbatim (the
        # lines indented by three spaces), then where Debian keeps the
        # licence's full text.
        string(REGEX MATCH "^[^+ ]+" base "${debian_license}")
        if(NOT base IN_LIST section_licenses)
            message(FATAL_ERROR
                "assignops: section ${section}'s copyright paragraph calls its licence "
                "${debian_license}, which is none of its licences (${section_licenses})")
        endif()
        # (A ; would split CMake's lists: it is held as %SEMICOLON%
        # meanwhile.) A quoted line is set in by three spaces exactly, or
        # goes on from one (set in further).
        string(REPLACE ";" "%SEMICOLON%" lines "${piece}")
        string(REPLACE "\n" ";" lines "${lines}")
        set(body "")
        set(quoting FALSE)
        foreach(line IN LISTS lines)
            if(line MATCHES "^   [^ ]" OR (quoting AND line MATCHES "^    "))
                string(REGEX REPLACE "^   " "" line "${line}")
                string(APPEND body " ${line}\n")
                set(quoting TRUE)
            else()
                if(quoting)
                    string(APPEND body " .\n")
                endif()
                set(quoting FALSE)
            endif()
        endforeach()
        string(REGEX REPLACE "( \\.\n)+$" "" body "${body}")
        if(NOT body)
            message(FATAL_ERROR "assignops: section ${section} quotes no notice for its copyright paragraph")
        endif()
        foreach(license IN LISTS section_licenses)
            if(license MATCHES "^(GPL-2|GPL-3|LGPL-2\\.1|Apache-2\\.0)$")
                string(APPEND body " .\n On Debian systems, the complete text of ${license} can be found in\n `/usr/share/common-licenses/${license}'.\n")
            else()
                # Only the common licences may be referred to: the rest is
                # given whole, here.
                file(READ ${licenses_dir}/${license} whole)
                string(REGEX REPLACE "\n+$" "" whole "${whole}")
                string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" whole "${whole}")
                string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" whole "${whole}")
                string(REPLACE "\n" "\n " whole " ${whole}")
                string(APPEND body " .\n The text of ${license} follows.\n .\n${whole}\n")
            endif()
        endforeach()
        string(REPLACE "%SEMICOLON%" ";" body "${body}")
        # One paragraph for each licence, however many sections it has
        # (the first one's words), naming its sections.
        string(MAKE_C_IDENTIFIER "${debian_license}" key)
        if(NOT DEFINED debian_body_${key})
            list(APPEND debian_names "${debian_license}")
            set(debian_body_${key} "${body}")
        endif()
        list(APPEND debian_sections_${key} ${section})
        # And the section's own Files paragraph: the section, which quotes
        # the notices of what it covers, under that licence as well as
        # assignops's own.
        if(NOT debian_copyright)
            message(FATAL_ERROR
                "assignops: section ${section} has a copyright paragraph (#debian-license) "
                "but names no copyright holder of what it covers (#debian-copyright)")
        endif()
        # The holders it names are those whose copyright notices its text
        # carries (as quoted from its files), each way round: the copyright
        # file cannot drop one that the notices keep, nor the notices one
        # that the copyright file names. (A line that gives no year names
        # holders whose files give no notice.)
        string(REPLACE ";" "%SEMICOLON%" notice_lines "${piece}")
        string(REGEX REPLACE "Copyright (\\([Cc]\\) |© )?([0-9][0-9, -]*)[ \t]*\n[ \t]*" "Copyright \\1\\2 " notice_lines "${notice_lines}")
        string(REGEX MATCHALL "Copyright (\\([Cc]\\) |© )?[0-9][0-9, -]*[^\n]+" notices_given "${notice_lines}")
        set(text_holders "")
        foreach(notice IN LISTS notices_given)
            string(REGEX REPLACE "^Copyright (\\([Cc]\\) |© )?[0-9][0-9, -]*(by )?" "" holder "${notice}")
            string(REGEX REPLACE "[ \t]+" " " holder "${holder}")
            string(REGEX REPLACE "[ .]+$" "" holder "${holder}")
            list(APPEND text_holders "${holder}")
        endforeach()
        set(named_holders "")
        foreach(line IN LISTS debian_copyright)
            if(line MATCHES "^[0-9][0-9, -]*(.+)$")
                string(REGEX REPLACE "[ .]+$" "" holder "${CMAKE_MATCH_1}")
                list(APPEND named_holders "${holder}")
                if(NOT holder IN_LIST text_holders)
                    message(FATAL_ERROR
                        "assignops: section ${section} names ${holder} as a copyright holder "
                        "(#debian-copyright ${line}), but its text carries no copyright notice "
                        "of ${holder}")
                endif()
            endif()
        endforeach()
        foreach(holder IN LISTS text_holders)
            if(NOT holder IN_LIST named_holders)
                message(FATAL_ERROR
                    "assignops: section ${section} carries the copyright notice of ${holder}, "
                    "which none of its #debian-copyright lines names, so the Debian copyright "
                    "file would leave ${holder} out")
            endif()
        endforeach()
        list(JOIN debian_copyright "\n " holders)
        string(APPEND debian_files
            "Files: packaging/notices/${section}.txt\n"
            "Copyright: ${holders}\n"
            "License: Expat and ${debian_license}\n"
            "Comment: Section ${section} of THIRD-PARTY-NOTICES, in assignops's words,\n"
            " quoting the notices of the files it covers, which /usr/bin/assignops\n"
            " contains: those files, and the notices quoted, are under ${debian_license}.\n\n")
    endif()
endforeach()
list(REMOVE_DUPLICATES licenses)

foreach(license IN LISTS licenses)
    file(READ ${licenses_dir}/${license} piece)
    string(APPEND text "${rule}\n\n${piece}\n")
endforeach()
# Each licence text that the sources of a section's files owe is in the
# notices, whole, whatever the section's own lines say.
foreach(section IN LISTS section_order)
    foreach(license IN LISTS owed_${section})
        if(NOT EXISTS ${licenses_dir}/${license})
            message(FATAL_ERROR "assignops: licence-headers.txt owes ${license}, which packaging/licenses does not hold")
        endif()
        file(READ ${licenses_dir}/${license} whole)
        string(FIND "${text}" "${whole}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR
                "assignops: the notices do not carry ${license}, which section ${section} owes "
                "(${owed_by_${section}_${license}}); its #licenses line does not name it")
        endif()
    endforeach()
endforeach()
if(licenses)
    # Each text as it is, to its last blank line: only the line put after
    # the last one goes.
    string(REGEX REPLACE "\n$" "" text "${text}")
else()
    string(REGEX REPLACE "\n+$" "\n" text "${text}")
endif()

if(WINDOWS)
    include(${here}/../windows_text.cmake)
    assignops_windows_string(text)
endif()
file(WRITE ${NOTICES} "${text}")

if(COPYRIGHT)
    # The sections' Files paragraphs, then the stand-alone License paragraph
    # of each of their licences (with, whole, the texts that
    # /usr/share/common-licenses does not hold).
    set(debian_paragraphs "${debian_files}")
    foreach(name IN LISTS debian_names)
        string(MAKE_C_IDENTIFIER "${name}" key)
        list(LENGTH debian_sections_${key} count)
        list(JOIN debian_sections_${key} " and " sections)
        set(noun section)
        if(count GREATER 1)
            set(noun sections)
        endif()
        string(APPEND debian_paragraphs
            "License: ${name}\n${debian_body_${key}}Comment: THIRD-PARTY-NOTICES, ${noun} ${sections}.\n\n")
    endforeach()
    file(READ ${COPYRIGHT_IN} copyright)
    string(REPLACE "%LINKED_PARAGRAPHS%" "${debian_paragraphs}" copyright "${copyright}")
    string(REGEX REPLACE "\n+$" "\n" copyright "${copyright}")
    file(WRITE ${COPYRIGHT} "${copyright}")
endif()

# What the packages need to know about the program: the sources of the
# static libraries inside it, and the C library it needs.
list(REMOVE_DUPLICATES built_using)
list(SORT built_using)
list(JOIN built_using ", " built_using)
set(needed "")
set(glibc "")
set(c_library "")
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
    # Which of them are the C library's, whatever the target calls them
    # (ld-linux-aarch64.so.1, ld64.so.1, libc.so.6, ...): those whose copy
    # in the compiler's search path defines glibc's symbol versions.
    foreach(library IN LISTS needed)
        execute_process(COMMAND ${COMPILER} -print-file-name=${library}
            OUTPUT_VARIABLE copy OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(IS_ABSOLUTE "${copy}" AND EXISTS "${copy}")
            execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${READELF} --wide --version-info ${copy}
                OUTPUT_VARIABLE definitions ERROR_QUIET)
            string(REGEX REPLACE "Version needs section.*" "" definitions "${definitions}")
            if(definitions MATCHES "Name: GLIBC_[0-9]")
                list(APPEND c_library ${library})
            endif()
        endif()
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
    "set(ASSIGNOPS_C_LIBRARY \"${c_library}\")\n"
    "set(ASSIGNOPS_GLIBC_VERSION \"${glibc}\")\n")
# And the components of the bill of materials, from the same files.
include(${here}/../sbom/components.cmake)
