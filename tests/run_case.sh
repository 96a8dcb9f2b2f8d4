#!/bin/sh
# shellcheck source=tests/verdict.sh
. "$(dirname "$0")/verdict.sh"
leave_terminal "$0" "$@"

# Runs the built program in one situation and checks what comes out of it.
#
#   run_case.sh --work=DIR --stdin=WHAT --stdout=WHERE --session=WHICH
#               --term=TYPE --args=SET --expect=RESULT [--reason=TEXT]
#               [--preload=LIBRARY] --golden=FILE --conventions=posix|windows|web
#               [--browser=chromium|firefox --browser-program=PATH --python=PYTHON
#               --source=FILE [--walk=keyboard|pointer|touch --notes=FILE]
#               [--width=PIXELS] [--dark] [--axe=axe.min.js]]
#               [--cannot-run=REASON] -- COMMAND...
#
# COMMAND is the program, behind its emulator when it was cross-built; for
# --stdout=page-from-file or page-from-server it is the web page, which the
# browser opens from file:// or from a web server this case starts on
# 127.0.0.1 (tests/page_in_browser.py drives the browser). The page must show
# the title, the eleven lines, the exit status and --source, the lesson, and
# log no error on the browser's console. With --walk a learner steps
# through the lesson that way (tests/check_walk.py judges what it showed,
# with --notes, the lesson's notes); --width is the window's width, --dark
# the system's theme; with --axe, axe-core's accessibility audit of the page
# must find nothing. --expect=no-script opens the page with JavaScript off,
# --expect=no-wasm without WebAssembly.
# Everything the case makes goes in DIR, which is removed when the case
# passes and kept, as its evidence, when it fails or is stopped. Without
# --work, a temporary folder is used and always removed. --term is
# the TERM the program sees: a type (xterm, dumb) or "unset".
# --conventions says whose conventions the program follows: a Windows program
# ends its lines with CR LF and has no SIGPIPE. --reason is the text that a
# write error must end with.
#
# Exit status: 0 passed, 1 failed, 77 skipped because this machine lacks
# something the case needs. With CI=true a skip counts as a failure, since CI
# installs everything the suite uses.

stdin=empty stdout=file session=own term=xterm args=none expect=report
reason='' preload='' golden='' conventions=posix cannot_run='' work=''
browser='' browser_program='' python='' source=''
walk='' notes='' width=1366 dark='' axe=''
while [ $# -gt 0 ]; do
    case $1 in
        --stdin=*) stdin=${1#*=} ;;
        --stdout=*) stdout=${1#*=} ;;
        --session=*) session=${1#*=} ;;
        --term=*) term=${1#*=} ;;
        --preload=*) preload=${1#*=} ;;
        --work=*) work=${1#*=} ;;
        --args=*) args=${1#*=} ;;
        --expect=*) expect=${1#*=} ;;
        --reason=*) reason=${1#*=} ;;
        --golden=*) golden=${1#*=} ;;
        --conventions=*) conventions=${1#*=} ;;
        --cannot-run=*) cannot_run=${1#*=} ;;
        --browser=*) browser=${1#*=} ;;
        --browser-program=*) browser_program=${1#*=} ;;
        --python=*) python=${1#*=} ;;
        --source=*) source=${1#*=} ;;
        --walk=*) walk=${1#*=} ;;
        --notes=*) notes=${1#*=} ;;
        --width=*) width=${1#*=} ;;
        --dark) dark=--dark ;;
        --axe=*) axe=${1#*=} ;;
        --) shift; break ;;
        *) echo "run_case.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
if [ $# -eq 0 ] || [ ! -r "$golden" ]; then
    echo "run_case.sh: need --golden=FILE and a command after --" >&2
    exit 2
fi

# The terminal cases need util-linux's script: BSD's has no -e or -c.
needs_script() {
    needs script "util-linux script, Debian package bsdutils"
    script -qec true /dev/null </dev/null >/dev/null 2>&1 ||
        skip "this script is not util-linux's (it has no -q -e -c)"
}

[ -z "$cannot_run" ] || skip "$cannot_run"

passed=false keep_work=false preload_link=''
if [ -n "$work" ]; then
    rm -rf "$work" && mkdir -p "$work" || exit 1
    keep_work=true
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/assignops-test.XXXXXX") || exit 1
fi
# shellcheck disable=SC2317 # run by the trap
finish() {
    [ -z "$preload_link" ] || rm -rf "$preload_link"
    if [ "$passed" = true ] || [ "$keep_work" = false ]; then
        rm -rf "$work"
    else
        echo "evidence kept in $work"
    fi
}
trap finish EXIT
trap 'echo "stopped by a signal"; exit 1' HUP INT TERM

case $term in
    unset) unset TERM ;;
    *) TERM=$term; export TERM ;;
