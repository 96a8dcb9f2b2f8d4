# Included at the end of packaging/notices/notices.cmake, in its scope: from
# the files the link took in, as the notices filed them (files_SECTION, and
# owner_FILE, the Debian package each came from), writes beside FACTS the
# components of the program for its bill of materials,
# linked-components.cmake: each Debian package it took files from, with
# its version, architecture, source package and the notices' sections of
# those files, linked statically; and each library it needs at run time, as
# the link found it, linked dynamically. Debian's Static-Built-Using, the
# sources of everything linked statically, goes into FACTS.

get_filename_component(assignops_sbom_folder "${FACTS}" DIRECTORY)
set(assignops_sbom_static "")
set(assignops_sbom_unknown "")
foreach(section IN LISTS section_order)
    if(NOT section IN_LIST used)
        continue()
    endif()
    foreach(source_file IN LISTS files_${section})
        if(DEFINED owner_${source_file})
            set(package ${owner_${source_file}})
            list(APPEND assignops_sbom_static ${package})
            list(APPEND assignops_sbom_sections_${package} ${section})
        else()
            # A file no Debian package installed (a builder's own).
            list(APPEND assignops_sbom_unknown "${source_file}|${section}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES assignops_sbom_static)

# The libraries it needs at run time, as the link found them.
set(assignops_sbom_dynamic "")
foreach(library IN LISTS needed)
    execute_process(COMMAND ${COMPILER} -print-file-name=${library}
        OUTPUT_VARIABLE copy OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(DPKG_QUERY AND IS_ABSOLUTE "${copy}" AND EXISTS "${copy}")
        file(REAL_PATH "${copy}" copy)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${DPKG_QUERY} -S "${copy}"
            OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
        if(NOT failed AND owner MATCHES "^([^:, ]+(:[^:, ]+)?): ")
            list(APPEND assignops_sbom_dynamic "${CMAKE_MATCH_1}")
            continue()
        endif()
    endif()
    message(FATAL_ERROR "assignops: the program needs ${library}, which no Debian package here installed, for its bill of materials")
endforeach()
list(REMOVE_DUPLICATES assignops_sbom_dynamic)

# Each package's facts, asked once for them all.
set(assignops_sbom_packages ${assignops_sbom_static} ${assignops_sbom_dynamic})
list(REMOVE_DUPLICATES assignops_sbom_packages)
set(assignops_sbom_text "# Written after the link by packaging/sbom/components.cmake.\n")
set(assignops_sbom_sources "")
if(assignops_sbom_packages)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${DPKG_QUERY} -W
            "-f=\${binary:Package}\t\${Version}\t\${Architecture}\t\${source:Package}\t\${source:Version}\n"
            ${assignops_sbom_packages}
        OUTPUT_VARIABLE rows RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
        message(FATAL_ERROR "assignops: dpkg-query cannot say what ${assignops_sbom_packages} are")
    endif()
    string(REGEX MATCHALL "[^\n]+" rows "${rows}")
    foreach(row IN LISTS rows)
        string(REPLACE "\t" ";" fields "${row}")
        list(GET fields 0 package)
        # (dpkg names a package of the machine's own architecture without it.)
        set(key ${package})
        if(NOT DEFINED assignops_sbom_sections_${key} AND NOT key IN_LIST assignops_sbom_dynamic)
            string(REGEX REPLACE ":.*" "" key "${package}")
        endif()
        set(linkage "")
        if(key IN_LIST assignops_sbom_static)
            set(linkage STATIC_LINK)
            list(GET fields 3 source)
            list(GET fields 4 source_version)
            list(APPEND assignops_sbom_sources "${source} (= ${source_version})")
        endif()
        if(key IN_LIST assignops_sbom_dynamic)
            list(APPEND linkage DYNAMIC_LINK)
        endif()
        if(NOT linkage)
            continue()
        endif()
        list(JOIN fields "|" fields)
        set(sections ${assignops_sbom_sections_${key}})
        list(REMOVE_DUPLICATES sections)
        list(JOIN sections "," sections)
        list(JOIN linkage "," linkage)
        string(APPEND assignops_sbom_text "list(APPEND ASSIGNOPS_COMPONENTS \"${fields}|${sections}|${linkage}\")\n")
    endforeach()
endif()
foreach(unknown IN LISTS assignops_sbom_unknown)
    string(APPEND assignops_sbom_text "list(APPEND ASSIGNOPS_UNKNOWN_COMPONENTS \"${unknown}\")\n")
endforeach()
file(WRITE "${assignops_sbom_folder}/linked-components.cmake" "${assignops_sbom_text}")
list(REMOVE_DUPLICATES assignops_sbom_sources)
list(SORT assignops_sbom_sources)
list(JOIN assignops_sbom_sources ", " assignops_sbom_sources)
file(APPEND "${FACTS}" "set(ASSIGNOPS_STATIC_BUILT_USING \"${assignops_sbom_sources}\")\n")
