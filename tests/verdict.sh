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