esac

# The title a terminal gets. A POSIX program gives none to a terminal that
# is dumb or says nothing of its type.
title=$(printf '\033]0;assignops\007')
if [ "$conventions" = posix ]; then
    case $term in dumb | unset) title='' ;; esac
fi

# Prints a file with each line ended in CR LF.
with_crlf() {
    awk '{ printf "%s\r\n", $0 }' "$1"
}

# Writes the lines of FILE as the program ends them.
lines_as_written() {
    if [ "$conventions" = windows ]; then with_crlf "$1"; else cat "$1"; fi
}

lines_as_written "$golden" >"$work/expected"

case $args in
    none) ;;
    help) set -- "$@" --help ;;
    empty) set -- "$@" "" ;;
    spaces) set -- "$@" "two words" " leading and trailing " ;;
    newline) set -- "$@" "first line
second line" ;;
    *) echo "run_case.sh: unknown argument set $args" >&2; exit 2 ;;
esac

case $session in
    own) ;;
    background)
        [ "$stdout" = terminal ] || { echo "run_case.sh: a background job needs --stdout=terminal" >&2; exit 2; }
        ;;
    *) echo "run_case.sh: unknown session $session" >&2; exit 2 ;;
esac

case $stdin in
    empty | closed) ;;
    silent)
        # Open and silent: a fifo that this script holds open for writing
        # and never writes to, so that a read would wait for ever.
        needs timeout "coreutils"
        mkfifo "$work/input" || skip "mkfifo failed"
        exec 6<>"$work/input"
        ;;
    *) echo "run_case.sh: unknown stdin $stdin" >&2; exit 2 ;;
esac

# Runs the command with the chosen standard input; the caller redirects the
# rest.
launch() {
    case $stdin in
        empty) "$@" </dev/null ;;
        closed) "$@" <&- ;;
        silent) timeout 10 "$@" <"$work/input" ;;
    esac
}

# Quotes one word for sh -c.
quote() {
    printf "'"
    printf '%s' "$1" | sed "s/'/'\\\\''/g"
    printf "'"
}

show() {
    echo "--- $1:"
    od -c "$2"
}

# differs EXPECTED ACTUAL WHAT MESSAGE: fails with MESSAGE, showing with
# diff -u how ACTUAL (WHAT) differs from EXPECTED, made from the golden
# file; each line as sed's l shows it, so that a CR (\r), a control
# character (\033) and the line's end ($) can be seen.
differs() {
    sed -n l "$1" >"$work/expected.shown"
    sed -n l "$2" >"$work/actual.shown"
    if ! diff -u --label "expected, from $golden" --label "$3" "$work/expected.shown" "$work/actual.shown"; then
        fail "$4: if the program is right, $golden is what to change (every other copy of the lines is made from it or checked against it)"
    fi
    # The same lines, but not the same bytes: a line feed missing at the end.
    show expected "$1"
    show "$3" "$2"
    fail "$4: the same lines as $golden, but not the same bytes (above)"
}

