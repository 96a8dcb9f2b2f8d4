#!/bin/sh
# Checks that a Linux program needs nothing from the machine but the GNU C
# Library: it is position independent (ELF type DYN), every shared library
# it names (NEEDED) is one of the C library's own, and it runs in a root
# directory that holds nothing but itself and the files of those libraries
# (no /etc, no /dev, no ld.so.cache, no C++ runtime).
#
#   check_bare_root.sh READELF PROGRAM GOLDEN_FILE LIBRARY_ROOT [EMULATOR...]
#
# LIBRARY_ROOT is where the libraries are found: / for this machine's, or a
# cross toolchain's sysroot (/usr/aarch64-linux-gnu). A program for another
# machine runs under its EMULATOR (qemu-user), with the bare root as the
# folder it takes the program's libraries from (-L).
#
# Exit status: 0 passed, 1 failed, 77 skipped (unless CI=true).

# The output of readelf, dpkg and the link map is read as the C locale
# writes it, whatever the caller's.
export LC_ALL=C

readelf=$1 program=$2 golden=$3 library_root=$4
shift 4

here=$(dirname "$0")
. "$here/verdict.sh"

[ -f "$program" ] || fail "no program at '$program'"
[ -r "$golden" ] || fail "no golden file at '$golden'"
headers=$("$readelf" --wide -h -l -d "$program" 2>&1) || fail "$readelf cannot read $program: $headers"
printf '%s\n' "$headers" | grep -Eq '^ +Type: +DYN ' ||
    fail "not position independent: $(printf '%s\n' "$headers" | grep -E '^ +Type:')"
interpreter=$(printf '%s\n' "$headers" | sed -n 's/.*\[Requesting program interpreter: \(.*\)\]$/\1/p')
[ -n "$interpreter" ] || fail "names no program interpreter: it is not linked to the system's C library"
needed=$(printf '%s\n' "$headers" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
machine=$(printf '%s\n' "$headers" | sed -n 's/^ *Machine: *//p')

# find_library FILE: the copy of FILE under the library root for the
# program's own machine (of the copies a machine may hold, for i386 and
# x86-64, say).
find_library() {
    found=$(find "$library_root/lib" "$library_root/lib64" "$library_root/usr/lib" \
        -name "$1" \( -type f -o -type l \) 2>/dev/null |
        while IFS= read -r candidate; do
            if [ "$("$readelf" -h "$candidate" 2>/dev/null | sed -n 's/^ *Machine: *//p')" = "$machine" ]; then
                printf '%s\n' "$candidate"
                break
            fi
        done)
    [ -n "$found" ] || fail "cannot find $1 for $machine under $library_root"
    printf '%s\n' "$found"
}

# Each library it needs is the C library's own, whatever the target calls
# it (ld-linux-aarch64.so.1, ld64.so.1, libc.so.6, ...): its copy under
# the library root defines glibc's symbol versions (GLIBC_2.17, ...).
for library in $needed; do
    copy=$(find_library "$library") || exit 1
    LC_ALL=C "$readelf" --wide -V "$copy" 2>/dev/null | sed -n '/^Version definition section/,/^Version needs section/p' |
        grep -q 'Name: GLIBC_[0-9]' ||
        fail "needs $library, which is not the C library's ($copy defines no GLIBC_ symbol version): $(printf '%s\n' "$needed" | tr '\n' ' ')"
done
echo "ok: needs only the C library: $(printf '%s\n' "$needed" | tr '\n' ' ')through $interpreter"

work=$(mktemp -d "${TMPDIR:-/tmp}/assignops-root.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
root=$work/root
mkdir -p "$root/lib" || exit 1
cp "$program" "$root/assignops" || fail "cannot copy $program"

# Each file at the path the dynamic linker looks in: the interpreter where
# the program names it, the libraries in /lib, which it searches always.
copy_library() { # FILE DESTINATION
    source=$(find_library "$1") || exit 1
    mkdir -p "$(dirname "$root$2")" || exit 1
    cp -L "$source" "$root$2" || fail "cannot copy $source"
}
copy_library "$(basename "$interpreter")" "$interpreter"
for library in $needed; do
    [ "$library" = "${interpreter##*/}" ] || copy_library "$library" "/lib/$library"
done
echo "the bare root holds: $(cd "$root" && find . -type f | sort | tr '\n' ' ')"

if [ $# -gt 0 ]; then
    set -- "$@" -L "$root" "$root/assignops"
    where="under $1 with the bare root as its library root"
else
    # chroot lives in sbin, which an ordinary user's PATH leaves out.
    chroot=$(PATH=$PATH:/usr/sbin:/sbin command -v chroot) ||
        skip "chroot is not installed (coreutils)"
    if [ "$(id -u)" -eq 0 ]; then
        set -- "$chroot" "$root" /assignops
    elif command -v unshare >/dev/null 2>&1 && unshare -r true 2>/dev/null; then
        set -- unshare -r "$chroot" "$root" /assignops
    else
        skip "cannot enter a bare root: not root, and this system allows no unprivileged user namespace (unshare -r)"
    fi
    where="in the bare root"
fi

for situation in "--stdout=file --expect=report" "--stdout=full --expect=write-error"; do
    # shellcheck disable=SC2086 # the situation is words on purpose
    sh "$here/run_case.sh" $situation "--reason=No space left on device" \
        --golden="$golden" -- "$@" ||
        { status=$?; echo "$where ($situation)"; exit "$status"; }
done
echo "ok: runs $where, and reports a full disk there"
