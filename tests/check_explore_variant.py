"""The explore page's copy of the lesson, made by platform/explore_page.cmake
from main.cpp, and from main.cpp edited so that it lacks the shape the copy
needs:

    check_explore_variant.py CMAKE SCRIPT MAIN_CPP

From main.cpp the copy differs in the two lines alone, each where it was
(after a first line, #line 1 "main.cpp", that keeps every number), and
calls what the page gives; from a lesson that lacks one of the two lines,
or has one twice, the build stops and says which line.
"""

import os
import subprocess
import sys
import tempfile

A_LINE = "    const std::int32_t a = 21;"
START_LINE = "    c = 200;"


def make_copy(cmake, script, work, name, text):
    source = os.path.join(work, name + ".cpp")
    with open(source, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    copy = os.path.join(work, name + "-copy.cpp")
    done = subprocess.run([cmake, "-DMODE=variant", "-DSOURCE=" + source, "-DVARIANT=" + copy,
                           "-DFACTS=" + os.path.join(work, name + "-facts.cmake"), "-P", script],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout, copy


def main():
    cmake, script, lesson_path = sys.argv[1:4]
    with open(lesson_path, encoding="utf-8", newline="") as f:
        lesson = f.read()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        status, said, copy = make_copy(cmake, script, work, "lesson", lesson)
        if status != 0:
            print("the copy of main.cpp was not made:\n" + said, file=sys.stderr)
            return 1
        with open(copy, encoding="utf-8", newline="") as f:
            made = f.read().split("\n")
        before = lesson.split("\n")
        if made[0] != '#line 1 "main.cpp"':
            failures.append("the copy does not begin with #line 1 \"main.cpp\": " + made[0])
        made = made[1:]
        if len(made) != len(before):
            failures.append("the copy has %d lines where main.cpp has %d" % (len(made), len(before)))
        changed = [(n, old, new) for n, (old, new) in enumerate(zip(before, made), 1) if old != new]
        wanted = [(before.index(A_LINE) + 1, A_LINE, "    const std::int32_t a = explored_a();"),
                  (before.index(START_LINE) + 1, START_LINE, "    c = explored_start();")]
        if changed != wanted:
            failures.append("the copy differs from main.cpp in %s, not in %s" % (changed, wanted))
        with open(os.path.join(work, "lesson-facts.cmake"), encoding="utf-8") as f:
            facts = f.read()
        for variable, (number, _, _) in zip(("a_number", "start_number"), wanted):
            if "set(%s %d)" % (variable, number) not in facts:
                failures.append("the copy's facts do not give %s as %d: %s" % (variable, number, facts))

        # Lessons without the shape: each stops the build, naming the line.
        for name, text, how, line in [
                ("no-a", lesson.replace(A_LINE, "    const std::int32_t a = 22;"),
                 "no longer has the line", A_LINE),
                ("two-starts", lesson.replace(START_LINE, START_LINE + "\n" + START_LINE),
                 "has more than one line", START_LINE),
                ("start-with-a-comment", lesson.replace(START_LINE, START_LINE + " // afresh"),
                 "no longer has the line", START_LINE)]:
            status, said, copy = make_copy(cmake, script, work, name, text)
            if status == 0:
                failures.append("%s: the copy was made, though main.cpp lacks its shape" % name)
            elif " ".join((how + " " + line).split()) not in " ".join(said.split()):
                failures.append("%s: the build stopped without saying that main.cpp %s\n%s\n"
                                "It said:\n%s" % (name, how, line, said))
            else:
                print("ok: %s: the build stops, saying that main.cpp %s '%s'" % (name, how, line.strip()))
    for failure in failures:
        print("FAILED " + failure, file=sys.stderr)
    if not failures:
        print("ok: the copy differs from main.cpp in lines %d and %d alone" % (wanted[0][0], wanted[1][0]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
