#!/bin/sh
# Reads the hardening back from a Linux program and from a fixture built
# with the same options (hardening_fixture.cpp), as the loader and the
# processor would meet it:
# - both: position-independent (PIE), relocations read-only before they
#   start (RELRO, BIND_NOW), a stack that cannot run code, a stack canary
#   (they call __stack_chk_fail), and no need of libm.so.6, from which
#   neither takes anything (--as-needed);
# - the program, on x86-64: an ENDBR64 at the start of main
#   (-fcf-protection); on AArch64 (-mbranch-protection=standard), a BTI
#   landing pad there (BTI c, or PACIASP, which is one too), and the
#   fixture's main signs its return address and checks it (PACIASP,
#   AUTIASP);
# - the fixture: its frame of 64 KiB lowered a page at a time, each page
#   touched (-fstack-clash-protection), and its copy into memory of a size
#   known only when it runs checked (_FORTIFY_SOURCE=3 calls __strcpy_chk;
#   level 2 cannot).
#
#   check_elf_hardening.sh READELF OBJDUMP PROGRAM FIXTURE PROBE
#
# PROBE is the target's stack probe (ASSIGNOPS_STACK_PROBE): an extended
# regular expression for the instruction, as objdump shows it, by which
# the code touches each page of a large frame.

readelf=$1 objdump=$2 program=$3 fixture=$4 probe=$5

. "$(dirname "$0")/verdict.sh"

status=0
check() {
    if [ "$2" = yes ]; then
        echo "ok: $1"
    else
        echo "FAIL: not $1"
        status=1
    fi
}
has() { if printf '%s\n' "$1" | grep -Eq -- "$2"; then echo yes; else echo no; fi; }
lacks() { if printf '%s\n' "$1" | grep -Eq -- "$2"; then echo no; else echo yes; fi; }

for file in "$program" "$fixture"; do
    [ -f "$file" ] || fail "no $file"
    headers=$(LC_ALL=C "$readelf" -h -l -d -W "$file" 2>&1) || fail "$readelf cannot read $file: $headers"
    symbols=$(LC_ALL=C "$readelf" --dyn-syms -W "$file")
    name=$(basename "$file")
    check "$name: position-independent" "$(has "$headers" '^ *Type: *DYN ')"
    check "$name: a PIE, as its dynamic section says" "$(has "$headers" '\(FLAGS_1\).*PIE')"
    check "$name: read-only relocations (GNU_RELRO)" "$(has "$headers" '^ *GNU_RELRO ')"
    check "$name: bound at start (BIND_NOW)" "$(has "$headers" '\((FLAGS|FLAGS_1)\).*(BIND_NOW|NOW)')"
    check "$name: a stack that cannot run code" "$(has "$headers" '^ *GNU_STACK( +[^ ]+){5} +RW +')"
    check "$name: a stack canary" "$(has "$symbols" ' __stack_chk_fail(@|$)')"
    check "$name: no need of libm.so.6, which it takes nothing from" \
        "$(lacks "$headers" '\(NEEDED\).*\[libm\.so\.6\]')"
done

machine=$(LC_ALL=C "$readelf" -h "$fixture" | sed -n 's/^ *Machine: *//p')
# disassembly FILE: main's instructions, as GNU's or LLVM's objdump shows them.
disassembly() { LC_ALL=C "$objdump" -d --no-show-raw-insn "$1" | sed -n '/<main>:$/,/^$/p'; }
main=$(disassembly "$fixture")
[ -n "$probe" ] ||
    fail "the target ($machine) names no stack probe: set ASSIGNOPS_STACK_PROBE (a cross target in its toolchain file, a native build elsewhere than x86-64 with -D) to the instruction that touches each page of a large frame, as objdump shows it (disassemble hardening_fixture's main, and see cmake/aarch64-linux-gnu.cmake)"
check "fixture: its large frame lowered a page at a time, each page touched" "$(has "$main" "$probe")"
check "fixture: a copy of a size known when it runs, checked (_FORTIFY_SOURCE=3)" \
    "$(has "$(LC_ALL=C "$readelf" --dyn-syms -W "$fixture")" ' __strcpy_chk(@|$)')"
case $machine in
    *X86-64*)
        first=$(disassembly "$program" | sed -n 2p)
        check "program: main begins with ENDBR64 (-fcf-protection)" "$(has "$first" 'endbr64')"
        ;;
    *AArch64*)
        first=$(disassembly "$program" | sed -n 2p)
        check "program: main begins with a BTI landing pad (-mbranch-protection)" \
            "$(has "$first" '[[:space:]](bti[[:space:]]+c|paciasp)$')"
        check "fixture: main signs its return address (PACIASP)" "$(has "$main" '[[:space:]]paciasp$')"
        check "fixture: main checks its return address (AUTIASP)" "$(has "$main" '[[:space:]]autiasp$')"
        ;;
esac
exit $status
