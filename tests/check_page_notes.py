"""Checks how the web page renders the lesson's notes.

    check_page_notes.py --page-parts=page_parts.py --source=main.cpp
                        --notes=lesson-notes.md --work=DIR

Each step's note must open with what a beginner needs and fold the rest,
under its "### Going further", into <details> with that summary; every
link in the notes must lead to a word the introduction explains, under a
heading with that id. And the renderer must refuse notes whose link leads
nowhere, or whose step goes further twice, rather than make a page with a
dead link or a fold inside a fold. Exit status 0 passed, 1 failed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys


def render(options, notes, out):
    """page_parts.py's run on NOTES: (exit status, its message, lesson.html)."""
    done = subprocess.run([sys.executable, options.page_parts, "--source=" + options.source,
                           "--out=" + out, "--notes=" + notes],
                          capture_output=True, text=True, check=False)
    page = ""
    if done.returncode == 0:
        with open(os.path.join(out, "lesson.html"), encoding="utf-8") as file:
            page = file.read()
    return done.returncode, done.stdout + done.stderr, page


def main():
    parser = argparse.ArgumentParser()
    for name in ("page-parts", "source", "notes", "work"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args()
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    problems = []
    with open(options.notes, encoding="utf-8") as file:
        notes = file.read()

    status, said, page = render(options, options.notes, os.path.join(options.work, "notes"))
    if status != 0:
        print("FAIL: page_parts.py refused the notes: " + said)
        return 1
    ids = set(re.findall(r'\sid="([^"]+)"', page))
    for number in range(1, 12):
        note = re.search(r'<li class="note" id="note-%d"[^>]*>(.*?)</li>\n' % number, page, re.S)
        if not note:
            problems.append("step %d has no note" % number)
            continue
        body = note.group(1)
        folds = re.findall(r"<details><summary>(.*?)</summary>", body)
        if folds != ["Going further"]:
            problems.append("step %d folds %s, not one Going further" % (number, folds))
        elif not body.startswith("<p>") or body.index("<details>") == 3:
            problems.append("step %d opens with no words before Going further" % number)
    links = re.findall(r'<a href="#([^"]+)"', page)
    if not links:
        problems.append("no note links to a word the introduction explains")
    for target in links:
        if target not in ids or not re.search(r'<h3 id="%s">' % re.escape(target), page):
            problems.append("a link leads to #%s, which is no heading of the introduction" % target)

    refusals = {
        "a dead link": notes.replace("](#undefined-behaviour)", "](#undefined-behavior)", 1),
        "a step that goes further twice":
            notes.replace("## Step 3\n", "## Step 3\n\n### Going further\n\nFirst.\n", 1),
    }
    for fault, text in refusals.items():
        if text == notes:
            problems.append("the notes hold nothing to make %s of" % fault)
            continue
        path = os.path.join(options.work, "faulty-notes.md")
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        status, said, _ = render(options, path, os.path.join(options.work, "faulty"))
        if status == 0:
            problems.append("page_parts.py made a page of notes with %s" % fault)
        else:
            print("ok: notes with %s are refused: %s" % (fault, said.strip().splitlines()[-1]))

    for problem in problems:
        print("FAIL: " + problem)
    if not problems:
        print("ok: each step's note opens for a beginner and folds Going further; "
              "its %d links lead to the introduction's words" % len(links))
        shutil.rmtree(options.work)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
