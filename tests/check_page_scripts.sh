#!/bin/sh
# Runs packaging/notices/page_scripts.py, which names the files the web
# link's JavaScript came from, on the script the build linked, as it is and
# with a fault put in: a polyfill that a setting would add must be found as
# the file it came from, and a function that no file defines must stop it.
#
#   check_page_scripts.sh PYTHON PAGE_SCRIPTS SCRIPT SRC_DIR WORK OBJECT...
#
# SCRIPT is the program's JavaScript as em++ wrote it, SRC_DIR Emscripten's
# src folder, the OBJECTs the program's own (which hold its EM_JS code).

export LC_ALL=C
python=$1 page_scripts=$2 script=$3 src=$4 work=$5
shift 5
here=$(dirname "$0")
. "$here/verdict.sh"

[ -r "$script" ] || fail "no script at '$script'"
[ -r "$src/polyfill/promise.js" ] || skip "no $src/polyfill/promise.js"
rm -rf "$work"
mkdir -p "$work" || exit 1
# The OBJECTs become page_scripts.py's --object options, each a word of its
# own whatever its path holds.
count=$#
for object in "$@"; do set -- "$@" --object "$object"; done
shift "$count"

# find_files CASE SCRIPT: page_scripts.py's output and status for SCRIPT.
find_files() {
    case=$1 file=$2
    shift 2
    "$python" "$page_scripts" "$file" "$src" "$@" >"$work/$case.out" 2>&1
}

find_files as-built "$script" "$@" || fail "page_scripts.py failed on the script as built: $(cat "$work/as-built.out")"
for file in preamble.js base64Utils.js; do
    grep -qxF "LOAD $src/$file" "$work/as-built.out" || fail "the script as built is not found to hold $src/$file: $(cat "$work/as-built.out")"
done
if grep -q "/polyfill/" "$work/as-built.out"; then
    fail "the script as built is found to hold a polyfill it does not: $(cat "$work/as-built.out")"
fi

# What -sLEGACY_VM_SUPPORT adds: the Promise polyfill, MIT, of its authors.
cat "$script" "$src/polyfill/promise.js" >"$work/polyfilled.js"
find_files polyfilled "$work/polyfilled.js" "$@" || fail "page_scripts.py failed on the polyfilled script: $(cat "$work/polyfilled.out")"
grep -qxF "LOAD $src/polyfill/promise.js" "$work/polyfilled.out" ||
    fail "the Promise polyfill in the script is not found: $(cat "$work/polyfilled.out")"

# A function from nowhere.
{ cat "$script"; echo 'function from_nowhere(x){return x}'; } >"$work/stranger.js"
if find_files stranger "$work/stranger.js" "$@"; then
    fail "page_scripts.py accepted a function that no file defines: $(cat "$work/stranger.out")"
fi
grep -qF 'defines from_nowhere(x), which no file' "$work/stranger.out" ||
    fail "page_scripts.py failed, but without naming the function: $(cat "$work/stranger.out")"
echo "ok: the script's files are found, a polyfill among them, and a function from nowhere stops it"
