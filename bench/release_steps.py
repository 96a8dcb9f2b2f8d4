"""Puts side by side the seconds per step of releases, from what each said.

    python3 bench/release_steps.py LOG [LOG...]

Each LOG is a release's output (its stdout), which ends with "release:
seconds per step" and a line for each step. Make the releases to compare at
the same time, each from its own clone and on CPUs of its own, so that they
share the machine's load, e.g.

    taskset -c 0,1 .ci/release OUT-A >a.log & (in clone A)
    taskset -c 2,3 .ci/release OUT-B >b.log & (in clone B)
    python3 bench/release_steps.py a.log b.log

Nothing here is a test: the figures depend on the machine.
"""

import re
import sys


def steps(path):
    with open(path, encoding="utf-8", errors="replace") as log:
        text = log.read()
    table = text.rpartition("release: seconds per step\n")
    if not table[1]:
        sys.exit("%s holds no table of seconds per step: did the release finish?" % path)
    return [(name, float(seconds))
            for seconds, name in re.findall(r"^ +([0-9.]+)  ([^;\n]+)", table[2], re.M)]


def main():
    logs = sys.argv[1:]
    if not logs:
        sys.exit(__doc__.strip())
    tables = [dict(steps(log)) for log in logs]
    names = list(dict.fromkeys(name for log in logs for name, _ in steps(log)))
    width = max(map(len, names))
    print("%-*s %s" % (width, "step", " ".join("%9s" % ("log %d" % (n + 1)) for n in range(len(logs)))))
    for name in names:
        print("%-*s %s" % (width, name, " ".join(
            "%9.1f" % table[name] if name in table else "%9s" % "-" for table in tables)))


if __name__ == "__main__":
    main()
