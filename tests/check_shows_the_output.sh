#!/bin/sh
# Checks that a document shows the program's output as it is: every line of
# the golden file, on a line of its own (after INDENT, if given).
#
#   check_shows_the_output.sh GOLDEN_FILE [--indent=TEXT] DOCUMENT...
#
# (The maintainer's README shows the lines in a fenced block, the packages'
# READMEs each indented by four spaces.)
#
# Exit status: 0 passed, 1 failed.

golden=$1
shift
indent=''
case ${1:-} in --indent=*) indent=${1#*=}; shift ;; esac

. "$(dirname "$0")/verdict.sh"

[ -r "$golden" ] || fail "cannot read '$golden'"
for document in "$@"; do
    [ -r "$document" ] || fail "cannot read '$document'"
    while IFS= read -r line; do
        tr -d '\r' <"$document" | grep -qxF "$indent$line" ||
            fail "$(basename "$document") does not show the line: $line"
    done <"$golden"
    echo "ok: $(basename "$document") shows the eleven lines"
done
