# shellcheck shell=sh
# How every test script here ends a check; sourced, not run.
#
# Exit status: 0 passed, 1 failed, 77 skipped because this machine lacks
# something the check needs. With CI=true a skip counts as a failure, since
# CI installs everything the suite uses.

fail() {
    echo "FAIL: $*"
    exit 1
}

skip() {
    if [ "${CI:-}" = true ]; then
        fail "cannot run here, and CI must run every check: $*"
    fi
    echo "SKIP: $*"
    exit 77
}

# needs COMMAND WHERE_IT_COMES_FROM
needs() {
    command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed ($2)"
}

# leave_terminal SCRIPT ARGUMENTS...: runs the calling script again in a
# session of its own, which has no controlling terminal, when it was started
# on one. Whatever the program under test writes to /dev/tty then goes
# nowhere near the terminal of whoever runs the suite; the cases that want a
# terminal make one of their own.
leave_terminal() {
    if (: </dev/tty) 2>/dev/null; then
        [ -z "${ASSIGNOPS_OWN_SESSION:-}" ] ||
            fail "still on the caller's terminal in a session of its own"
        needs setsid "util-linux"
        setsid --wait true </dev/null >/dev/null 2>&1 ||
            skip "this setsid is not util-linux's (it has no --wait)"
        ASSIGNOPS_OWN_SESSION=1 exec setsid --wait sh "$@"
    fi
}
