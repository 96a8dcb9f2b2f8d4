#!/bin/sh
# Checks the Debian copyright file the build wrote where lintian runs its
# checks of the machine-readable format (DEP-5), which it skips for a .deb:
# in a scratch source package that holds the program's source and, as
# debian/copyright, that file. No tag of lintian's about the copyright file
# may remain, at any level, informational and pedantic ones included.
#
#   check_debian_copyright.sh COPYRIGHT SOURCE_DIR WORK

export LC_ALL=C
. "$(dirname "$0")/verdict.sh"

copyright=$1 source=$2 work=$3
needs lintian "Debian's lintian"
needs dpkg-source "Debian's dpkg-dev"
[ -r "$copyright" ] || fail "cannot read $copyright"

rm -rf "$work"
mkdir -p "$work" || exit 1
# lintian unpacks what it checks and warns root off, so root has it run as
# nobody, on a scratch package in a folder of this check's own that nobody
# may enter wherever the build folder is (a private one: mktemp -d, /root).
# Where nobody cannot even reach that, lintian runs as root after all: the
# package is our own source.
# lintian leaves files in its TMPDIR, and cannot use one whose path is not
# ASCII: it gets a folder of this check's own in /tmp.
as_user=
lintian_root=
place=$work
lintian_tmp=$(mktemp -d /tmp/assignops-lintian.XXXXXX) || fail "cannot make a folder for lintian in /tmp"
trap 'rm -rf "$lintian_tmp"; [ "$place" = "$work" ] || rm -rf "$place"' EXIT
if [ "$(id -u)" -eq 0 ]; then
    place=$(mktemp -d "${TMPDIR:-/tmp}/assignops-copyright.XXXXXX") || fail "cannot make a scratch folder"
    chmod 755 "$place"
    nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
    if command -v setpriv >/dev/null 2>&1 && $nobody test -x "$place"; then
        as_user="$nobody env HOME=/tmp"
    else
        lintian_root=--allow-root
    fi
fi
package=$place/assignops-0
mkdir -p "$package/debian/source" || exit 1
(cd "$source" && tar --exclude=./build --exclude=./.git --exclude=./node_modules -cf - .) | (cd "$package" && tar -xf -) ||
    fail "cannot copy the source"
cp "$copyright" "$package/debian/copyright" || exit 1
echo '3.0 (native)' >"$package/debian/source/format"
cat >"$package/debian/control" <<'END'
Source: assignops
Section: devel
Priority: optional
Maintainer: Copyright Check <copyright-check@example.org>
Standards-Version: 4.6.2
Build-Depends: debhelper-compat (= 13)
Rules-Requires-Root: no

Package: assignops
Architecture: any
Depends: ${misc:Depends}, ${shlibs:Depends}
Description: shows what the assignment operators do
 A scratch package, made to check the copyright file.
END
printf 'assignops (0) unstable; urgency=medium\n\n  * Scratch.\n\n -- Copyright Check <copyright-check@example.org>  Thu, 01 Jan 2026 00:00:00 +0000\n' \
    >"$package/debian/changelog"
printf '#!/usr/bin/make -f\n%%:\n\tdh $@\n' >"$package/debian/rules"
chmod +x "$package/debian/rules"
(cd "$place" && dpkg-source --build assignops-0) >"$work/dpkg-source.log" 2>&1 ||
    { cat "$work/dpkg-source.log"; fail "dpkg-source cannot build the scratch source package"; }
chmod -R a+rX "$place"
[ -z "$as_user" ] || chown 65534:65534 "$lintian_tmp" || exit 1
# shellcheck disable=SC2086
(cd "$place" && TMPDIR=$lintian_tmp $as_user lintian $lintian_root --display-info --pedantic --display-experimental assignops_0.dsc) >"$work/lintian.log" 2>&1
status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 2 ] || { cat "$work/lintian.log"; fail "lintian failed (status $status)"; }
if grep -E 'debian/copyright|dep5|license-paragraph|copyright-' "$work/lintian.log"; then
    fail "lintian finds the faults above in the copyright file $copyright"
fi
rm -rf "$work"
echo "ok: lintian finds nothing to say of $copyright as a source package's debian/copyright"
