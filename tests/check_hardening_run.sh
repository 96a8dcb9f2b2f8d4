#!/bin/sh
# Runs the hardening fixture with a fault (tests/hardening_fixture.cpp) and
# checks that what it printed, on standard output or error, shows the
# option at work.
#
#   check_hardening_run.sh EXPECT COMMAND...
#
# EXPECT is an extended regular expression that a line of the output must
# match; COMMAND the fixture and its fault, behind the target's emulator
# when it was cross-built.

expect=$1
shift

. "$(dirname "$0")/verdict.sh"

# A fault that stops the program would leave a core file behind (every sh
# there is has ulimit -c: dash, bash, busybox).
# shellcheck disable=SC3045
ulimit -c 0
output=$("$@" 2>&1 </dev/null | tr -d '\r')
printf '%s\n' "$output"
printf '%s\n' "$output" | grep -Eq -- "$expect" ||
    fail "no line of the fixture's output matches $expect: the option is not in effect"
echo "ok: a line matches $expect"
