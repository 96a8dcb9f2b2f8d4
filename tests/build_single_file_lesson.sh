#!/bin/sh
# Builds the lesson's single file as a learner would, alone in an empty
# folder (no console.h, no platform file beside it), with one compiler
# command, and leaves the program in DIR.
#
#   build_single_file_lesson.sh LESSON DIR PROGRAM COMPILER [OPTION...]
#
# Exit status: 0 built, 1 failed, 77 skipped (no COMPILER here).

lesson=$1 work=$2 program=$3 compiler=$4
shift 4

. "$(dirname "$0")/verdict.sh"

needs "$compiler" "the compiler this build of the lesson is tried with"
[ -r "$lesson" ] || fail "cannot read $lesson"
{ rm -rf "$work" && mkdir -p "$work"; } || fail "cannot make $work"
cp "$lesson" "$work/" || fail "cannot copy $lesson"
name=$(basename "$lesson")
echo "in $work: $compiler $* $name -o $program"
(cd "$work" && "$compiler" "$@" "$name" -o "$program") ||
    fail "$compiler does not build $name alone"
[ -f "$work/$program" ] || fail "$compiler made no $program"
echo "ok: $compiler builds $name alone"
