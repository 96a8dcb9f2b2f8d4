#!/bin/sh
# Checks that the documents name the project's version wherever they name a
# package or folder of it (assignops-X.Y.Z..., assignops_X.Y.Z_...), so that
# a version bump cannot leave them naming the last one.
#
#   check_version_in_documents.sh VERSION DOCUMENT...
#
# Exit status: 0 passed, 1 failed.

version=$1
shift

. "$(dirname "$0")/verdict.sh"

for document in "$@"; do
    [ -r "$document" ] || fail "cannot read '$document'"
    others=$(grep -o -E 'assignops[-_][0-9]+\.[0-9]+\.[0-9]+' "$document" |
        grep -v -x -F -e "assignops-$version" -e "assignops_$version" | sort -u | tr '\n' ' ')
    [ -z "$others" ] || fail "$(basename "$document") names another version than $version: $others"
    echo "ok: $(basename "$document") names version $version only"
done
