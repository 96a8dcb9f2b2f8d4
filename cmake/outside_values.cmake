# Who answers for the packages and where, ASSIGNOPS_CONTACT and
# ASSIGNOPS_HOMEPAGE, come from whoever builds: they go into the .deb's
# control data, its changelog and copyright, the manual page, the web page's
# footer and RELEASE-COMMIT. Each is checked here before anything is built:
#
#   a contact is one line of printable characters, "Name <address>";
#   a home page is an http or https URL, of the characters a URL may hold.
#
# (An empty value names nobody, or no page.) Each is written where it goes
# as text: escaped for HTML in the page, for roff in the manual page, and in
# double quotes as a shell reads them in RELEASE-COMMIT and the .buildinfo;
# the page's template is filled in one pass, so a value that holds
# %PROGRAM% stays that text. Included, it defines
# assignops_check_outside_values(), which configure calls; .ci/release runs
# it as a script before it builds anything:
#
#   cmake -DASSIGNOPS_CONTACT=... -DASSIGNOPS_HOMEPAGE=... [-DFROM=WHERE] -P cmake/outside_values.cmake
#   cmake -DFROM_ENVIRONMENT=ON [-DFROM=WHERE] -P cmake/outside_values.cmake  (the values in the environment)
#
# FROM says where the values came from, for the message.

# shown(VALUE OUTPUT): VALUE with its line breaks and tabs written as \n, \r
# and \t, so that a message shows what the value holds.
function(assignops_shown value output)
    string(REPLACE "\n" "\\n" value "${value}")
    string(REPLACE "\r" "\\r" value "${value}")
    string(REPLACE "\t" "\\t" value "${value}")
    set(${output} "${value}" PARENT_SCOPE)
endfunction()

# control_character(VALUE OUTPUT): TRUE if VALUE holds a control character
# (a line break, a tab, an escape, DEL, ..., a C1 control such as U+0085 or
# U+009B, or one that turns or hides text, such as U+202E, which reverses
# what follows it).
function(assignops_control_character value output)
    set(found FALSE)
    string(HEX "${value}" hex)
    if(hex MATCHES "^(..)*(c2[89].|d89c|e280(8[b-f]|a[a-e])|e281a[6-9]|efbbbf)")
        set(found TRUE)
    endif()
    foreach(code RANGE 1 31)
        string(ASCII ${code} character)
        string(FIND "${value}" "${character}" at)
        if(NOT at EQUAL -1)
            set(found TRUE)
        endif()
    endforeach()
    string(ASCII 127 character)
    string(FIND "${value}" "${character}" at)
    if(NOT at EQUAL -1)
        set(found TRUE)
    endif()
    set(${output} ${found} PARENT_SCOPE)
endfunction()

function(assignops_check_outside_values)
    set(where "")
    if(FROM)
        set(where " (from ${FROM})")
    endif()
    if(NOT "${ASSIGNOPS_CONTACT}" STREQUAL "")
        assignops_control_character("${ASSIGNOPS_CONTACT}" control)
        assignops_shown("${ASSIGNOPS_CONTACT}" shown)
        # A name that neither begins nor ends with a space, then one address
        # in < >: nothing after it, no second address, no line break.
        if(control OR NOT ASSIGNOPS_CONTACT MATCHES "^[^<> ]([^<>]*[^<> ])? <[^<>@ ]+@[^<>@ ]+>$")
            message(FATAL_ERROR
                "assignops: ASSIGNOPS_CONTACT${where} is \"${shown}\", which is not one line of "
                "printable characters of the form \"Name <address>\". Give it so, or leave it empty.")
        endif()
    endif()
    if(NOT "${ASSIGNOPS_HOMEPAGE}" STREQUAL "")
        assignops_control_character("${ASSIGNOPS_HOMEPAGE}" control)
        assignops_shown("${ASSIGNOPS_HOMEPAGE}" shown)
        # http:// or https://, a host with no user name before it (which
        # https://example.org@evil.example/ would show as another host's), and
        # then only the characters that RFC 3986 lets a URL hold: no space, no
        # quote, no < > \ ^ ` { | }.
        if(control OR NOT ASSIGNOPS_HOMEPAGE MATCHES "^https?://[^/?#@]+([/?#].*)?$" OR
           NOT ASSIGNOPS_HOMEPAGE MATCHES "^[]A-Za-z0-9._~:/?#@!$&'()*+,;=%[-]+$")
            message(FATAL_ERROR
                "assignops: ASSIGNOPS_HOMEPAGE${where} is \"${shown}\", which is not an http or https "
                "URL, with no user name, of the characters a URL may hold. Give one, or leave it empty.")
        endif()
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    # From the environment a value comes as it is; a -D value loses the
    # white space at its end.
    if(FROM_ENVIRONMENT)
        set(ASSIGNOPS_CONTACT "$ENV{ASSIGNOPS_CONTACT}")
        set(ASSIGNOPS_HOMEPAGE "$ENV{ASSIGNOPS_HOMEPAGE}")
    endif()
    assignops_check_outside_values()
endif()
