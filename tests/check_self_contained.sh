#!/bin/sh
# Checks that a Linux program needs nothing from the machine but the kernel:
# it names no program interpreter (dynamic linker) and no shared library,
# still loads at a random address (ELF type DYN, a static PIE), and runs in
# an empty root directory that holds nothing but itself.
#
#   check_self_contained.sh PROGRAM GOLDEN_FILE
#
# Exit status: 0 passed, 1 failed, 77 skipped (unless CI=true).

program=$1 golden=$2

. "$(dirname "$0")/verdict.sh"

[ -f "$program" ] || fail "no program at '$program'"
[ -r "$golden" ] || fail "no golden file at '$golden'"
command -v readelf >/dev/null 2>&1 || skip "readelf is not installed (binutils)"

headers=$(readelf -h -l -d "$program" 2>&1) || fail "readelf cannot read $program: $headers"
printf '%s\n' "$headers" | grep -Eq '^ +Type: +DYN ' ||
    fail "not position independent: $(printf '%s\n' "$headers" | grep -E '^ +Type:')"
printf '%s\n' "$headers" | grep -q 'INTERP' &&
    fail "names a program interpreter: $(printf '%s\n' "$headers" | grep 'program interpreter')"
printf '%s\n' "$headers" | grep -q '(NEEDED)' &&
    fail "needs shared libraries: $(printf '%s\n' "$headers" | grep '(NEEDED)' | sed 's/.*\[\(.*\)\]/\1/' | tr '\n' ' ')"
echo "ok: a static PIE, with no interpreter and no needed library"

# An empty root: no /lib, no /dev, no /etc, only the program.
if [ "$(id -u)" -eq 0 ]; then
    in_root() { chroot "$@"; }
elif command -v unshare >/dev/null 2>&1 && unshare -r true 2>/dev/null; then
    in_root() { unshare -r chroot "$@"; }
else
    skip "cannot enter an empty root: not root, and unshare -r is not allowed here"
fi
command -v chroot >/dev/null 2>&1 || skip "chroot is not installed (coreutils)"

work=$(mktemp -d "${TMPDIR:-/tmp}/assignops-root.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/root" && cp "$program" "$work/root/assignops" || fail "cannot copy $program"

in_root "$work/root" /assignops >"$work/stdout" 2>"$work/stderr" </dev/null
status=$?
[ "$status" = 0 ] || { cat "$work/stderr"; fail "in an empty root: exit status $status, expected 0"; }
[ ! -s "$work/stderr" ] || { cat "$work/stderr"; fail "in an empty root: output on standard error"; }
cmp -s "$golden" "$work/stdout" || { od -c "$work/stdout" | head; fail "in an empty root: not the eleven lines"; }

if [ -c /dev/full ]; then
    in_root "$work/root" /assignops >/dev/full 2>"$work/stderr" </dev/null
    status=$?
    printf 'assignops: write error: No space left on device\n' >"$work/diagnostic"
    [ "$status" = 1 ] && cmp -s "$work/diagnostic" "$work/stderr" || {
        cat "$work/stderr"
        fail "in an empty root with output to /dev/full: status $status, expected 1 and the diagnostic"
    }
fi
echo "ok: runs in an empty root, and reports a full disk there"
