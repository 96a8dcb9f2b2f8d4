# assignops_debian_packages(GROUP OUT) sets OUT to the Debian packages that
# .ci/packages, the one list of them, names for GROUP (build, release, ci,
# or a cross target's name, such as windows-x86), as apt-get takes them
# (PACKAGE:ARCH for another architecture's).
function(assignops_debian_packages group out)
    file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../.ci/packages rows REGEX "^[^#]")
    set(packages "")
    foreach(row IN LISTS rows)
        string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
        list(LENGTH fields count)
        if(count GREATER 2)
            list(SUBLIST fields 2 -1 groups)
            list(FIND groups ${group} index)
            if(index GREATER -1)
                list(GET fields 0 package)
                list(APPEND packages ${package})
            endif()
        endif()
    endforeach()
    list(JOIN packages " " packages)
    set(${out} "${packages}" PARENT_SCOPE)
endfunction()

# assignops_apt_get_line(PACKAGES OUT) sets OUT to the commands that install
# PACKAGES on Debian or Ubuntu, another architecture's added first.
function(assignops_apt_get_line packages out)
    string(REGEX MATCHALL ":[a-z0-9]+" architectures "${packages}")
    list(REMOVE_DUPLICATES architectures)
    set(line "")
    foreach(architecture IN LISTS architectures)
        string(SUBSTRING ${architecture} 1 -1 architecture)
        string(APPEND line "sudo dpkg --add-architecture ${architecture} && ")
    endforeach()
    if(line)
        string(APPEND line "sudo apt-get update && ")
    endif()
    set(${out} "${line}sudo apt-get install --no-install-recommends ${packages}" PARENT_SCOPE)
endfunction()
