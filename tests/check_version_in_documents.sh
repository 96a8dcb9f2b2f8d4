#!/bin/sh
# Checks that the documents name no version but the project's wherever they
# name a package or folder of it (assignops-X.Y.Z..., assignops_X.Y.Z_...;
# they write assignops-VERSION-... where any version will do), so that a
# version bump cannot leave them naming the last one. Every document is
# read, and each that fails is named.
#
#   check_version_in_documents.sh VERSION DOCUMENT...
#
# Exit status: 0 passed, 1 failed.

version=$1
shift

. "$(dirname "$0")/verdict.sh"

failed=''
for document in "$@"; do
    [ -r "$document" ] || fail "cannot read '$document'"
    others=$(grep -o -E 'assignops[-_][0-9]+\.[0-9]+\.[0-9]+' "$document" |
        grep -v -x -F -e "assignops-$version" -e "assignops_$version" | sort -u | tr '\n' ' ')
    if [ -n "$others" ]; then
        echo "FAIL: $(basename "$document") names another version than $version: $others"
        failed="$failed $(basename "$document")"
    else
        echo "ok: $(basename "$document") names version $version only"
    fi
done
[ -z "$failed" ] || fail "these documents name another version:$failed"
