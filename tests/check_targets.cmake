# Checks that what names a preset or a target names one there is, so that
# removing a target (or renaming a preset) leaves nothing behind, and
# adding one leaves nothing out:
# - every toolchain file in cmake/ is a configure preset's, and every
#   cmake/*.presets.json is in CMakePresets.json's include list;
# - CONTRIBUTING.md's table of build flavours has a row for each configure
#   preset, and only for them;
# - .ci/packages says a package is needed by build, release, ci or a
#   configure preset, and by nothing else;
# - a command of the documents (`cmake --workflow --preset NAME`,
#   `cpack --preset NAME`, `cmake --preset NAME`, ...) names a preset of
#   that kind.
# (README.md's table of packages, against a release, and coverage.txt's
# members, against every target's link, are checked in CI, where there are
# both: check_package_table.sh, check_coverage_used.py.)
#
#   cmake -DSOURCE=dir -DWORK=scratch-dir -P check_targets.cmake

cmake_minimum_required(VERSION 3.25)

set(faults "")

# The project's presets alone, read from a copy of their files in WORK: a
# CMakeUserPresets.json beside them is whoever builds' own.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/cmake")
file(COPY "${SOURCE}/CMakePresets.json" DESTINATION "${WORK}")
file(GLOB presets_files "${SOURCE}/cmake/*.presets.json")
file(COPY ${presets_files} DESTINATION "${WORK}/cmake")

# The presets of each kind.
execute_process(COMMAND ${CMAKE_COMMAND} --list-presets=all
    WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "FAIL: cmake --list-presets=all failed in ${SOURCE}")
endif()
string(REPLACE ";" "," listed "${listed}")
string(REGEX REPLACE "\nAvailable ([a-z]+) presets:" "\n@\\1" listed "\n${listed}")
string(REGEX MATCHALL "\n(@[a-z]+|  \"[^\"]+\")" lines "${listed}")
set(kind "")
foreach(kind_configure kind_build kind_test kind_package kind_workflow)
    set(${kind_configure} "")
endforeach()
foreach(line IN LISTS lines)
    if(line MATCHES "^\n@([a-z]+)$")
        set(kind ${CMAKE_MATCH_1})
    elseif(line MATCHES "^\n  \"(.+)\"$" AND kind)
        list(APPEND kind_${kind} "${CMAKE_MATCH_1}")
    endif()
endforeach()
set(any_kind ${kind_configure} ${kind_build} ${kind_test} ${kind_package} ${kind_workflow})
if(NOT "default" IN_LIST kind_configure)
    message(FATAL_ERROR "FAIL: no configure preset default in ${SOURCE}:\n${listed}")
endif()

# The presets files and their toolchain files.
file(READ "${SOURCE}/CMakePresets.json" top)
string(JSON count LENGTH "${top}" include)
set(included "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    string(JSON file GET "${top}" include ${index})
    list(APPEND included "${file}")
endforeach()
file(GLOB presets_files RELATIVE "${SOURCE}" "${SOURCE}/cmake/*.presets.json")
set(toolchains_used "")
foreach(file IN LISTS presets_files)
    if(NOT file IN_LIST included AND NOT file STREQUAL "cmake/common.presets.json")
        list(APPEND faults "${file} is not in CMakePresets.json's include list: include it, or take it out with its toolchain file")
    endif()
    file(READ "${SOURCE}/${file}" text)
    string(REGEX MATCHALL "\"toolchainFile\": *\"[^\"]+\"" toolchains "${text}")
    list(TRANSFORM toolchains REPLACE ".*/(cmake/[^/\"]+)\"$" "\\1")
    list(APPEND toolchains_used ${toolchains})
endforeach()
file(GLOB cmake_files RELATIVE "${SOURCE}" "${SOURCE}/cmake/*.cmake")
foreach(file IN LISTS cmake_files)
    file(READ "${SOURCE}/${file}" text)
    if("\n${text}" MATCHES "\nset\\(CMAKE_SYSTEM_NAME " AND NOT file IN_LIST toolchains_used)
        list(APPEND faults "${file} is a toolchain file that no preset uses: take it out, or give it its presets")
    endif()
endforeach()

# CONTRIBUTING.md's table of build flavours: a row for each configure preset.
file(READ "${SOURCE}/CONTRIBUTING.md" text)
string(REPLACE ";" "," text "${text}")
if(NOT text MATCHES "\n## Build flavours\n(.*)")
    message(FATAL_ERROR "FAIL: CONTRIBUTING.md has no section \"## Build flavours\"")
endif()
string(REGEX REPLACE "\n## .*" "" text "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\n\\| `[^\n]+" rows "${text}")
set(in_table "")
foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n\\| ([^|]*)\\|.*" "\\1" names "${row}")
    string(REGEX MATCHALL "`[^`]+`" names "${names}")
    list(TRANSFORM names REPLACE "`" "")
    foreach(name IN LISTS names)
        if(name MATCHES "^[a-z0-9-]+$")
            list(APPEND in_table ${name})
            if(NOT name IN_LIST kind_configure)
                list(APPEND faults "CONTRIBUTING.md's table of build flavours has a row for ${name}, which is no preset: take the row out")
            endif()
        endif()
    endforeach()
endforeach()
foreach(preset IN LISTS kind_configure)
    if(NOT preset IN_LIST in_table)
        list(APPEND faults "CONTRIBUTING.md's table of build flavours has no row for the preset ${preset}: add one")
    endif()
endforeach()

# .ci/packages: who needs each package.
file(STRINGS "${SOURCE}/.ci/packages" packages REGEX "^[^# \t]")
foreach(line IN LISTS packages)
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    list(GET words 0 package)
    list(SUBLIST words 2 -1 needers)
    foreach(needer IN LISTS needers)
        if(NOT needer MATCHES "^(build|release|ci)$" AND NOT needer IN_LIST kind_configure)
            list(APPEND faults ".ci/packages says that ${needer}, which is no preset, needs ${package}: take ${needer} off its line, and the line out if nothing else needs it")
        endif()
    endforeach()
endforeach()

# The documents' commands.
file(GLOB documents "${SOURCE}/*.md" "${SOURCE}/doc/*.md" "${SOURCE}/doc/*.in")
foreach(document IN LISTS documents)
    file(RELATIVE_PATH shown "${SOURCE}" "${document}")
    file(READ "${document}" text)
    string(REPLACE ";" "," text "${text}")
    string(REGEX MATCHALL "(cmake|ctest|cpack)( --?[a-z-]+(=[^ `]*)?)* --preset[ =][A-Za-z0-9_.-]+" commands "${text}")
    foreach(command IN LISTS commands)
        string(REGEX REPLACE ".*--preset[ =]" "" name "${command}")
        if(command MATCHES "^cpack")
            set(kind package)
        elseif(command MATCHES "--workflow")
            set(kind workflow)
        elseif(command MATCHES "--build")
            set(kind build)
        elseif(command MATCHES "^ctest")
            set(kind test)
        else()
            set(kind configure)
        endif()
        if(NOT name IN_LIST kind_${kind})
            list(APPEND faults "${shown} gives the command \"${command}\", but there is no ${kind} preset ${name}")
        endif()
    endforeach()
endforeach()

if(faults)
    list(REMOVE_DUPLICATES faults)
    list(JOIN faults "\n  " faults)
    message(FATAL_ERROR "FAIL:\n  ${faults}")
endif()
list(JOIN kind_configure " " configure)
message(STATUS "every preset and target named is there (configure presets: ${configure})")