: >"$work/stdout"
: >"$work/stderr"
case $stdout in
    file)
        launch "$@" >"$work/stdout" 2>"$work/stderr"
        status=$?
        ;;
    pipe)
        { launch "$@" 2>"$work/stderr"; echo $? >"$work/status"; } | cat >"$work/stdout"
        status=$(cat "$work/status")
        ;;
    close-fails)
        # Every write arrives, and then closing the output fails, as it can
        # on NFS: the library makes close() on descriptor 1 fail with EIO.
        [ -r "$preload" ] || { echo "run_case.sh: --stdout=close-fails needs --preload=LIBRARY" >&2; exit 2; }
        # The loader splits LD_PRELOAD at spaces and colons, and qemu splits
        # QEMU_SET_ENV at commas: the library is preloaded through a link of
        # this case's own, in a folder whose path holds none of them.
        case $preload in /*) ;; *) preload=$PWD/$preload ;; esac
        link_base=${TMPDIR:-/tmp}
        case $link_base in *[!A-Za-z0-9/._-]* | '') link_base=/tmp ;; esac
        preload_link=$(mktemp -d "$link_base/assignops-preload.XXXXXX") || exit 1
        ln -s "$preload" "$preload_link/close_fails.so" || exit 1
        preload=$preload_link/close_fails.so
        # AddressSanitizer insists on its runtime coming first; the library
        # only wraps close(), and the sanitizer's own wrapper still runs.
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
        export ASAN_OPTIONS
        case $(basename "$1") in
            # qemu-user hands the library to the program it runs, not to
            # itself.
            qemu-*) QEMU_SET_ENV=LD_PRELOAD=$preload launch "$@" >"$work/stdout" 2>"$work/stderr" ;;
            *) LD_PRELOAD=$preload launch "$@" >"$work/stdout" 2>"$work/stderr" ;;
        esac
        status=$?
        # A library the loader could not preload leaves the program's close
        # alone, and the case would prove nothing.
        if grep -q 'LD_PRELOAD' "$work/stderr"; then
            show stderr "$work/stderr"
            fail "the library that makes close fail was not preloaded"
        fi
        ;;
    full)
        [ -c /dev/full ] || skip "this system has no /dev/full"
        launch "$@" >/dev/full 2>"$work/stderr"
        status=$?
        ;;
    closed)
        launch "$@" >&- 2>"$work/stderr"
        status=$?
        ;;
    last-line-fails | size-limit)
        # A file that may grow only as far as the first ten lines, so that
        # the last write alone fails: with SIGXFSZ ignored, as EFBIG ("File
        # too large"); else (size-limit) the write sends SIGXFSZ, which ends
        # the program.
        needs prlimit "util-linux"
        head -n 10 "$work/expected" >"$work/ten-lines"
        limit=$(wc -c <"$work/ten-lines")
        (
            if [ "$stdout" = size-limit ]; then
                # (Run in place of this shell, so that the shell's own
                # report of the signal stays out of the program's stderr.)
                exec prlimit --fsize="$limit" "$@" </dev/null >"$work/stdout" 2>"$work/stderr"
            fi
            trap '' XFSZ
            launch prlimit --fsize="$limit" "$@" >"$work/stdout" 2>"$work/stderr"
        )
        status=$?
        ;;
    gone-reader)
        # A pipe whose only reader has already gone: opening the fifo for
        # reading and writing gives a reader, which is then closed.
        mkfifo "$work/fifo" || skip "mkfifo failed"
        # shellcheck disable=SC2094 # the one fifo, on purpose
        exec 4<>"$work/fifo" 5>"$work/fifo"
        exec 4<&-
        launch "$@" >&5 2>"$work/stderr"
        status=$?
        exec 5>&-
        ;;
    head)
        needs head "coreutils"
        { launch "$@" 2>"$work/stderr"; echo $? >"$work/status"; } | head -n 1 >"$work/stdout"
        status=$(cat "$work/status")
        ;;
    terminal | file-on-terminal)
        needs_script
        command=
        for word in "$@"; do
            command="$command $(quote "$word")"
        done
        # script reads its own standard input to feed the terminal, and
        # gives up at once when that is closed: give it an empty one.
        if [ "$session" = background ]; then
            # A job-control shell on the terminal, with tostop set, starts
            # the program as a background job that writes to a file. Any
            # write of the job's to the terminal would stop it there.
            {
                echo 'stty tostop || exit'
                echo 'set -m'
                echo "$command >$(quote "$work/stdout") 2>$(quote "$work/stderr") </dev/null &"
                echo 'wait $!'
                echo "echo \$? >$(quote "$work/status")"
            } >"$work/job.sh"
            SHELL=/bin/sh script -qec "sh $(quote "$work/job.sh")" /dev/null \
                </dev/null >"$work/terminal" 2>&1
            [ -s "$work/status" ] || { show terminal "$work/terminal"; fail "the job-control shell did not finish"; }
            status=$(cat "$work/status")
        elif [ "$stdout" = file-on-terminal ]; then
            # Started from the terminal, in the foreground, with only its
            # output sent to a file (standard error stays on the terminal):
            # the terminal still gets the title, and nothing else.
            SHELL=/bin/sh script -qec "$command >$(quote "$work/stdout")" \
                /dev/null </dev/null >"$work/terminal" 2>&1
            status=$?
        else
            SHELL=/bin/sh script -qec "$command" /dev/null </dev/null >"$work/terminal" 2>"$work/stderr"
            status=$?
        fi
        ;;
    page-from-file | page-from-server)
        if ! { [ -n "$browser" ] && [ -x "$browser_program" ] && [ -x "$python" ] && [ -r "$source" ]; }; then
            echo "run_case.sh: a page needs --browser, --browser-program, --python and --source" >&2
            exit 2
        fi
        page=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
        server_pid=
        if [ "$stdout" = page-from-server ]; then
            # A web server of the case's own, on a port the system chooses,
            # which it says when it starts; it is stopped by its id.
            "$python" -u -m http.server --bind 127.0.0.1 --directory "$(dirname "$page")" 0 \
                </dev/null >"$work/server.log" 2>&1 &
            server_pid=$!
            trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid"; echo "stopped by a signal"; exit 1' HUP INT TERM
            tries=0
            port=
            while [ -z "$port" ] && [ "$tries" -lt 200 ]; do
                port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$work/server.log")
                [ -n "$port" ] || { sleep 0.05; tries=$((tries + 1)); }
            done
            [ -n "$port" ] || { kill "$server_pid"; wait "$server_pid"; cat "$work/server.log"; fail "the web server did not start"; }
            url=http://127.0.0.1:$port/$(basename "$page")
        else
            url=file://$(printf '%s' "$page" | "$python" -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.stdin.read()), end="")')
        fi
        set -- --width="$width"
        [ -z "$walk" ] || set -- "$@" --walk="$walk"
        [ -z "$dark" ] || set -- "$@" --dark
        [ -z "$axe" ] || set -- "$@" --axe="$axe"
        case $expect in
            no-script) set -- "$@" --no-script --wait=2 ;;
            no-wasm) set -- "$@" --no-wasm ;;
        esac
        "$python" "$(dirname "$0")/page_in_browser.py" --browser="$browser" \
            --program="$browser_program" --url="$url" --out="$work" "$@" >"$work/driver.log" 2>&1
        driven=$?
        if [ -n "$server_pid" ]; then
            kill "$server_pid"
            wait "$server_pid"
            trap 'echo "stopped by a signal"; exit 1' HUP INT TERM
        fi
        [ "$driven" -eq 0 ] || { cat "$work/driver.log"; fail "$browser could not be driven"; }
        case $(cat "$work/outcome") in
            "exited "*) status=$(sed 's/^exited //' "$work/outcome") ;;
            *) status=$(cat "$work/outcome") ;;
        esac
        ;;
    *) echo "run_case.sh: unknown stdout $stdout" >&2; exit 2 ;;
esac

expect_status() {
    [ "$status" = "$1" ] || {
        show stderr "$work/stderr"
        [ "$stdin" = silent ] && [ "$status" = 124 ] &&
            fail "still running after 10 s with its input open: it waits for input"
        [ -s "$work/terminal" ] && show terminal "$work/terminal"
        fail "exit status $status, expected $1"
    }
}

expect_no_stderr() {
    [ -s "$work/stderr" ] && { show stderr "$work/stderr"; fail "unexpected output on standard error"; }
    return 0
}

expect_stdout() {
    cmp -s "$1" "$work/stdout" ||
        differs "$1" "$work/stdout" "standard output" "standard output differs from the expected bytes"
}

# Exactly one line, which names the program and says what went wrong.
expect_write_error() {
    expect_status 1
    [ -n "$reason" ] || { echo "run_case.sh: a write error needs --reason" >&2; exit 2; }
    printf 'assignops: write error: %s\n' "$reason" >"$work/diagnostic"
    lines_as_written "$work/diagnostic" >"$work/expected-stderr"
    cmp -s "$work/expected-stderr" "$work/stderr" || {
        show expected "$work/expected-stderr"
        show stderr "$work/stderr"
        fail "standard error should be the one line: assignops: write error: $reason"
    }
}

# What the terminal showed, as text. The Windows console draws its text a
# character at a time: it hides and shows the cursor around each one (ESC [
# ? 25 l, ESC [ ? 25 h), and moves the cursor one place on (ESC [ 1 C) for a
# space. With a space for each move on, the other sequences taken out, and
# the console's own CR before the terminal's CR LF dropped, what is left is
# the text as a terminal shows it.
terminal_text() {
    if [ "$conventions" = windows ]; then
        esc=$(printf '\033') cr=$(printf '\r')
        sed -e "s/$esc\[1C/ /g" -e "s/$esc\[[0-9;?]*[A-Za-z]//g" -e "s/$cr$cr\$/$cr/" "$1"
    else
        cat "$1"
    fi
}

# The terminal must have shown exactly the bytes of FILE.
expect_terminal() {
    terminal_text "$work/terminal" >"$work/terminal-text"
    cmp -s "$1" "$work/terminal-text" ||
        differs "$1" "$work/terminal-text" "what the terminal showed" "the terminal did not show exactly the expected bytes"
}

killed_by_sigpipe() {
    [ "$status" -gt 128 ] && [ "$(kill -l "$((status - 128))")" = PIPE ]
}

# expect_notes N HINT: the notes' part of the page shows N of the steps'
# notes, and the sentence that tells how to step through them is HINT
# ("shown" or "none").
expect_notes() {
    [ "$(cat "$work/step-notes")" = "$1" ] ||
        fail "the notes' part shows $(cat "$work/step-notes") of the steps' notes, not $1"
    [ "$(cat "$work/walk-hint")" = "$2" ] ||
        fail "the page's sentence on stepping through the lesson is $(cat "$work/walk-hint"), not $2"
}

expect_no_console_error() {
    if [ -s "$work/console-errors" ]; then
        cut -c 1-300 "$work/console-errors"
        fail "$browser's console logged the errors above for the page"
    fi
}

# What a page showed besides its console: the title the program gave the
# page, the lesson's source whole, and nothing fetched but the page itself.
expect_page() {
    printf 'assignops' >"$work/expected-title"
    cmp -s "$work/expected-title" "$work/title" ||
        fail "the page's title is '$(cat "$work/title")', not the one the program gave it, 'assignops'"
    cmp -s "$source" "$work/source" || {
        diff "$source" "$work/source" | head -n 20
        fail "the page does not show $(basename "$source") as it is"
    }
    expect_no_console_error
    fetched=''
    if [ -f "$work/requests" ]; then
        grep -v -x -F "$url" "$work/requests" | cut -c 1-100 | grep . &&
            fail "the page fetched more than itself (above, each cut to 100 characters)"
        fetched='; the page fetched nothing but itself'
    fi
    echo "ok: $browser showed the title, the output, the exit status and the source$fetched"
    if [ -n "$walk" ]; then
        # Stepping through, the page says how, and each step's note goes
        # with its step, not in the notes' part.
        expect_notes 0 shown
        "$python" "$(dirname "$0")/check_walk.py" --walk="$work/walk.json" --source="$source" \
            --golden="$golden" --notes="$notes" || fail "stepping through the lesson by $walk went wrong (above)"
    fi
    if [ -n "$axe" ]; then
        if [ -s "$work/axe-violations" ]; then
            cat "$work/axe-violations"
            fail "axe-core's audit found the violations above"
        fi
        echo "ok: axe-core's audit found no violation"
    fi
}

case $expect in
    report)
        expect_status 0
        if [ "$stdout" = page-from-file ] || [ "$stdout" = page-from-server ]; then
            expect_no_stderr
            expect_stdout "$work/expected"
            expect_page
        elif [ "$session" = background ]; then
            expect_no_stderr
            expect_stdout "$work/expected"
            # The shell may report the job's end; the title must not appear.
            if grep -q "$(printf '\033]')" "$work/terminal"; then
                show terminal "$work/terminal"
                fail "a background job set the terminal's title"
            fi
        elif [ "$stdout" = terminal ]; then
            # Everything arrives on the terminal, which turns each LF into
            # CR LF: the title, then the report.
            { printf '%s' "$title"; with_crlf "$golden"; } >"$work/expected-terminal"
            expect_terminal "$work/expected-terminal"
        else
            expect_no_stderr
            expect_stdout "$work/expected"
            # Output sent to a file from a terminal: the terminal still gets
            # the title, and nothing else.
            if [ "$stdout" = file-on-terminal ]; then
                printf '%s' "$title" >"$work/expected-terminal"
                expect_terminal "$work/expected-terminal"
            fi
        fi
        ;;
    write-error)
        expect_write_error
        case $stdout in
            # When only the last line failed, the ten before it arrived.
            last-line-fails) expect_stdout "$work/ten-lines" ;;
            # Every line arrived; only the close failed.
            close-fails) expect_stdout "$work/expected" ;;
        esac
        ;;
    killed-by-sigxfsz)
        # 128 + 25, as the shell reports a program that SIGXFSZ ended; what
        # fitted, the ten lines, is in the file.
        [ "$status" = 153 ] || fail "exit status $status; expected death by SIGXFSZ (153)"
        expect_no_stderr
        expect_stdout "$work/ten-lines"
        ;;
    broken-pipe)
        if [ "$conventions" = windows ]; then
            # No SIGPIPE on Windows: the write fails like any other.
            expect_write_error
        else
            killed_by_sigpipe || fail "exit status $status; expected death by SIGPIPE"
            expect_no_stderr
        fi
        ;;
    first-line)
        # Whether the program wrote all its lines before head left is a race.
        # If it did not, it dies quietly of SIGPIPE, or on Windows reports
        # the failed write.
        if [ "$conventions" = windows ] && [ "$status" = 1 ]; then
            expect_write_error
        else
            [ "$status" = 0 ] || killed_by_sigpipe ||
                fail "exit status $status; expected 0 or death by SIGPIPE"
            expect_no_stderr
        fi
        head -n 1 "$work/expected" >"$work/first-line"
        expect_stdout "$work/first-line"
        ;;
    no-script)
        # With JavaScript off the page shows the eleven lines, marked as not
        # run here, and says nothing of a program starting.
        cmp -s "$golden" "$work/notRun" ||
            differs "$golden" "$work/notRun" "what the page showed" "with JavaScript off the page does not show the eleven lines"
        [ ! -s "$work/stdout" ] || fail "with JavaScript off the console shows output"
        # Nothing to step through: the notes are there to read whole.
        expect_notes 11 none
        echo "ok: with JavaScript off, $browser showed the eleven lines as not run here"
        ;;
    no-wasm)
        # Without WebAssembly: a clear message, nothing under the output's
        # heading, no error on the console.
        [ "$status" = unsupported ] || fail "without WebAssembly the page says '$(cat "$work/status")'"
        grep -q 'cannot run WebAssembly' "$work/status" || fail "without WebAssembly the page's message is '$(cat "$work/status")'"
        if [ -s "$work/stdout" ] || [ -s "$work/stderr" ]; then
            cat "$work/stdout" "$work/stderr"
            fail "without WebAssembly the page printed the above under its output's heading"
        fi
        expect_no_console_error
        # Nothing to step through: the notes are there to read whole.
        expect_notes 11 none
        echo "ok: without WebAssembly, $browser said so, printed nothing and shows the notes"
        ;;
    abort)
        # A program that aborts (tests/page_aborts.cpp, after the first
        # line): the page says so, and never that it succeeded.
        [ "$status" = aborted ] || fail "the page says '$(cat "$work/status")' of a program that aborted"
        # (Its page has no notes; it does not offer to step through them.)
        expect_notes 0 none
        grep -q 'aborted' "$work/status" || fail "the page's status line does not say the program was aborted: $(cat "$work/status")"
        # What it wrote before it aborted (the first line) is still shown.
        head -n 1 "$work/expected" >"$work/first-line"
        expect_stdout "$work/first-line"
        ;;
    *) echo "run_case.sh: unknown expectation $expect" >&2; exit 2 ;;
esac
passed=true
echo "PASS"
