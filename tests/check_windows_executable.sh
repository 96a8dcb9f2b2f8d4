#!/bin/sh
# Checks that the Windows build is what a user can copy anywhere and run: a
# console program of the target's kind that imports only DLLs every Windows
# has; and that it, and FIXTURE (tests/hardening_fixture.cpp, built with the
# same options), are hardened: loaded at a random address (64-bit: with
# high entropy), with memory that cannot run code, and, in the fixture,
# whose frame holds an array, a stack canary from MinGW's libssp, linked in.
#
#   check_windows_executable.sh OBJDUMP EXE FORMAT MAGIC [FIXTURE]
#
# FORMAT is objdump's name for the target's PE files (pei-i386, pei-x86-64),
# MAGIC the optional header's magic as objdump shows it ("010b (PE32)",
# "020b (PE32+)").

objdump=$1 exe=$2 format=$3 magic=$4 fixture=${5:-}
headers=$(TZ=UTC0 "$objdump" -p "$exe") || { echo "FAIL: $objdump cannot read $exe"; exit 1; }

status=0
check() {
    if printf '%s\n' "$headers" | grep -Eq "$2"; then
        echo "ok: $1"
    else
        echo "FAIL: not $1"
        status=1
    fi
}
# A fixed string as an extended regular expression, whose spaces objdump
# may write as tabs.
quoted() { printf '%s\n' "$1" | sed -e 's/[][\.*^$+?(){}|]/\\&/g' -e 's/ /[[:space:]]+/g'; }
check "a PE file of format $format" "file format $(quoted "$format")\$"
check "magic $magic" "^Magic[[:space:]]+$(quoted "$magic")\$"
check "a console-subsystem program" '^Subsystem[[:space:]]+00000003[[:space:]]+\(Windows CUI\)$'
check "free of a build time stamp" '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970$'

# Windows' own DLLs and nothing else: not MinGW's runtime, and not the
# Universal CRT (api-ms-win-crt-*.dll), which Windows 7 and 8.1 lack
# without an update.
dlls=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "imports: $(printf '%s\n' "$dlls" | tr '\n' ' ')"
[ -n "$dlls" ] || { echo "FAIL: no imported DLLs found"; status=1; }
for dll in $dlls; do
    case $(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll | msvcrt.dll) ;;
        *)
            echo "FAIL: imports $dll; only KERNEL32.dll and msvcrt.dll are allowed"
            status=1
            ;;
    esac
done
# The loader's flags: objdump names each under DllCharacteristics.
characteristics() { printf '%s\n' "$1" | sed -n '/^DllCharacteristics/,/^[A-Z]/p'; }
for file in "$exe" ${fixture:+"$fixture"}; do
    flags=$(characteristics "$(TZ=UTC0 "$objdump" -p "$file")")
    wanted="DYNAMIC_BASE NX_COMPAT"
    [ "$magic" != "020b (PE32+)" ] || wanted="$wanted HIGH_ENTROPY_VA"
    for flag in $wanted; do
        if printf '%s\n' "$flags" | grep -qw "$flag"; then
            echo "ok: $(basename "$file") has $flag"
        else
            echo "FAIL: $(basename "$file") lacks $flag"
            status=1
        fi
    done
done
if [ -n "$fixture" ]; then
    if grep -aqF '*** stack smashing detected ***' "$fixture"; then
        echo "ok: $(basename "$fixture") has libssp's stack canary linked in"
    else
        echo "FAIL: $(basename "$fixture") has no stack canary of libssp's linked in"
        status=1
    fi
fi
exit $status
