#!/bin/sh
# Checks that the web page carries its own notices, so that it can be put
# on a web server alone: the program's licence and the third-party notices
# the build wrote, whole and as they are, in the comment between @licstart
# and @licend that names the licences of the page's JavaScript.
#
#   check_page_notices.sh PAGE NOTICES LICENSE

export LC_ALL=C
. "$(dirname "$0")/verdict.sh"

page=$1 notices=$2 license=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
for file in "$page" "$notices" "$license"; do
    [ -r "$file" ] || fail "cannot read $file"
done

# What the comment holds, its // taken off.
awk '/^\/\/ @licstart / { inside = 1; next } /^\/\/ @licend / { inside = 0 } inside' "$page" |
    sed 's|^// \{0,1\}||' >"$work/carried"
[ -s "$work/carried" ] || fail "$page carries no @licstart ... @licend comment"
grep -q '@license' "$work/carried" || fail "$page's notices comment names no @license"
# What it must hold: the licence, then the notices, as Unix text.
{ cat "$license"; echo; tr -d '\r' <"$notices"; } | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$work/expected"
first=$(head -n 1 "$license")
start=$(grep -n -x -F -e "$first" "$work/carried" | head -n 1 | cut -d: -f1)
[ -n "$start" ] || fail "$page does not carry the licence ($first)"
lines=$(wc -l <"$work/expected")
tail -n "+$start" "$work/carried" | head -n "$lines" >"$work/found"
if ! cmp -s "$work/expected" "$work/found"; then
    diff "$work/expected" "$work/found" | head -n 20
    fail "the licence and notices that $page carries are not $license and $notices"
fi
echo "ok: $page carries $license and $notices whole ($lines lines)"
