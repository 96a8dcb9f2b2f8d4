# What every package holds, and where: the program and, beside it, the
# documents for the people who unpack it. The lesson, main.cpp, ships with
# the platform files it includes, so that it builds where it ships.
#
# The documents are listed once, here, as FILE:NAME (NAME is what the file
# is called in the package); package-documents.txt in the build folder
# lists the names, for the package tests (deb: before a name that only the
# .deb holds), and package-sources.txt the source of each one copied from
# the source tree. A Windows zip holds them as text
# that Notepad opens (CR LF, and a byte-order mark where the text is not
# ASCII), and the Linux packages hold them in the documentation folder, with
# the manual page and, in the .deb only, what Debian keeps beside every
# package's files.

include(${PROJECT_SOURCE_DIR}/packaging/windows_text.cmake)
include(${PROJECT_SOURCE_DIR}/doc/package-readme.cmake)
find_program(ASSIGNOPS_GZIP gzip)
mark_as_advanced(ASSIGNOPS_GZIP)

# Folders made by the install get the same modes whatever the umask. (The
# packages set every mode themselves, see packaging/normalize.cmake.)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
# Packaging installs what the build made; it never builds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The one command that builds the lesson where it ships, as the package's
# README and the manual page give it (CI builds the lesson with it).
set(assignops_lesson_std -std=c++${ASSIGNOPS_CXX_STANDARD})
set(assignops_lesson_command "g++ ${assignops_lesson_std} main.cpp console_posix.cpp -o assignops")
# The same with the checks that tell a learner where an edit went wrong:
# warnings, and the undefined behaviour sanitizer, which stops the run at the
# first undefined step it finds (README.md gives the checkout's the same).
string(REPLACE "g++ ${assignops_lesson_std} " "g++ ${assignops_lesson_std} -Wall -Wextra -fsanitize=undefined -fno-sanitize-recover=all "
    assignops_lesson_check_command "${assignops_lesson_command}")
# And the lesson as one file that builds alone.
string(REPLACE " main.cpp console_posix.cpp " " assignops-lesson.cpp "
    assignops_single_file_command "${assignops_lesson_command}")
assignops_package_readme(${PROJECT_BINARY_DIR}/package-README.md)
set(assignops_documents
    ${PROJECT_BINARY_DIR}/package-README.md:README
    ${PROJECT_SOURCE_DIR}/LICENSE:LICENSE
    ${PROJECT_SOURCE_DIR}/NEWS:NEWS
    ${PROJECT_SOURCE_DIR}/main.cpp:main.cpp
    ${PROJECT_SOURCE_DIR}/doc/lesson-notes.md:lesson-notes
    ${PROJECT_SOURCE_DIR}/platform/console.h:console.h)
if(WIN32)
    list(APPEND assignops_documents
        ${PROJECT_SOURCE_DIR}/platform/console_windows.cpp:console_windows.cpp)
elseif(EMSCRIPTEN)
    # The web zip: the page shows the lesson and its notes itself, and
    # builds nothing.
    list(REMOVE_ITEM assignops_documents
        ${PROJECT_SOURCE_DIR}/main.cpp:main.cpp
        ${PROJECT_SOURCE_DIR}/doc/lesson-notes.md:lesson-notes
        ${PROJECT_SOURCE_DIR}/platform/console.h:console.h)
else()
    list(APPEND assignops_documents
        ${PROJECT_SOURCE_DIR}/platform/console_posix.cpp:console_posix.cpp)
endif()

# gzip -n leaves the file's name and time out, so the same text gives the
# same bytes. Debian wants manual pages and changelogs compressed. INPUT.gz
# is made beside INPUT.
function(assignops_gzip input)
    if(NOT ASSIGNOPS_GZIP)
        message(FATAL_ERROR "assignops: the manual page and the .deb need gzip")
    endif()
    add_custom_command(OUTPUT ${input}.gz
        COMMAND ${ASSIGNOPS_GZIP} -9nkf ${input}
        DEPENDS ${input}
        COMMENT "Compressing ${input}"
        VERBATIM)
endfunction()

# Who answers for the packages: the .deb's Maintainer and its changelog's.
if(ASSIGNOPS_CONTACT)
    set(ASSIGNOPS_MAINTAINER "${ASSIGNOPS_CONTACT}")
else()
    set(ASSIGNOPS_MAINTAINER "The assignops developers")
