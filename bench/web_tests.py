"""Times a built tree's tests as a release runs them, on the CPUs named.

    python3 bench/web_tests.py BUILD CPUS [CTEST-OPTION...]

e.g. python3 bench/web_tests.py build/web 4,5 -R page_

runs ctest in BUILD on CPUS only (taskset's list), with -j as many as
CPUS, under a subreaper that reaps only once ctest has ended, as the
release's run does (.ci/recipe/processes.py); prints ctest's wall time and
its ten slowest tests. Run two at the same time, on two pairs of CPUs, to
compare two trees on the same machine load. Nothing here is a test: the
figures depend on the machine.
"""

import ctypes
import os
import re
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, cpus = sys.argv[1], sys.argv[2]
    cpu_set = set()
    for part in cpus.split(","):
        first, _, last = part.partition("-")
        cpu_set.update(range(int(first), int(last or first) + 1))
    os.sched_setaffinity(0, cpu_set)
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    began = time.monotonic()
    ctest = subprocess.run(["ctest", "--test-dir", build, "-C", "Release", "--output-on-failure",
                            "--no-tests=error", "-j", str(len(cpu_set))] + sys.argv[3:],
                           env=dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="", CI="true"),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    took = time.monotonic() - began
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
