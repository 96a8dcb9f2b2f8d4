#!/bin/sh
# Checks README.md's table of the packages a release holds against a
# release: each row names a file of it (VERSION for the release's
# version), and each package of it has a row. A row that names no file is
# what a removed or renamed target left behind. (A package's .sha256 and
# its bill of materials, .spdx.json, lie beside it.)
#
#   check_package_table.sh README RELEASE
#
# Exit status: 0 passed, 1 failed.

export LC_ALL=C
. "$(dirname "$0")/verdict.sh"

readme=$1 release=$2
[ -r "$readme" ] || fail "cannot read $readme"
version=$(find "$release" -maxdepth 1 -name 'assignops-*-Source.tar.gz' |
    sed -n 's/.*assignops-\(.*\)-Source\.tar\.gz$/\1/p' | sed -n 1p)
[ -n "$version" ] || fail "$release holds no assignops-VERSION-Source.tar.gz"

# shellcheck disable=SC2016 # the backquotes are README's
rows=$(sed -n 's/^| `\(assignops[^`]*VERSION[^`]*\)` *|.*/\1/p' "$readme" |
    awk -v version="$version" '{ i = index($0, "VERSION"); print substr($0, 1, i - 1) version substr($0, i + 7) }')
[ -n "$rows" ] || fail "$readme has no table of packages (rows | \`assignops...VERSION...\` |)"
packages=$(cd "$release" && find . -maxdepth 1 -type f -name 'assignops*' ! -name '*.sha256' ! -name '*.spdx.json' ! -name '*.buildinfo' |
    sed 's|^\./||' | sort)

faults=$(
    printf '%s\n' "$rows" | while read -r file; do
        [ -f "$release/$file" ] || echo "  a row for $file, which the release does not hold: take it out, or make the package"
    done
    printf '%s\n' "$packages" | while read -r file; do
        printf '%s\n' "$rows" | grep -qxF "$file" || echo "  no row for $file, which the release holds: add one"
    done
)
[ -z "$faults" ] || fail "$readme's table of packages and the release in $release differ:
$faults"
echo "ok: $readme's table of packages names the $(printf '%s\n' "$rows" | wc -l) packages of the release, and only those"
