#!/bin/sh
# Writes the two files of the GNU C Library's source that go with a program
# holding its start-up code, from Debian's glibc-source as installed in
# /usr/src/glibc, into FOLDER:
#   glibc-VERSION.tar.xz         the source, Debian's changes applied, as
#                                glibc-source ships it, byte for byte
#   glibc-VERSION-debian.tar.xz  its debian folder (build scripts, patches),
#                                every entry root's and dated by the top
#                                entry of its changelog, so that anyone with
#                                that glibc-source makes the same bytes
# and prints each file's SHA-256 line ("SUM  NAME"). VERSION is Debian's
# version of glibc-source, which must be the one installed.
#
#   owed_source.sh VERSION FOLDER

set -e
export LC_ALL=C
version=$1 folder=$2
installed=$(dpkg-query -W -f='${Version}' glibc-source 2>/dev/null) || installed=
[ "$installed" = "$version" ] || {
    echo "owed_source.sh: glibc-source is ${installed:-not installed}, not $version" >&2
    exit 1
}
upstream=${version%-*}
stem=glibc-$version
date=$(dpkg-parsechangelog -l /usr/src/glibc/debian/changelog -S Timestamp)
mkdir -p "$folder"
cp "/usr/src/glibc/glibc-$upstream.tar.xz" "$folder/$stem.tar.xz"
tar --sort=name --owner=0 --group=0 --numeric-owner --mode=go=rX,u+rw,a-s \
    --mtime="@$date" --transform="s,^debian,glibc-$upstream/debian," \
    -C /usr/src/glibc -cf - debian | xz -9 -T1 >"$folder/$stem-debian.tar.xz"
cd "$folder"
sha256sum "$stem.tar.xz" "$stem-debian.tar.xz"
