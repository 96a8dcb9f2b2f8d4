#!/bin/sh
# Checks that the notices of a program that holds glibc's start-up code
# without its exception tell, in the file, what whoever passes it on must
# give with it (section 6 of the LGPL 2.1), and name the files of glibc's
# source that its release carries with their SHA-256 sums: the files made
# here afresh, as the release makes them, must have the sums the notices
# give.
#
#   check_owed_source.sh NOTICES FACTS SOURCE_DIR WORK
#
# FACTS is linked-facts.cmake, whose Built-Using names the source owed.

export LC_ALL=C
. "$(dirname "$0")/verdict.sh"

notices=$1 facts=$2 source=$3 work=$4
[ -r "$notices" ] || fail "cannot read $notices"
[ -r "$facts" ] || fail "cannot read $facts"
owed=$(sed -n 's/^set(ASSIGNOPS_BUILT_USING "\(.*\)")$/\1/p' "$facts" | tr ',' '\n' | sed -n 's/^ *glibc (= \(.*\))$/\1/p')
[ -n "$owed" ] || fail "$facts names no glibc source owed (Built-Using), though this program's start files owe it"
installed=$(dpkg-query -W -f='${Version}' glibc-source 2>/dev/null) || installed=
[ "$installed" = "$owed" ] || skip "glibc-source is ${installed:-not installed}, not $owed, so its files cannot be made here"

prose=$(tr -s ' \n' ' ' <"$notices")
for words in "Whoever passes this program on" "section 6 of the GNU Lesser General Public License, version 2.1" \
    "a written offer, good for at least three years"; do
    case $prose in
    *"$words"*) ;;
    *) fail "$notices does not say what whoever passes the program on must give with it (no \"$words\")" ;;
    esac
done

rm -rf "$work"
sums=$(sh "$source/packaging/owed_source.sh" "$owed" "$work") || fail "packaging/owed_source.sh cannot make glibc $owed's files"
[ "$(printf '%s\n' "$sums" | wc -l)" -eq 2 ] || fail "packaging/owed_source.sh made other than two files: $sums"
printf '%s\n' "$sums" | while read -r line; do
    grep -qxF "    $line" "$notices" || fail "$notices does not give the sum of the file as the release makes it: $line"
done || exit 1
rm -rf "$work"
echo "ok: $notices says what passing it on asks, and gives the sums of glibc $owed's files as the release makes them"
