#!/bin/sh
# Checks that the C library's start-up files the link took in came from
# FOLDER, the target's multiarch library folder, whose glibc is the
# machine's own and has its exact source in Debian, and not from the cross
# toolchain's root, which GCC falls back to where -B is lost (a
# CMAKE_EXE_LINKER_FLAGS given on the command line replaces it).
#
#   check_start_files.sh MAP FOLDER

map=$1 folder=$2

. "$(dirname "$0")/verdict.sh"

[ -r "$map" ] || fail "cannot read the link map '$map'"
files=$(LC_ALL=C grep -o -E '/[^ ()]*/(S|r)?crt1\.o|/[^ ()]*/crt[in]\.o|/[^ ()]*/libc_nonshared\.a' "$map" | sort -u)
printf '%s\n' "$files" | grep -q '/[Sr]\{0,1\}crt1\.o$' || fail "the link map names no crt1.o, Scrt1.o or rcrt1.o"
for file in $files; do
    case $file in
        "$folder"/*) echo "ok: $file" ;;
        *) fail "the link took $file, not the one in $folder" ;;
    esac
done
