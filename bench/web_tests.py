"""Times a built tree's tests as a release runs them, on the CPUs named.

    python3 bench/web_tests.py [--reaping] BUILD CPUS [CTEST-OPTION...]

e.g. python3 bench/web_tests.py build/web 4,5 -R page_

runs ctest in BUILD on CPUS only (taskset's list), with -j as many as
CPUS, under a subreaper that reaps only once ctest has ended, as the
release's run does (.ci/recipe/processes.py); prints ctest's wall time and
its ten slowest tests. With --reaping the subreaper reaps, while ctest
runs, each process that has ended and come to it. Run two at the same time,
on two pairs of CPUs, to compare two trees on the same machine load.
Nothing here is a test: the figures depend on the machine.
"""

import ctypes
import os
import re
import subprocess
import sys
import tempfile
import time


def main():
    arguments = sys.argv[1:]
    reaping = arguments[:1] == ["--reaping"]
    if reaping:
        arguments.pop(0)
    if len(arguments) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, cpus = arguments[0], arguments[1]
    cpu_set = set()
    for part in cpus.split(","):
        first, _, last = part.partition("-")
        cpu_set.update(range(int(first), int(last or first) + 1))
    os.sched_setaffinity(0, cpu_set)
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    began = time.monotonic()
    with tempfile.TemporaryFile("w+") as output:
        ctest = subprocess.Popen(["ctest", "--test-dir", build, "-C", "Release", "--output-on-failure",
                                  "--no-tests=error", "-j", str(len(cpu_set))] + arguments[2:],
                                 env=dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="", CI="true"),
                                 stdout=output, stderr=subprocess.STDOUT, text=True)
        while ctest.poll() is None:
            time.sleep(0.1)
            while reaping:
                try:
                    ended = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOHANG | os.WNOWAIT)
                except ChildProcessError:
                    break
                if ended is None or ended.si_pid == ctest.pid:
                    break
                os.waitpid(ended.si_pid, 0)
        took = time.monotonic() - began
        output.seek(0)
        ctest.stdout = output.read()
    while True:
        try:
            if os.waitpid(-1, os.WNOHANG)[0] == 0:
                break
        except ChildProcessError:
            break
    times = sorted(((float(t), name) for name, t in
                    re.findall(r"Test +#\d+: (\S+) \.+\W+\w+ +([0-9.]+) sec", ctest.stdout)),
                   reverse=True)
    print(ctest.stdout[ctest.stdout.find("tests passed"):].splitlines()[0]
          if "tests passed" in ctest.stdout else ctest.stdout[-3000:])
    print("ctest on CPUs %s: %.1f s wall, %.1f s summed over %d tests" % (
        cpus, took, sum(t for t, _ in times), len(times)))
    for seconds, name in times[:10]:
        print("  %7.2f s  %s" % (seconds, name))
    return ctest.returncode


if __name__ == "__main__":
    sys.exit(main())
