"""The explore page's copies of the lesson, made by platform/explore_page.cmake
from main.cpp, and from main.cpp edited so that it lacks the shape the copies
need:

    check_explore_variant.py CMAKE SCRIPT MAIN_CPP

From main.cpp each copy differs in the lines that take the page's values
(and main, made a template over the type) alone, each where it was (after a
first line, #line 1 "main.cpp", that keeps every number), besides its own
edit; below the lesson it ends main's namespace and makes a function for
each type. From a lesson that lacks one of those lines, or has one twice,
the build stops and says which line.
"""

import os
import subprocess
import sys
import tempfile

# What each line of main.cpp becomes in every copy.
REPLACED = [
    ("    const std::int32_t a = 21;", "    const T a = explored_value<T>(0);"),
    ("    std::int32_t c;", "    T c;"),
    ("    c = 200;", "    c = explored_value<T>(1);"),
    ("    c <<= 2;", "    c <<= explored_count(5);"),
    ("    c >>= 2;", "    c >>= explored_count(6);"),
    ("    c &= 2;", "    c &= explored_value<T>(2);"),
    ("    c ^= 2;", "    c ^= explored_value<T>(3);"),
    ("    c |= 2;", "    c |= explored_value<T>(4);"),
]
MAIN = "int main()"
# Each edit: the line it changes, and what takes its place (None: deleted).
EDITS = {"lesson": None, "compare": ("    c = a;", "    c == a;"), "no-first": ("    c = a;", None),
         "plus-typo": ("    c += a;", "    c =+ a;"), "xor-pow": ("    c ^= 2;", "    c = 2 ^ 2;")}
TYPES = ["int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t"]


def make_copy(cmake, script, work, name, text, edit="lesson"):
    source = os.path.join(work, name + ".cpp")
    with open(source, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    copy = os.path.join(work, name + "-" + edit + "-copy.cpp")
    done = subprocess.run([cmake, "-DMODE=variant", "-DSOURCE=" + source, "-DEDIT=" + edit,
                           "-DVARIANT=" + copy, "-P", script],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout, copy


def main():
    cmake, script, lesson_path = sys.argv[1:4]
    with open(lesson_path, encoding="utf-8", newline="") as f:
        lesson = f.read()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for edit, change in EDITS.items():
            status, said, copy = make_copy(cmake, script, work, "lesson", lesson, edit)
            if status != 0:
                failures.append("%s: the copy of main.cpp was not made:\n%s" % (edit, said))
                continue
            with open(copy, encoding="utf-8", newline="") as f:
                made = f.read().split("\n")
            # main.cpp as the learner would edit it.
            before = lesson.split("\n")
            if change:
                at = before.index(change[0])
                if change[1] is None:
                    del before[at]
                else:
                    before[at] = change[1]
            if made[0] != '#line 1 "main.cpp"':
                failures.append("%s: the copy does not begin with #line 1 \"main.cpp\": %s" % (edit, made[0]))
            name = edit.replace("-", "_")
            tail = ["template int explored_%s<std::%s>();" % (name, t) for t in TYPES]
            tail += ["} // namespace EXPLORED_BUILD", ""]
            body, below = made[1:len(before)], made[len(before):]
            if below != tail:
                failures.append("%s: below the lesson the copy has %s, not %s" % (edit, below, tail))
            # (An edit of a line that would take a value leaves it as edited.)
            wanted = [(before.index(old) + 1, old, new) for old, new in REPLACED if not change or old != change[0]]
            wanted.append((before.index(MAIN) + 1, MAIN,
                           "namespace EXPLORED_BUILD { template <typename T> int explored_%s()" % name))
            wanted.sort()
            changed = [(n, old, new) for n, (old, new) in enumerate(zip(before, body), 1) if old != new]
            if changed != wanted:
                failures.append("%s: the copy differs from main.cpp (edited) in %s, not in %s" % (
                    edit, changed, wanted))
            else:
                print("ok: %s: the copy differs from main.cpp%s in the lines %s alone" % (
                    edit, " (edited)" if change else "", ", ".join(str(n) for n, _, _ in wanted)))

        # Lessons without the shape: each stops the build, naming the line.
        start_line = "    c = 200;"
        for name, text, how, line in [
                ("no-a", lesson.replace(REPLACED[0][0], "    const std::int32_t a = 22;"),
                 "no longer has the line", REPLACED[0][0]),
                ("two-starts", lesson.replace(start_line, start_line + "\n" + start_line),
                 "has more than one line", start_line),
                ("start-with-a-comment", lesson.replace(start_line, start_line + " // afresh"),
                 "no longer has the line", start_line),
                ("no-or", lesson.replace("    c |= 2;", "    c |= 3;"), "no longer has the line", "    c |= 2;"),
                ("no-plus", lesson.replace("    c += a;", "    c = c + a;"), "no longer has the line",
                 "    c += a;")]:
            status, said, copy = make_copy(cmake, script, work, name, text,
                                           "plus-typo" if name == "no-plus" else "lesson")
            if status == 0:
                failures.append("%s: the copy was made, though main.cpp lacks its shape" % name)
            elif " ".join((how + " " + line).split()) not in " ".join(said.split()):
                failures.append("%s: the build stopped without saying that main.cpp %s\n%s\n"
                                "It said:\n%s" % (name, how, line, said))
            else:
                print("ok: %s: the build stops, saying that main.cpp %s '%s'" % (name, how, line.strip()))
    for failure in failures:
        print("FAILED " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