endif()

set(assignops_names "")
# Each document copied from the source tree, as "NAME SOURCE", for the
# tests to compare with its source.
set(assignops_sources "")
function(assignops_note_source from name)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${from})
    string(FIND "${from}" "${PROJECT_BINARY_DIR}/" made)
    if(NOT relative MATCHES "^\\.\\./" AND NOT made EQUAL 0)
        set(assignops_sources "${assignops_sources}${name} ${relative}\n" PARENT_SCOPE)
    endif()
endfunction()
# The program, and beside it (on Windows, and in the web zip) or in the
# documentation folder the documents: on Windows as text that Notepad opens,
# a name without an extension given .txt, so that Explorer opens it in
# Notepad too; elsewhere as they are, a Markdown document without an
# extension (the README, the lesson's notes) under the name that says it is
# Markdown. The web zip is for whoever has a browser, on a Chromebook or a
# Windows lab PC as much as anywhere: its documents are the Windows zip's
# text, which every system's text editor opens.
if(EMSCRIPTEN)
    install(FILES ${ASSIGNOPS_WEB_PAGE} DESTINATION .)
    # Beside it the explore page, which carries its own notices, and those
    # notices as text with the zip's others (page: is a page, not text).
    install(FILES ${ASSIGNOPS_EXPLORE_PAGE} ${ASSIGNOPS_EXPLORE_NOTICES} DESTINATION .)
    # (Its name after the configuration's folder, which a generator
    # expression may give.)
    string(REGEX REPLACE "^.*[/>]" "" name "${ASSIGNOPS_EXPLORE_PAGE}")
    list(APPEND assignops_names page:${name})
    get_filename_component(name ${ASSIGNOPS_EXPLORE_NOTICES} NAME)
    list(APPEND assignops_names ${name})
    set(assignops_document_folder .)
elseif(WIN32)
    install(TARGETS assignops RUNTIME DESTINATION .)
    set(assignops_document_folder .)
