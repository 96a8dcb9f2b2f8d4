#!/bin/sh
# Checks that the Windows build is what a user can copy anywhere and run: a
# 32-bit x86 console program that needs no DLL from the MinGW toolchain.
#
#   check_windows_executable.sh OBJDUMP EXE

objdump=$1 exe=$2
headers=$("$objdump" -p "$exe") || { echo "FAIL: $objdump cannot read $exe"; exit 1; }

status=0
check() {
    if printf '%s\n' "$headers" | grep -Eq "$2"; then
        echo "ok: $1"
    else
        echo "FAIL: not $1"
        status=1
    fi
}
check "an i386 PE file" 'file format pei-i386$'
check "PE32 (32-bit)" '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)$'
check "a console-subsystem program" '^Subsystem[[:space:]]+00000003[[:space:]]+\(Windows CUI\)$'

dlls=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "imports: $(echo $dlls)"
[ -n "$dlls" ] || { echo "FAIL: no imported DLLs found"; status=1; }
for dll in $dlls; do
    case $(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]') in
        libstdc++*|libgcc*|libwinpthread*|libssp*|libatomic*)
            echo "FAIL: needs the MinGW runtime DLL $dll"
            status=1
            ;;
    esac
done
exit $status
