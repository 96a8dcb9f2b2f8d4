#!/bin/sh
# Follows the notices' relink instructions word for word, as a user who
# changed the C library would: start-up files of their own in a folder of
# their own (copies of the ones the build used, which no Debian package
# installed there), the program's source unpacked afresh, and in it the
# commands the notices give, with the folder put for /your/glibc/build/csu/.
# The program must be made, with those start files, run, and say in its
# notices that the start files are the builder's.
#
#   check_relink.sh NOTICES SOURCE_DIR START_FILES WORK GOLDEN [EMULATOR...]
#
# NOTICES is the build's THIRD-PARTY-NOTICES, SOURCE_DIR the program's
# source, START_FILES the folder the build took its start files from, WORK
# made afresh, GOLDEN what the program writes.

export LC_ALL=C
. "$(dirname "$0")/verdict.sh"

notices=$1 source=$2 start_files=$3 work=$4 golden=$5
shift 5

[ -r "$notices" ] || fail "no notices at '$notices'"
# WORK's path has a space and a non-ASCII letter in it, as a user's may:
# every path the instructions show must be quoted to survive it.
case $work in
*' '*) ;;
*) fail "WORK ($work) has no space in it, so the check would not see an unquoted path" ;;
esac

# The commands: the lines set in by four spaces after "and in it run".
commands=$(awk '/and in it run$/ { found = 1; next } found && /^    [^ ]/ { print; next } found && NF { exit }' "$notices" | sed 's/^    //')
[ -n "$commands" ] || fail "$notices gives no relink instructions (no commands after \"and in it run\")"
printf '%s\n' "$commands" | grep -qF /your/glibc/build/csu/ ||
    fail "the relink instructions do not say where the changed start files go (/your/glibc/build/csu/): $commands"

rm -rf "$work"
mkdir -p "$work/csu" "$work/source" || exit 1
for file in Scrt1.o crti.o crtn.o; do
    cp "$start_files/$file" "$work/csu/" || fail "cannot copy $start_files/$file"
done
# The source as the tarball holds it: no build folder, no git (and no
# node_modules, which npm ci fills).
(cd "$source" && tar --exclude=./build --exclude=./.git --exclude=./node_modules -cf - .) | (cd "$work/source" && tar -xf -) ||
    fail "cannot copy the source"

# (awk, not sed, so that no character of the path means anything.)
printf '%s\n' "$commands" | csu="$work/csu/" awk '{
    while ((at = index($0, "/your/glibc/build/csu/")) > 0)
        $0 = substr($0, 1, at - 1) ENVIRON["csu"] substr($0, at + 22)
    print
}' >"$work/commands"
echo "relink: $(tr '\n' ';' <"$work/commands")"
(cd "$work/source" && sh -e "$work/commands") >"$work/build.log" 2>&1 || {
    tail -n 30 "$work/build.log"
    fail "the relink instructions, followed word for word, did not build the program"
}
build=$(sed -n 's/^cmake --build "\([^"]*\)".*/\1/p' "$work/commands" | head -n 1)
[ -n "$build" ] || fail "the relink instructions do not quote the build folder (cmake --build \"FOLDER\")"
program=$(find "$work/source/$build" -maxdepth 1 -name assignops -type f | head -n 1)
[ -n "$program" ] || fail "the relink made no program in $build"
grep -qxF "LOAD $work/csu/Scrt1.o" "$program.map" || fail "the relinked program did not take $work/csu/Scrt1.o"
"$@" "$program" </dev/null >"$work/output" 2>&1 || fail "the relinked program failed: $(cat "$work/output")"
cmp -s "$work/output" "$golden" || fail "the relinked program does not write what it should: $(diff "$golden" "$work/output")"
tr -s ' \n' ' ' <"$work/source/$build/THIRD-PARTY-NOTICES" | grep -qF "supplied by whoever built this program; they are not Debian's" ||
    fail "the relinked program's notices do not say that its start files are the builder's"
rm -rf "$work"
echo "ok: the relink instructions, followed word for word, make a working program with the builder's start files"
