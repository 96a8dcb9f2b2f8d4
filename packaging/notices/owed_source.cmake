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
    file(REMOVE_RECURSE "${scratch}")
    execute_process(COMMAND sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../owed_source.sh ${version} ${scratch}
        OUTPUT_VARIABLE sums ERROR_VARIABLE problem RESULT_VARIABLE failed)
    file(REMOVE_RECURSE "${scratch}")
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