else()
    install(TARGETS assignops RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(assignops_document_folder ${CMAKE_INSTALL_DOCDIR})
endif()
foreach(document IN LISTS assignops_documents)
    string(REGEX REPLACE ":[^:]*$" "" from "${document}")
    string(REGEX REPLACE "^.*:" "" name "${document}")
    set(installed ${from})
    if(WIN32 OR EMSCRIPTEN)
        if(NOT name MATCHES "\\.")
            string(APPEND name .txt)
        endif()
        set(installed ${PROJECT_BINARY_DIR}/windows/${name})
        assignops_windows_text(${from} ${installed})
    elseif(NOT name MATCHES "\\." AND from MATCHES "\\.md$")
        string(APPEND name .md)
    endif()
    install(FILES ${installed} DESTINATION ${assignops_document_folder} RENAME ${name})
    list(APPEND assignops_names ${name})
    assignops_note_source(${from} ${name})
endforeach()
if(NOT EMSCRIPTEN)
    # The lesson as one file, made at build time (on Windows, as Windows
    # text too), beside main.cpp.
    set(installed ${ASSIGNOPS_SINGLE_FILE_LESSON})
    if(WIN32)
        set(installed ${PROJECT_BINARY_DIR}/windows/assignops-lesson.cpp)
    endif()
    install(FILES ${installed} DESTINATION ${assignops_document_folder})
    list(APPEND assignops_names assignops-lesson.cpp)
endif()
if(ASSIGNOPS_NOTICES)
    # Written after the link (on Windows and for the web as Windows text).
    install(FILES ${ASSIGNOPS_NOTICES} DESTINATION ${assignops_document_folder})
    get_filename_component(name ${ASSIGNOPS_NOTICES} NAME)
    list(APPEND assignops_names ${name})
endif()

if(NOT WIN32 AND NOT EMSCRIPTEN)
    # The manual page, with where to report a bug when the project has
    # somewhere to say, and the eleven lines as roff shows them (a minus
    # sign is \-).
    set(assignops_reporting_bugs "")
    if(ASSIGNOPS_CONTACT)
        # As text, whatever it holds: a \ is roff's escape, and a line that
        # begins with . or ' would be a request.
        string(REPLACE "\\" "\\e" assignops_manual_contact "${ASSIGNOPS_CONTACT}")
        string(APPEND assignops_reporting_bugs "Report bugs to\n\\&${assignops_manual_contact}.\n")
    endif()
    if(ASSIGNOPS_HOMEPAGE)
        string(APPEND assignops_reporting_bugs "The home page is\n.UR ${ASSIGNOPS_HOMEPAGE}\n.UE .\n")
    endif()
    if(assignops_reporting_bugs)
        set(assignops_reporting_bugs ".SH REPORTING BUGS\n${assignops_reporting_bugs}")
    endif()
    list(JOIN ASSIGNOPS_OUTPUT_LINES "\n" assignops_manual_output)
    string(REPLACE "-" "\\-" assignops_manual_output "${assignops_manual_output}")
    string(REPLACE "-" "\\-" assignops_manual_lesson_command "${assignops_lesson_command}")
    string(REPLACE "-" "\\-" assignops_manual_lesson_check_command "${assignops_lesson_check_command}")
    configure_file(${PROJECT_SOURCE_DIR}/doc/assignops.1.in ${PROJECT_BINARY_DIR}/assignops.1 @ONLY)
    assignops_gzip(${PROJECT_BINARY_DIR}/assignops.1)
    set(assignops_compressed ${PROJECT_BINARY_DIR}/assignops.1.gz)
    install(FILES ${PROJECT_BINARY_DIR}/assignops.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        # What Debian keeps beside a package's files: the copyright in its
        # machine-readable form (written after the link, with the
        # paragraphs of what the link took in) and the changelog, made from
        # NEWS. They go into the .deb only, as a component of their own that
        # a plain install leaves out (packaging/each_package.cmake.in).
        set(assignops_upstream_contact "")
        if(ASSIGNOPS_CONTACT)
            set(assignops_upstream_contact "Upstream-Contact: ${ASSIGNOPS_CONTACT}\n")
        endif()
        if(ASSIGNOPS_HOMEPAGE)
            string(APPEND assignops_upstream_contact "Source: ${ASSIGNOPS_HOMEPAGE}\n")
        endif()
        file(READ ${PROJECT_SOURCE_DIR}/LICENSE assignops_license_text)
        string(REGEX REPLACE "^.*Copyright [^\n]*\n\n" "" assignops_license_text
            "${assignops_license_text}")
        string(REGEX REPLACE "\n\n" "\n.\n" assignops_license_text "${assignops_license_text}")
        string(REGEX REPLACE "\n$" "" assignops_license_text "${assignops_license_text}")
        string(REPLACE "\n" "\n " assignops_license_text " ${assignops_license_text}")
        configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
            ${PROJECT_BINARY_DIR}/debian/copyright.in @ONLY)
        include(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.cmake)
        assignops_debian_changelog(${PROJECT_SOURCE_DIR}/NEWS
            ${PROJECT_BINARY_DIR}/debian/changelog "${ASSIGNOPS_MAINTAINER}")
        assignops_gzip(${PROJECT_BINARY_DIR}/debian/changelog)
        list(APPEND assignops_compressed ${PROJECT_BINARY_DIR}/debian/changelog.gz)
        install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
        # The .deb keeps the LICENSE that every package has, and that
        # THIRD-PARTY-NOTICES names, though its copyright file holds the same
        # text: lintian is told so, where it looks for a package's overrides.
        file(WRITE ${PROJECT_BINARY_DIR}/debian/lintian-overrides
            "# THIRD-PARTY-NOTICES, the same file in every package, refers to LICENSE\n"
            "# beside it; the copyright file holds the same licence.\n"
            "${PROJECT_NAME}: extra-license-file [usr/${CMAKE_INSTALL_DOCDIR}/LICENSE]\n"
            "# Static-Built-Using is Debian policy's since 4.7.0, after bookworm's lintian.\n"
            "${PROJECT_NAME}: unknown-field Static-Built-Using\n")
        install(FILES ${PROJECT_BINARY_DIR}/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PROJECT_NAME}
            COMPONENT debian EXCLUDE_FROM_ALL)
        list(APPEND assignops_names deb:copyright deb:changelog.gz)
    endif()
    add_custom_target(assignops_compressed_documents ALL DEPENDS ${assignops_compressed})
endif()
list(JOIN assignops_names "\n" assignops_names)
file(WRITE ${PROJECT_BINARY_DIR}/package-documents.txt "${assignops_names}\n")
file(WRITE ${PROJECT_BINARY_DIR}/package-sources.txt "${assignops_sources}")
