# CPack runs this after it has made each package, and packs the package
# again so that its bytes depend on nothing but its contents and
# SOURCE_DATE_EPOCH: not on who makes it (owner and group), nor on the umask
# (modes), the time zone (the zip's times), the file system (the order of the
# entries, the .deb's Installed-Size) or the time (when SOURCE_DATE_EPOCH is
# set). Every entry is owned by root, the entries are sorted by name, folders
# are 0755 and files 0644, or 0755 when executable, and every time is
# SOURCE_DATE_EPOCH (or, without it, now).
#
# It needs GNU tar and gzip, dpkg-deb for a .deb, and zip for a zip.
#
# CPack (3.25) runs this on the package in its _CPack_Packages folder and,
# even when this stops with an error, then copies the package to the package
# folder, writes its .sha256 and exits 1. So a failure here first removes the
# package: the copy then fails, and no package and no .sha256 are left.

if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    string(TIMESTAMP epoch "%s" UTC)
else()
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()

function(give_up)
    foreach(package IN LISTS CPACK_PACKAGE_FILES)
        file(REMOVE_RECURSE ${package} ${package}.normalize ${package}.normalize.names)
    endforeach()
    message(FATAL_ERROR "assignops: ${ARGN}; no package was made")
endfunction()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
    if(failed)
        list(JOIN ARGN " " command)
        give_up("packaging failed: ${command}")
    endif()
endfunction()

# Only the PATH counts, as it does for the commands run here.
function(need tool package)
    find_program(found_${tool} ${tool} NO_CACHE NO_CMAKE_PATH
        NO_CMAKE_ENVIRONMENT_PATH NO_CMAKE_SYSTEM_PATH)
    if(NOT found_${tool})
        give_up("packaging needs ${tool} (Debian package ${package})")
    endif()
endfunction()

# Folders, and files that anyone may run, 0755; other files 0644, whatever
# the umask was. touch -h gives a symbolic link its own time, not its
# target's.
function(normalize_tree dir)
    run(chmod -R u=rwX,go=rX ${dir})
    run(find ${dir} -exec touch -h -d @${epoch} {} +)
endfunction()

# Sets OUT to the entries under DIR, as paths relative to it, sorted byte by
# byte, the same way in every locale.
function(sorted_entries dir out)
    file(GLOB_RECURSE entries RELATIVE ${dir} LIST_DIRECTORIES true ${dir}/*)
    list(SORT entries)
    set(${out} ${entries} PARENT_SCOPE)
endfunction()

function(repack_tarball package work)
    need(tar tar)
    need(gzip gzip)
    run(tar -xzf ${package} -C ${work})
    normalize_tree(${work})
    file(GLOB tops RELATIVE ${work} ${work}/*)
    list(SORT tops)
    # The top folder is an entry of its own, so that unpacking gives it
    # these modes and time, not the unpacker's.
    execute_process(
        COMMAND env LC_ALL=C tar --create --format=gnu --sort=name
            --owner=0 --group=0 --numeric-owner --mtime=@${epoch}
            --directory=${work} ${tops}
        COMMAND gzip -9n
        OUTPUT_FILE ${package}
        RESULT_VARIABLE failed)
    if(failed)
        give_up("packaging failed: tar | gzip -9n > ${package}")
    endif()
endfunction()

function(repack_deb package work)
    need(dpkg-deb dpkg)
    run(dpkg-deb --raw-extract ${package} ${work}/root)
    set(root ${work}/root)
    normalize_tree(${root})

    # Installed-Size as dpkg-gencontrol counts it, from the files' sizes
    # rather than from the blocks one file system gives them (CPack's figure
    # depends on the file system): a KiB for each started KiB of a file, and
    # one for each folder. CPack's md5sums are kept as they are.
    sorted_entries(${root} entries)
    set(kibibytes 0)
    foreach(entry IN LISTS entries)
        if(entry MATCHES "^DEBIAN(/|$)")
            continue()
        endif()
        if(IS_DIRECTORY ${root}/${entry})
            math(EXPR kibibytes "${kibibytes} + 1")
        else()
            file(SIZE ${root}/${entry} size)
            math(EXPR kibibytes "${kibibytes} + (${size} + 1023) / 1024")
        endif()
    endforeach()

    file(READ ${root}/DEBIAN/control control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kibibytes}\n"
        control "${control}")
    string(REGEX REPLACE "\n+$" "" control "${control}")
    # CPack has no field for Built-Using.
    if(CPACK_ASSIGNOPS_BUILT_USING)
        string(APPEND control "\nBuilt-Using: ${CPACK_ASSIGNOPS_BUILT_USING}")
    endif()
    if(CPACK_ASSIGNOPS_STATIC_BUILT_USING)
        string(APPEND control "\nStatic-Built-Using: ${CPACK_ASSIGNOPS_STATIC_BUILT_USING}")
    endif()
    file(WRITE ${root}/DEBIAN/control "${control}\n")
    normalize_tree(${root}/DEBIAN)
    file(REMOVE ${package})
    # dpkg-deb sorts the entries, and takes the ar members' times from
    # SOURCE_DATE_EPOCH.
    run(env SOURCE_DATE_EPOCH=${epoch} dpkg-deb --root-owner-group -Zxz
        --build ${root} ${package})
endfunction()

function(repack_zip package work)
    need(zip zip)
    run(${CMAKE_COMMAND} -E chdir ${work} ${CMAKE_COMMAND} -E tar xf ${package})
    normalize_tree(${work})
    sorted_entries(${work} entries)
    list(JOIN entries "\n" names)
    file(WRITE ${work}.names "${names}\n")
    file(REMOVE ${package})
    # zip writes local times: read in UTC, they are SOURCE_DATE_EPOCH's. -X
    # leaves out the owner, group and extra time stamps.
    execute_process(COMMAND env TZ=UTC0 zip -X -9 -q -D ${package} -@
        WORKING_DIRECTORY ${work}
        INPUT_FILE ${work}.names
        RESULT_VARIABLE failed)
    file(REMOVE ${work}.names)
    if(failed)
        give_up("packaging failed: zip ${package}")
    endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(work ${package}.normalize)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    if(package MATCHES "\\.tar\\.gz$")
        repack_tarball(${package} ${work})
    elseif(package MATCHES "\\.deb$")
        repack_deb(${package} ${work})
    elseif(package MATCHES "\\.zip$")
        repack_zip(${package} ${work})
    else()
        give_up("no way to normalise ${package}")
    endif()
    file(REMOVE_RECURSE ${work})
endforeach()
