"""Interrupts a real release inside each kind of step that starts programs of
its own, and checks that it leaves nothing: no process, no temporary folder.

  python3 .ci/recipe interrupts [--commit COMMIT] [CASE...]

Each case releases a fresh clone of COMMIT (HEAD), waits until the step has
started the programs that make it that kind (Wine; qemu; the browsers and
the web server), then signals the release: SIGINT to its process group, as
Ctrl-C does, or SIGTERM to it alone. This program is the subreaper of the
release, so whatever the release left running becomes its child: every
process of the release's tree when the signal came must have ended, and
been reaped, by the time the release has, and none may be left a second
later. It runs in a mount namespace of its own, whose /tmp is a file
system of its own, the release's TMPDIR: that must be empty too. Cases: %s.
"""

import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from processes import become_subreaper, end_all, reap

# case: the step, the programs that must be running in it (their command
# lines, program first) when the signal comes, and the signal.
CASES = {
    "wine": ("test windows-x86", [r"(\S*/)?(wine|wine64|wineserver|wine-preloader)\b|\S*\.exe\b"], signal.SIGINT),
    "qemu": ("test linux-arm64", [r"(\S*/)?qemu-aarch64\b"], signal.SIGTERM),
    "web": ("test web", [r"(\S*/)?(chromium|chrome|firefox-esr|firefox)\b",
                                                 r"\S*python\S* .*(-m http\.server|--served)"], signal.SIGINT),
}


def descendants(pid):
    """PID's descendants, with their command lines."""
    found, queue = {}, [pid]
    while queue:
        for path in glob.glob("/proc/%d/task/*/children" % queue.pop()):
            try:
                with open(path) as listing:
                    listed = [int(child) for child in listing.read().split()]
            except OSError:
                continue
            for child in listed:
                try:
                    with open("/proc/%d/cmdline" % child, "rb") as words:
                        found[child] = words.read().replace(b"\0", b" ").decode(errors="replace")
                except OSError:
                    found[child] = "(ended)"
                queue.append(child)
    return found


def process(pid):
    """PID's start time (in clock ticks since boot) and state, from
    /proc/PID/stat; None once it has ended and been reaped."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return fields[19], fields[0]


def left_in_tmp():
    """What lies in this run's own /tmp: Wine's folder of sockets aside, and
    lintian's mldbm-* files, which it leaves there whenever it runs (in the
    suites as another user, so not in the release's TMPDIR)."""
    return sorted(name for name in os.listdir("/tmp") if not name.startswith((".wine-", "mldbm-")))


