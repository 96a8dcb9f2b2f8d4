#!/bin/sh
# Checks that the .deb's changelog, made from NEWS by CHANGELOG_CMAKE, is
# one that Debian's own parser reads, entry by entry, however many entries
# NEWS holds, with a contact and without: NEWS with two newer entries above
# its own must give a changelog of every version, in order, each with its
# maintainer, and no warning.
#
#   check_debian_changelog.sh CMAKE CHANGELOG_CMAKE NEWS WORK
#
# Exit status: 0 passed, 1 failed, 77 skipped.

export LC_ALL=C
. "$(dirname "$0")/verdict.sh"

cmake=$1 changelog_cmake=$2 news=$3 work=$4
needs dpkg-parsechangelog "Debian's dpkg-dev"
[ -r "$news" ] || fail "cannot read $news"

rm -rf "$work" && mkdir -p "$work" || exit 1
# Two entries above NEWS's own; their versions need not be the project's.
{
    printf 'assignops 99.1.0 (2099-02-01)\n\n  * A change; and another.\n\n'
    printf 'assignops 99.0.0 (2099-01-01)\n\n  * One line.\n    Its second line.\n\n'
    cat "$news"
} >"$work/NEWS" || exit 1
expected=$(sed -n 's/^assignops \([^ ]*\) ([0-9-]*)$/\1/p' "$work/NEWS")

for maintainer in "The assignops developers" "Changelog Check <changelog-check@example.org>"; do
    printf 'include([==[%s]==])\nassignops_debian_changelog([==[%s]==] [==[%s]==] [==[%s]==])\n' \
        "$changelog_cmake" "$work/NEWS" "$work/changelog" "$maintainer" >"$work/make.cmake"
    "$cmake" -P "$work/make.cmake" >"$work/make.log" 2>&1 ||
        { cat "$work/make.log"; fail "$changelog_cmake cannot make a changelog of $work/NEWS"; }
    dpkg-parsechangelog -l "$work/changelog" --format rfc822 --all >"$work/parsed" 2>"$work/warnings" ||
        { cat "$work/warnings"; fail "dpkg-parsechangelog cannot read the changelog made for $maintainer"; }
    if [ -s "$work/warnings" ]; then
        cat "$work/warnings"
        fail "Debian's parser reads the changelog made from NEWS for \"$maintainer\" with the warnings above ($work/changelog)"
    fi
    versions=$(sed -n 's/^Version: //p' "$work/parsed")
    [ "$versions" = "$expected" ] ||
        fail "the changelog made for \"$maintainer\" has the versions $(echo "$versions" | tr "\n" " ")but NEWS has $(echo "$expected" | tr "\n" " ") ($work/changelog)"
    others=$(sed -n 's/^Maintainer: //p' "$work/parsed" | grep -v -x -F -e "$maintainer" -e "$maintainer <>")
    [ -z "$others" ] || fail "the changelog made for \"$maintainer\" names $others"
done
rm -rf "$work"
echo "ok: Debian's parser reads every entry of a changelog made from NEWS and two more entries, with a contact and without"
