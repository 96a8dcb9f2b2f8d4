#!/bin/sh
# Checks that a Linux program needs nothing from the machine but the kernel:
# it names no program interpreter (dynamic linker) and no shared library,
# still loads at a random address (ELF type DYN, a static PIE), and runs in
# an empty root directory that holds nothing but itself.
#
#   check_self_contained.sh PROGRAM GOLDEN_FILE [EMULATOR]
#
# A program for another machine runs under its EMULATOR (qemu-user), which
# is told to look for the program's libraries in an empty folder instead.
#
# Exit status: 0 passed, 1 failed, 77 skipped (unless CI=true).

program=$1 golden=$2 emulator=${3:-}

. "$(dirname "$0")/verdict.sh"

[ -f "$program" ] || fail "no program at '$program'"
[ -r "$golden" ] || fail "no golden file at '$golden'"
needs readelf "binutils"

headers=$(readelf -h -l -d "$program" 2>&1) || fail "readelf cannot read $program: $headers"
printf '%s\n' "$headers" | grep -Eq '^ +Type: +DYN ' ||
    fail "not position independent: $(printf '%s\n' "$headers" | grep -E '^ +Type:')"
printf '%s\n' "$headers" | grep -q 'INTERP' &&
    fail "names a program interpreter: $(printf '%s\n' "$headers" | grep 'program interpreter')"
printf '%s\n' "$headers" | grep -q '(NEEDED)' &&
    fail "needs shared libraries: $(printf '%s\n' "$headers" | grep '(NEEDED)' | sed 's/.*\[\(.*\)\]/\1/' | tr '\n' ' ')"
echo "ok: a static PIE, with no interpreter and no needed library"

# An empty root: no /lib, no /dev, no /etc, only the program. In it, the
# program must still print the report and report a full disk, as run_case.sh
# checks everywhere else.
work=$(mktemp -d "${TMPDIR:-/tmp}/assignops-root.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/root" && cp "$program" "$work/root/assignops" || fail "cannot copy $program"

if [ -n "$emulator" ]; then
    # qemu-user cannot enter a chroot with a program of another machine; -L
    # gives it an empty folder as the program's root for its libraries.
    set -- "$emulator" -L "$work/root" "$work/root/assignops"
    where="under $emulator with an empty library root"
else
    # chroot lives in sbin, which an ordinary user's PATH leaves out.
    chroot=$(PATH=$PATH:/usr/sbin:/sbin command -v chroot) ||
        skip "chroot is not installed (coreutils)"
    if [ "$(id -u)" -eq 0 ]; then
        set -- "$chroot" "$work/root" /assignops
    elif command -v unshare >/dev/null 2>&1 && unshare -r true 2>/dev/null; then
        set -- unshare -r "$chroot" "$work/root" /assignops
    else
        skip "cannot enter an empty root: not root, and this system allows no unprivileged user namespace (unshare -r)"
    fi
    where="in an empty root"
fi

for situation in "--stdout=file --expect=report" "--stdout=full --expect=write-error"; do
    # shellcheck disable=SC2086 # the situation is words on purpose
    sh "$(dirname "$0")/run_case.sh" $situation "--reason=No space left on device" \
        --golden="$golden" -- "$@" ||
        { status=$?; echo "$where ($situation)"; exit "$status"; }
done
echo "ok: runs $where, and reports a full disk there"
