"""The processes a run starts, and how they all end with it.

The run is its processes' subreaper: a process that leaves its step's session
(Wine's server does, and the browsers the tests start) and loses its parent
becomes the run's child, so that the run's children are, at any time, every
process it started that has not ended. Each step runs in a session of its
own, which is ended as a whole.
"""

import ctypes
import errno
import fcntl
import glob
import os
import signal
import subprocess
import time

PR_SET_CHILD_SUBREAPER = 36
SIGNALS = {signal.SIGINT: "SIGINT", signal.SIGTERM: "SIGTERM", signal.SIGHUP: "SIGHUP"}


class Stopped(BaseException):
    """Raised by a signal that ends the run, with its number."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number


def ignore_signals():
    for number in SIGNALS:
        signal.signal(number, signal.SIG_IGN)


def _stop(number, _frame):
    # Once, and at once: a second signal must not cut the cleaning up short.
    ignore_signals()
    raise Stopped(number)


def stop_on_signals():
    """SIGINT, SIGTERM and SIGHUP raise Stopped from here on."""
    for number in SIGNALS:
        signal.signal(number, _stop)


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def children():
    """This process's children, those that have ended and not been reaped too."""
    found = set()
    for path in glob.glob("/proc/self/task/*/children"):
        try:
            with open(path) as listing:
                found.update(int(pid) for pid in listing.read().split())
        except OSError:
            pass
    return found


def reap_orphans(popens):
    """Reaps the children that have ended, other than POPENS', which are left
    to their own waits: the run is the subreaper of what leaves a step's
    session, and a zombie keeps its process group alive to killpg(group, 0),
    on which the browsers' drivers wait."""
    for pid in children() - {popen.pid for popen in popens}:
        try:
            os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            pass


def reap():
    """Reaps every child that has ended. Called only when no Popen of the run
    is still to be waited for, so that no step's status is taken from it."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def _signal_group(group, number):
    if group == os.getpgrp():
        return
    try:
        os.killpg(group, number)
    except (ProcessLookupError, PermissionError):
        pass


def _signal_process(pid, number):
    try:
        os.kill(pid, number)
        group = os.getpgid(pid)
    except (ProcessLookupError, PermissionError):
        return
    if group == pid:
        _signal_group(group, number)


def _group_alive(group):
    try:
        os.killpg(group, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


# The browsers' drivers, asked to end, end their browser (ten seconds for it
# to quit, then ten once told to) and remove its profile: they are given
# the time for it before they are killed.
GRACE = 25.0


def end_all(popens=(), grace=GRACE, patience=GRACE + 30.0):
    """Ends every process of the run: the sessions of POPENS (the steps under
    way) first, asked with SIGTERM and, after GRACE seconds, killed; then
    every child left, each as it becomes one. Returns the pids that would not
    end in PATIENCE seconds."""
    popens = [p for p in popens if p is not None]
    groups = {p.pid for p in popens}
    for group in groups:
        _signal_group(group, signal.SIGTERM)
    # Each is asked once: a second SIGTERM would cut short the cleaning up
    # that the first began (the browsers' drivers raise on every signal).
    asked = set(groups)
    began = time.monotonic()
    while True:
        for popen in popens:
            popen.poll()
        if all(p.returncode is not None for p in popens):
            reap()
        left = children()
        alive = {g for g in groups if _group_alive(g)}
        if not left and not alive:
            return []
        waited = time.monotonic() - began
        if waited >= patience:
            return sorted(left)
        if waited >= grace:
            for group in alive:
                _signal_group(group, signal.SIGKILL)
            for pid in left:
                _signal_process(pid, signal.SIGKILL)
        else:
            for pid in left - asked:
                # (One of a step's session that lost its parent was asked
                # with the session.)
                try:
                    in_a_step = os.getpgid(pid) in groups
                except ProcessLookupError:
                    continue
                if not in_a_step:
                    _signal_process(pid, signal.SIGTERM)
            asked |= left
        time.sleep(0.1)


def end_wine(prefixes, environment):
    """Wine's server outlives the tests that started it by a few seconds and
    writes into its prefix as it ends: it is given a while to end, then
    ended."""
    for prefix in prefixes:
        if not os.path.isdir(prefix):
            continue
        wine_environment = dict(environment, WINEPREFIX=prefix)
        for how, limit in (("-w", 60), ("-k", 10)):
            try:
                if subprocess.run(["wineserver", how], env=wine_environment, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True, timeout=limit).returncode == 0:
                    break
            except FileNotFoundError:
                return
            except subprocess.TimeoutExpired:
                pass


def lock(folder):
    """An exclusive lock on FOLDER for this run, or None if another process
    holds it. The lock ends with the run, however it ends."""
    descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError as problem:
        os.close(descriptor)
        if problem.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
            return None
        raise
    return descriptor


def lock_holder(folder):
    """Who holds the lock on FOLDER, as the kernel's list of locks names it."""
    try:
        status = os.stat(folder)
        wanted = "%02x:%02x:%d" % (os.major(status.st_dev), os.minor(status.st_dev), status.st_ino)
        with open("/proc/locks") as locks:
            for line in locks:
                fields = line.split()
                if len(fields) >= 6 and fields[1] == "FLOCK" and fields[5] == wanted:
                    pid = fields[4]
                    with open("/proc/%s/cmdline" % pid, "rb") as command:
                        words = command.read().rstrip(b"\0").replace(b"\0", b" ").decode(errors="replace")
                    return "process %s (%s, in %s)" % (pid, words, os.readlink("/proc/%s/cwd" % pid))
    except OSError:
        pass
    return "another process"
