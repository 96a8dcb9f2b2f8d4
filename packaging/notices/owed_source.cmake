# assignops_owed_source_sums(SOURCE SCRATCH OUT): OUT, the SHA-256 lines
# ("SUM  NAME", set in by four spaces) of the files of SOURCE ("glibc
# VERSION") that a release carries, made here in SCRATCH by the very script
# that makes them for the release (packaging/owed_source.sh). Where they
# cannot be made (glibc-source is not installed at that version), OUT says
# where the sums are instead; a release stops.
function(assignops_owed_source_sums source scratch out)
    if(NOT source MATCHES "^glibc ([^ ]+)$")
        message(FATAL_ERROR "assignops: the notices can name the files of glibc's source only, not of ${source}")
    endif()
    set(version ${CMAKE_MATCH_1})
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../owed_source.sh)
    # A run of many builds (ASSIGNOPS_SHARED_NOTICE_SOURCES, as in
    # read_sources.cmake) makes the files once (xz -9 takes a while) and
    # keeps their sums, by the version and the script that made them: the
    # same script makes the same bytes from the same glibc-source.
    set(shared "$ENV{ASSIGNOPS_SHARED_NOTICE_SOURCES}")
    if(shared)
        file(MD5 "${script}" script_key)
        set(kept "${shared}/glibc-${version}-${script_key}.sums")
        file(MAKE_DIRECTORY "${shared}")
        file(LOCK "${kept}.lock" GUARD FUNCTION TIMEOUT 600)
    endif()
    if(shared AND EXISTS "${kept}")
        file(READ "${kept}" sums)
        set(failed 0)
    else()
        file(REMOVE_RECURSE "${scratch}")
        execute_process(COMMAND sh ${script} ${version} ${scratch}
            OUTPUT_VARIABLE sums ERROR_VARIABLE problem RESULT_VARIABLE failed)
        file(REMOVE_RECURSE "${scratch}")
        if(shared AND NOT failed)
            file(WRITE "${kept}.part" "${sums}")
            file(RENAME "${kept}.part" "${kept}")
        endif()
    endif()
    if(failed)
        if(RELEASE)
            message(FATAL_ERROR
                "assignops: a release names the SHA-256 sums of glibc's source in the "
                "notices, and cannot make that source here: ${problem}")
        endif()
        set(${out} "    (not made in this build: see the release's SHA256SUMS)" PARENT_SCOPE)
        return()
    endif()
    string(REGEX REPLACE "\n+$" "" sums "${sums}")
    string(REPLACE "\n" "\n    " sums "    ${sums}")
    set(${out} "${sums}" PARENT_SCOPE)
endfunction()
