#!/bin/sh
# Checks that check_notices.sh cannot be fooled: given the build's own link
# map, table and notices with one fault put in, it must fail, and say why.
#
#   check_notices_rejects.sh FAULT MAP TABLE SECTIONS_DIR NOTICES
#
# FAULT is one of:
#   archive-in-wrong-section  the C library's archive linked in (as a static
#                             link would) and mapped, with all its members,
#                             to the GCC runtime's section
#   headings-only             notices that keep each section's heading and
#                             nothing else
#   exception-dropped         notices whose quoted linking exceptions are gone,
#                             all else kept (the file lists, the licence texts)
#   wrong-line-first          a line mapping a member to the wrong section,
#                             put before the right one
#   short-path                an archive linked by a short path (-L. -lq),
#                             whose member line also names a build object
#   musl-notice-dropped       (the web page) notices without musl's
#                             copyright line, all else kept
#
# Exit status: 0 when the check failed for the reason expected, 1 otherwise.

fault=$1 map=$2 table=$3 sections_dir=$4 notices=$5
here=$(dirname "$0")
. "$here/verdict.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/assignops-rejects.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
cp "$map" "$work/map" && cp "$table" "$work/table" && cp "$notices" "$work/notices" || exit 1

# Adds LINE to the map as an archive member's line.
add_member() {
    { printf '%s\n' "$1"; cat "$map"; } >"$work/map"
}

case $fault in
    archive-in-wrong-section)
        add_member "/usr/lib/x86_64-linux-gnu/libc.a(filedoalloc.o)"
        echo 'libc.a(*)                       gcc-runtime' >>"$work/table"
        expected='section gcc-runtime does not name libc.a'
        ;;
    headings-only)
        tr -d '\r' <"$notices" |
            awk 'previous ~ /^[a-z0-9-]+: / && /^-+$/ { print previous; print } { previous = $0 }' >"$work/notices"
        expected='does not name'
        ;;
    exception-dropped)
        tr -d '\r' <"$notices" | sed '/In addition to the permissions in the GNU/d' >"$work/notices"
        expected='lines of its text, the first:    In addition to the permissions'
        ;;
    wrong-line-first)
        { echo 'libstdc++.a(cp-demangle.o)      gcc-runtime'; cat "$table"; } >"$work/table"
        expected='cp-demangle.o) matches more than one line'
        ;;
    short-path)
        add_member "./libq.a(foo.o)               CMakeFiles/assignops.dir/main.cpp.o (q)"
        expected='libq.a(foo.o): no line of table covers it'
        ;;
    musl-notice-dropped)
        tr -d '\r' <"$notices" | sed '/Rich Felker, et al\./d' >"$work/notices"
        expected='section musl lacks 1 lines of its text, the first: Copyright'
        ;;
    *) echo "check_notices_rejects.sh: unknown fault $fault" >&2; exit 2 ;;
esac

sh "$here/check_notices.sh" "$work/map" "$work/table" "$sections_dir" "$work/notices" >"$work/out" 2>&1
status=$?
cat "$work/out"
[ "$status" -ne 0 ] || fail "check_notices.sh passed notices with the fault $fault"
grep -qF "$expected" "$work/out" || fail "check_notices.sh failed, but not with: $expected"
echo "ok: the fault $fault is caught"