def run_case(name, repository, commit, scratch):
    step, program, number = CASES[name]
    clone = os.path.join(scratch, "case-%d" % list(CASES).index(name), "assignops")
    subprocess.run(["git", "clone", "-q", "--no-local", repository, clone], check=True)
    subprocess.run(["git", "-C", clone, "checkout", "-q", "--detach", commit], check=True)
    out_path = os.path.join(os.path.dirname(clone), "out.log")
    with open(out_path, "wb") as out:
        release = subprocess.Popen([os.path.join(clone, ".ci", "release"), os.path.join(os.path.dirname(clone), "release")],
                                   cwd=clone, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                   env=dict(os.environ, TMPDIR="/tmp"), process_group=0)
    # (The log says when the step begins; then its programs are looked for.)
    began, seen = time.monotonic(), None
    while seen is None and release.poll() is None and time.monotonic() - began < 1800:
        with open(out_path, encoding="utf-8", errors="replace") as said:
            steps = re.findall(r"^release: (.*)\n", said.read(), re.M)
        in_step = steps[-1:] == [step]
        if in_step:
            running = descendants(release.pid).values()
            found = [next((words for words in running if re.match(pattern, words)), None) for pattern in program]
            seen = None if None in found else ", ".join(words.split()[0] for words in found)
        time.sleep(0.2)
    if seen is None:
        release.kill()
        release.wait()
        end_all()
        with open(out_path, encoding="utf-8", errors="replace") as said:
            last = said.read().strip().splitlines()[-3:]
        return "FAILED  %s: the release never ran %s in \"%s\"; it said: %s" % (name, " and ".join(program), step, " | ".join(last))
    # Every process of the release's tree as the signal comes: none may
    # outlive the release, not even by the moment an orphan takes to die
    # once its folders are gone. (The start time tells a pid used again.)
    before = {pid: (process(pid), words) for pid, words in descendants(release.pid).items()}
    if number == signal.SIGINT:
        os.killpg(release.pid, number)
    else:
        release.send_signal(number)
    signalled = time.time()
    status = release.wait()
    ended = time.time()
    # (A zombie the release never reaped, now this program's, counts: the
    # release did not wait for its end.)
    outlived = []
    for pid, (recorded, words) in before.items():
        now = process(pid)
        if recorded and now and now[0] == recorded[0]:
            outlived.append("%d %s%s" % (pid, words[:80], " (ended, not reaped)" if now[1] == "Z" else ""))
    time.sleep(1)
    # What left the release and has ended since is no fault; what runs is.
    reap()
    left = descendants(os.getpid())
    stuck = end_all()
    made = left_in_tmp()
    with open(out_path, encoding="utf-8", errors="replace") as said:
        last = said.read().strip().splitlines()[-1]
    problems = []
    if status != 128 + number:
        problems.append("status %d, not %d" % (status, 128 + number))
    if outlived:
        problems.append("still running when the release ended: %s" % "; ".join(outlived))
    if left:
        problems.append("left running: %s" % "; ".join("%d %s" % (pid, words[:80]) for pid, words in left.items()))
    if stuck:
        problems.append("would not end: %s" % stuck)
    if made:
        problems.append("left in /tmp, %.1f s after the signal, when the release ended: %s" % (ended - signalled, " ".join(
            "%s (made %+.1f s, holding %s)" % (n, os.stat("/tmp/" + n).st_ctime - signalled,
                                                " ".join(sorted(os.listdir("/tmp/" + n)))[:60]) for n in made)))
        for path in [os.path.join("/tmp", name) for name in made]:
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.remove(path)
    if not re.match(r'release: stopped by SIG(INT|TERM) during "%s"; every process it started has ended' % step, last):
        problems.append("its last line: %s" % last)
    if problems:
        return "FAILED  %s (%s while %s ran): %s" % (name, signal.Signals(number).name, seen[:60], "; ".join(problems))
    return "ok      %s: %s while %s ran in \"%s\": status %d, nothing left" % (
        name, signal.Signals(number).name, seen, step, status)


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 .ci/recipe interrupts", description=__doc__ % ", ".join(CASES),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--commit", default="HEAD")
    parser.add_argument("cases", nargs="*", metavar="CASE")
    options = parser.parse_args(argv)
    unknown = [case for case in options.cases if case not in CASES]
    if unknown:
        parser.error("no case %s; the cases: %s" % (" ".join(unknown), ", ".join(CASES)))
    repository = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    commit = subprocess.run(["git", "-C", repository, "rev-parse", options.commit], check=True,
                            stdout=subprocess.PIPE, text=True).stdout.strip()
    if os.environ.get("ASSIGNOPS_INTERRUPTS_SCRATCH") is None:
        # Again, in a mount namespace of its own whose /tmp is an empty
        # file system, so that whatever a release leaves there is its, and
        # seen; the clones lie outside it.
        scratch = tempfile.mkdtemp(prefix="assignops-interrupts.", dir="/var/tmp")
        # The suites run lintian as another user, in the clones here.
        os.chmod(scratch, 0o755)
        namespace = ["unshare", "-m"] if os.getuid() == 0 else ["unshare", "-r", "-m"]
        # The /tmp outside stays in reach, in the scratch folder, for a
        # checkout that lies in it.
        outside = os.path.join(scratch, "tmp")
        os.mkdir(outside)
        program = os.path.dirname(os.path.abspath(__file__))
        if program.startswith("/tmp/"):
            program = os.path.join(outside, program[len("/tmp/"):])
        try:
            return subprocess.run(namespace + [
                "sh", "-c", 'mount --make-rprivate / && mount --bind /tmp "$0" && '
                'mount -t tmpfs -o mode=1777 tmpfs /tmp && exec "$@"', outside,
                sys.executable, "-P", program, "interrupts"] + argv,
                env=dict(os.environ, ASSIGNOPS_INTERRUPTS_SCRATCH=scratch)).returncode
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    scratch = os.environ["ASSIGNOPS_INTERRUPTS_SCRATCH"]
    become_subreaper()
    status = 0
    try:
        for name in options.cases or CASES:
            said = run_case(name, repository, commit, scratch)
            print(said, flush=True)
            status |= said.startswith("FAILED")
    finally:
        end_all()
    return status
