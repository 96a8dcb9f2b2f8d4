#!/bin/sh
# Checks that the notices shipped with the program cover everything its link
# took from a library: every archive member and every start-up object that
# the link map names must match a line of the table, and the notices must
# hold the section that line names.
#
#   check_notices.sh LINK_MAP NOTICES TABLE
#
# The build's own objects (under CMakeFiles/) and shared libraries, which
# the program does not contain, are left out.
#
# Exit status: 0 passed, 1 failed.

map=$1 notices=$2 table=$3

. "$(dirname "$0")/verdict.sh"

[ -r "$map" ] || fail "no link map at '$map'"
[ -r "$notices" ] || fail "no notices at '$notices'"
[ -r "$table" ] || fail "no table at '$table'"

# ARCHIVE(MEMBER) for each archive member, then each object file loaded, by
# their base names.
linked=$(awk '
    /^Archive member included/ { members = 1; next }
    members && /^[A-Z][a-z]+ [a-z]/ { members = 0 } # the next heading
    members && /^[^ \t]/ && !/CMakeFiles\// { sub(/.*\//, ""); print; next }
    /^LOAD / && $2 ~ /\.o(bj)?$/ && $2 !~ /CMakeFiles\// { sub(/.*\//, "", $2); print $2 }
' "$map" | sort -u)
[ -n "$linked" ] || fail "$map names nothing linked in; is it a link map?"

# The sections the notices hold: a line "NAME: title" above a rule.
sections=$(tr -d '\r' <"$notices" |
    awk 'previous ~ /^[a-z0-9-]+: / && /^-+$/ { sub(/:.*/, "", previous); print previous } { previous = $0 }')

uncovered=0 count=0
for item in $linked; do
    count=$((count + 1))
    section=
    while read -r pattern name; do
        case $pattern in "" | "#"*) continue ;; esac
        # shellcheck disable=SC2254 # the table's patterns are patterns
        case $item in $pattern) section=$name; break ;; esac
    done <"$table"
    if [ -z "$section" ]; then
        echo "not covered: $item (no line of $(basename "$table") names it)"
        uncovered=$((uncovered + 1))
    elif ! printf '%s\n' "$sections" | grep -qx "$section"; then
        echo "not covered: $item (the notices have no section $section)"
        uncovered=$((uncovered + 1))
    fi
done
[ "$uncovered" -eq 0 ] || fail "$uncovered of the $count files linked in are not covered by $(basename "$notices")"
archives=$(printf '%s\n' $linked | sed 's/(.*//' | sort -u | tr '\n' ' ')
echo "ok: the notices cover all $count files linked in, from: $archives"
