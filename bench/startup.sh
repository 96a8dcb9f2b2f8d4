#!/bin/sh
# Start-up cost of assignops, in instructions, next to /bin/true.
#
#   bench/startup.sh PATH/TO/assignops
#
# The program exists to print eleven lines, so what it costs is start-up.
# callgrind counts instructions rather than time, so the figures repeat on a
# busy machine. Goal: at most 2.0 times /bin/true. Builds nothing itself.

program=${1:?usage: bench/startup.sh PATH/TO/assignops}
goal=2.0

command -v valgrind >/dev/null 2>&1 || { echo "startup.sh: valgrind is not installed" >&2; exit 2; }
[ -x "$program" ] || { echo "startup.sh: $program is not an executable" >&2; exit 2; }

# Prints the number of instructions that one run of the command executes.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null |
        sed -n 's/^==[0-9]*== Collected : *\([0-9]*\)$/\1/p'
}

ours=$(instructions "$program")
baseline=$(instructions /bin/true)
[ -n "$ours" ] && [ -n "$baseline" ] || { echo "startup.sh: callgrind gave no count" >&2; exit 2; }

awk -v ours="$ours" -v baseline="$baseline" -v goal="$goal" -v name="$program" 'BEGIN {
    ratio = ours / baseline
    printf "%-28s %12d instructions\n", name, ours
    printf "%-28s %12d instructions\n", "/bin/true", baseline
    printf "ratio %.2f (goal: at most %.1f) %s\n", ratio, goal, ratio <= goal ? "met" : "NOT MET"
    exit ratio > goal
}'
