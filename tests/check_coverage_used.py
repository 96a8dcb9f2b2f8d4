"""Reports what the notices' coverage table holds for no build.

    check_coverage_used.py COVERAGE BUILD...

COVERAGE is packaging/notices/coverage.txt; each BUILD a build folder of
the program, linked, together the builds of every target (as CI's release
and its native builds make them). Each archive member the table names (a
line ARCHIVE(MEMBER) without a pattern, or a member under ARCHIVE(...))
must be one that a build's link could take in: a member of an archive
that the link of its program or of the explore page searched (as the link
map, NAME.map beside the program, says), on a target the line holds for;
and every target a line names must be one of the builds'. (Patterns, such
as libgcc's soft-fp, and the start files, which builds outside the presets
take, are left to the build's own checks.) What fails is what a target
left behind when it went, or what a toolchain no longer has: each is named
with its line number. The table and the maps are read as
packaging/notices/notices.cmake reads them, the target named as it names
it; binutils' ar lists the archives.

Exit status: 0 passed, 1 failed, 2 bad arguments.
"""

import glob
import os
import re
import shlex
import subprocess
import sys


def table(path):
    """Each line of the table as (line number, pattern, section, targets);
    a line ARCHIVE(...) stands for each member named on the lines under it."""
    rows, group = [], None
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line[0] in " \t":
                if group is None:
                    sys.exit("%s:%d: members under no ARCHIVE(...) line" % (path, number))
                for member in shlex.split(line):
                    rows.append((number, group[0].replace("(...)", "(%s)" % member)) + group[1:])
                continue
            words = line.split()
            if len(words) < 2:
                sys.exit("%s:%d: not PATTERN SECTION [TARGETS...]: %r" % (path, number, line))
            if words[0].endswith("(...)"):
                group = (words[0], words[1], tuple(words[2:]))
            else:
                group = None
                rows.append((number, words[0], words[1], tuple(words[2:])))
    return rows


def target_of(build):
    """The target as the table names it: Debian's multiarch name where the
    compiler has one, else the compiler's own."""
    compiler, architecture = None, None
    for facts in glob.glob(os.path.join(build, "CMakeFiles", "*", "CMakeCXXCompiler.cmake")):
        text = open(facts, encoding="utf-8").read()
        found = re.search(r'set\(CMAKE_LIBRARY_ARCHITECTURE "([^"]*)"\)', text)
        architecture = found.group(1) if found else None
        found = re.search(r'set\(CMAKE_CXX_COMPILER "([^"]*)"\)', text)
        compiler = found.group(1) if found else None
    if architecture:
        return architecture
    if not compiler:
        sys.exit("check_coverage_used.py: %s is no configured build folder" % build)
    return subprocess.run([compiler, "-dumpmachine"], capture_output=True, text=True,
                          check=True).stdout.strip()


def members(archive, listed={}):
    """The members of ARCHIVE, as ar lists them (none where it cannot)."""
    if archive not in listed:
        result = subprocess.run(["ar", "t", archive], capture_output=True, text=True)
        listed[archive] = set(result.stdout.split("\n")) - {""} if result.returncode == 0 else set()
    return listed[archive]


def linked(build):
    """What the links of BUILD's programs could take in, as (name, path)
    pairs: ARCHIVE(MEMBER) for every member of each archive they searched
    or took a member from, and each object file loaded, but for the
    build's own."""
    maps = [path for pattern in ("assignops*.map", os.path.join("*", "assignops*.map"),
                                   os.path.join("explore", "*.js.map"))
            for path in glob.glob(os.path.join(glob.escape(build), pattern))]
    if not maps:
        sys.exit("check_coverage_used.py: %s holds no link map of the program: is it built?" % build)
    files, archives = set(), set()
    for path in maps:
        with open(path, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                if line[:1] in (" ", "\t", "") or line.startswith("CMakeFiles/"):
                    continue
                member = re.match(r"([^ \t]+\.[aA])\(([^)]+)\)", line)
                searched = re.match(r"LOAD (.+\.a)$", line.rstrip("\n"))
                loaded = re.match(r"LOAD (.+\.o(bj)?|/.+\.js)$", line.rstrip("\n"))
                if member:
                    files.add(("%s(%s)" % (os.path.basename(member.group(1)), member.group(2)),
                               member.group(0)))
                    archives.add(member.group(1))
                elif searched:
                    archives.add(searched.group(1))
                elif loaded and not loaded.group(1).startswith("CMakeFiles/"):
                    files.add((os.path.basename(loaded.group(1)), loaded.group(1)))
    for archive in archives:
        path = archive if os.path.isabs(archive) else os.path.join(build, archive)
        for name in members(path):
            files.add(("%s(%s)" % (os.path.basename(archive), name), "%s(%s)" % (archive, name)))
    return files


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip().split("\n\n")[0], file=sys.stderr)
        return 2
    coverage, builds = arguments[0], arguments[1:]
    rows = table(coverage)
    taken = {}
    for build in builds:
        taken.setdefault(target_of(build), set()).update(linked(build))
    faults = []
    for number, pattern, section, targets in rows:
        gone = [target for target in targets if target not in taken]
        if gone:
            faults.append("  line %d: %s (%s) holds for %s, which none of the builds is"
                          % (number, pattern, section, " ".join(gone)))
            continue
        if not re.fullmatch(r"[^*?\[()]+\([^*?\[()]+\)", pattern):
            continue
        name = pattern
        if not any(name in {item for item, _ in taken[target]} for target in (targets or taken)):
            faults.append("  line %d: %s (%s%s), which no build's libraries hold"
                          % (number, pattern, section, ", for " + " ".join(targets) if targets else ""))
    builds_are = ", ".join(sorted(taken))
    if faults:
        print("FAIL: %s names what none of the builds (of %s) could take in:" % (coverage, builds_are))
        print("\n".join(faults))
        print("Where no target has it any more (a target gone, a toolchain changed), "
              "take it out of %s; a line for a target that is gone goes with it." % coverage)
        return 1
    print("ok: every member and target that %s names, the builds (of %s) have and are"
          % (coverage, builds_are))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
