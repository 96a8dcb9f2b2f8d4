#!/bin/sh
# Makes the package a user downloads, unpacks it the way a user would, and
# runs the program from inside it.
#
#   check_package.sh CMAKE CPACK CPACK_CONFIG WORK_DIR RUN_CASE_ARGUMENTS...
#
# RUN_CASE_ARGUMENTS end with "--" and the emulator, if any; the unpacked
# program is added after them.

cmake=$1 cpack=$2 config=$3 work=$4
shift 4

rm -rf "$work"
mkdir -p "$work/unpacked" || exit 1
"$cpack" --config "$config" -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    echo "FAIL: cpack failed"
    exit 1
}

archives=0
for archive in "$work"/*.zip "$work"/*.tar.gz; do
    [ -f "$archive" ] || continue
    echo "package: $(basename "$archive")"
    archives=$((archives + 1))
    (cd "$work/unpacked" && "$cmake" -E tar xf "$archive") || {
        echo "FAIL: cannot unpack $archive"
        exit 1
    }
done
[ "$archives" -eq 1 ] || { echo "FAIL: expected one package, found $archives"; exit 1; }

program=
for candidate in "$work"/unpacked/*/bin/assignops "$work"/unpacked/*/bin/assignops.exe; do
    [ -f "$candidate" ] && program=$candidate
done
[ -n "$program" ] || { echo "FAIL: the package has no bin/assignops"; exit 1; }
for document in README.md LICENSE; do
    [ -n "$(find "$work/unpacked" -name "$document")" ] ||
        { echo "FAIL: the package has no $document"; exit 1; }
done

exec sh "$(dirname "$0")/run_case.sh" "$@" "$program"
