"""Judges what a learner saw stepping through the lesson's page.

    check_walk.py --walk=walk.json --source=main.cpp --golden=expected_output.txt
                  --notes=lesson-notes.md

walk.json is what tests/page_in_browser.py --walk wrote: after each action,
the step the learner should be at and what the page showed. For step N
the page must mark, with aria-current="step", the source's statements of
step N and nothing else: the assignments to c after the line that prints
step N - 1, whose operator is the one the golden file's line N names, up to
the line that prints step N. It must show output lines 1 to N (all of them
before step 1) and mark line N, and its card must show c before and after
as 32 bits, as the golden file's lines give them (or, where the step first
sets c to a number, that number), the operand's bits where the operator
works bit by bit (&=, ^=, |=: the number in the statement) and never a
shift's count, the bits that changed (or, for a shift, those that fall off
and come in) marked, each row read as one group, and the step's note. At phone width the card
sits under its output line, and on a laptop under the step's statements;
no piece of code in its note is broken across lines.
The step's output line (or, while it is kept back, the card) is in the
window, below the Next and Back bar, forward and back. Guessing first, the
card asks for c after and keeps it back, and the step's line with it, until
the guess: nowhere on the page is c after to be seen (unless the learner
already has it: a number of the source's code, or a line the page shows),
and a hint for an empty guess names no value the lesson prints; a miss
gets a hint and another try, a second miss the answer. The exit status of
the run shows only with the whole run and at the last step; each step is
announced in a polite live region; the address holds the state, and a
note's link to one of the notes' words brings it into sight and leaves the
step as it was. The output pane never shows as an empty box, nor scrolls
while it is not as tall as it may be. A walk
that prints the page leaves the PDF in its record, and the handout is
judged too (print_problems); one that takes the lesson as one file, what
it downloaded and copied (lesson_problems). Every problem is printed; the
exit status is 1 if there was one.
"""

import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata


# What the card's middle row is called, by the operator, where the
# statement's right-hand side is a number (where it is a name, the name):
# words a beginner has, not "operand" or "count".
NUMBER_ROW_NAMES = {
    "=": "right-hand side", "+=": "right-hand side", "-=": "right-hand side", "*=": "right-hand side",
    "/=": "right-hand side", "%=": "right-hand side",
    "<<=": "shift by", ">>=": "shift by",
    "&=": "& right-hand side", "^=": "^ right-hand side", "|=": "| right-hand side",
}
NAME_ROW_PREFIXES = {"&=": "& ", "^=": "^ ", "|=": "| "}


def bits(value):
    pattern = format(value & 0xFFFFFFFF, "032b")
    return " ".join(pattern[i:i + 8] for i in range(0, 32, 8))


def marks_problems(rows, operator, before, after, count):
    """What is wrong with the marks on a card's rows of bits: BEFORE and
    AFTER are c's values (None where not shown), COUNT the number in the
    statement. The bits that changed are marked in c after; a shift marks
    instead the bits that fall off in c before, draws them beyond the end
    they fell from in c after, and marks the bits that came in."""
    problems = []
    for kind, row in rows.items():
        if row["role"] != "group" or row["label"] != "binary " + row_text(row):
            problems.append("c %s's bits read as %s %r, not as one group 'binary ...'"
                            % (kind, row["role"], row["label"]))
    shift = operator in ("<<=", ">>=") and count is not None and 0 <= count < 32
    old = format(before & 0xFFFFFFFF, "032b") if before is not None else None
    new = format(after & 0xFFFFFFFF, "032b") if after is not None else None
    wanted = {}
    if shift and old is not None:
        left = operator == "<<="
        wanted["before"] = ("f" * count + "." * (32 - count)) if left else ("." * (32 - count) + "f" * count)
        if new is not None:
            wanted["after"] = ("." * (32 - count) + "i" * count) if left else ("i" * count + "." * (32 - count))
            fell = old[:count] if left else old[32 - count:]
            row = rows.get("after", {})
            if row.get("fell", "") != fell or (fell and row.get("fellSide") != ("left" if left else "right")):
                problems.append("c after shows %r fallen off at the %s, not %r at the %s"
                                % (row.get("fell"), row.get("fellSide"), fell, "left" if left else "right"))
    elif old is not None and new is not None:
        wanted["before"] = "." * 32
        wanted["after"] = "".join("c" if a != b else "." for a, b in zip(old, new))
    for kind, marks in wanted.items():
        got = rows.get(kind, {}).get("marks")
        if got != marks:
            problems.append("c %s's bits are marked %s, not %s (c: changed, f: falls off, i: came in)"
                            % (kind, got, marks))
    lefts = {round(row["left"]) for row in rows.values()}
    if len(lefts) > 1:
        problems.append("the rows of bits do not line up: they start at x=%s" % sorted(lefts))
    return problems


def run_problems(record, step, values):
    """What is wrong with what the page says of the run, aloud and in its
    address, at STEP: a replay's end (the exit status) shows with the whole
    run, which says the run has ended, and at the last step, and not
    between; each step is announced, and guessing first, asked, not told."""
    seen, problems = record["seen"], []
    status = seen["status"]
    if step == 0 and not ("has ended" in status and "exit status 0" in status):
        problems.append("the whole run's status says %r, not that the run has ended, and how" % status)
    if 0 < step < 11 and status:
        problems.append("at step %d, before the replay's end, the page says %r" % (step, status))
    if step == 11 and "exit status 0" not in status:
        problems.append("at the last step the page does not say how the run ended (%r)" % status)
    guessing = record.get("guessing") and step > 0
    if step > 0:
        if step == 1:
            was = "c was indeterminate"
        else:
            was = "c was %d" % values[step - 2]
        told = "Step %d of 11: " % step
        said = seen["announce"]
        if seen["announceLive"] != "polite":
            problems.append("what the page announces is not in a polite live region (aria-live=%r)"
                            % seen["announceLive"])
        if guessing and not (said.startswith(told) and "what is c after" in said):
            problems.append("guessing first, the page announces %r, not the question" % said)
        if not guessing and not (said.startswith(told) and ", now %d" % values[step - 1] in said
                                 and (was in said or "c was set to" in said)):
            problems.append("the page announces %r, not %r...%r" % (said, told + was, ", now %d" % values[step - 1]))
    if "address" in record and seen["address"] != record["address"]:
        problems.append("the address ends %r, not %r" % (seen["address"], record["address"]))
    for frame in record.get("frames") or []:
        if frame["lines"] or frame["comments"]:
            problems.append("opened to guess first, the page as it would paint showed %d output lines and %d comments that "
                            "hold answers (the walk-through %s begun)"
                            % (frame["lines"], frame["comments"], "had" if frame["walking"] else "had not"))
            break
    return problems


def print_problems(record, source, golden, says, wanted, words):
    """What is wrong with the handout the page printed (record["pdf"]): at
    most 4 A4 pages; the source with its line numbers, the comments that
    give values away left out; a table with each step's statement and room
    for a prediction; then the answer sheet, the eleven lines on a page of
    their own, before which no answer shows; then the WORDS the notes link
    to and each step's note; nothing to press, and (as Chromium shows it
    printed) dark ink."""
    problems = []
    if not (shutil.which("pdfinfo") and shutil.which("pdftotext")):
        return ["pdfinfo and pdftotext are not installed (Debian's poppler-utils)"]
    scratch = tempfile.mkdtemp(prefix="assignops-handout.")
    try:
        pdf = os.path.join(scratch, "handout.pdf")
        with open(pdf, "wb") as file:
            file.write(base64.b64decode(record["pdf"]))
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.MULTILINE).group(1))
        size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.MULTILINE)
        if pages > 4:
            problems.append("the handout is %d pages, not at most 4" % pages)
        if not size or abs(float(size.group(1)) - 595.3) > 2 or abs(float(size.group(2)) - 841.9) > 2:
            problems.append("the handout's pages are not A4: %s" % (size and size.group(0)))
        # (NFKC: a browser's PDF may set "fi" as one ligature.)
        texts = [unicodedata.normalize("NFKC", subprocess.run(
            ["pdftotext", "-layout", "-f", str(n), "-l", str(n), pdf, "-"],
            capture_output=True, text=True, check=True).stdout) for n in range(1, pages + 1)]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    def squeezed(text):
        return " ".join(unicodedata.normalize("NFKC", text).split())
    answer_pages = [n for n, text in enumerate(texts) if "Answer sheet" in text]
    if not answer_pages:
        return problems + ["the handout has no answer sheet"]
    answers = answer_pages[0]
    rows = [squeezed(row) for row in texts[answers].split("\n") if row.strip()]
    missing = [line for line in golden if squeezed(line) not in rows]
    if missing:
        problems.append("the answer sheet lacks the lines %s" % missing)
    others = [row for row in rows if row not in {squeezed(line) for line in golden}]
    if len(others) > 2:
        problems.append("the answer sheet's page holds more than its heading, a sentence and the "
                        "eleven lines: %s" % others[:4])
    before = "\n".join(texts[:answers])
    flat = squeezed(before)
    for line in golden:
        if squeezed(line) in flat:
            problems.append("before the answer sheet the handout shows the line %r" % line)
    for number in sorted(says):
        comment = squeezed(source[number - 1].split("//", 1)[1])[:30]
        if comment in flat:
            problems.append("before the answer sheet the handout shows line %d's comment, which "
                            "gives a value away: %r" % (number, comment))
    numbered = {}
    for row in before.split("\n"):
        found = re.match(r"^\s*(\d+) (.*)$", row)
        if found:
            numbered.setdefault(int(found.group(1)), squeezed(found.group(2)))
    for number, line in enumerate(source[:-1] if source[-1] == "" else source, 1):
        code = squeezed(line)
        if not code:
            continue
        if number in says:
            code = squeezed("// \u2026")
        if not numbered.get(number, "").startswith(code[:60]):
            problems.append("the handout does not show line %d as %d %r (it has %r)"
                            % (number, number, code[:60], numbered.get(number)))
            break
    table = before.find("Your prediction")
    if table < 0:
        problems.append("the handout has no column for the predictions")
    else:
        for step in range(1, 12):
            statement = squeezed(source[wanted[step][-1] - 1])
            if statement not in squeezed(before[table:]):
                problems.append("the predictions' table lacks step %d's %r" % (step, statement))
    after = squeezed("\n".join(texts[answers + 1:]))
    if "Notes on each step" not in after or any("Step %d" % n not in after for n in range(1, 12)):
        problems.append("after the answer sheet the handout does not give each step's note")
    for word in words:
        if squeezed(word) not in after:
            problems.append("the handout's notes do not explain %r, which they link to" % word)
    for button in ("Guess first", "Show me"):
        if any(button in text for text in texts):
            problems.append("the handout prints %r" % button)
    for text in record.get("look") or []:
        problems.append("printed, the page shows " + text)
    return problems


def lesson_problems(lesson, source):
    """What is wrong with the lesson as one file that the page gave to
    download and to copy: the same text both ways, main.cpp's every line
    in order, and no #include of the platform's header."""
    problems = []
    if lesson["downloaded"] != lesson["copied"] or not lesson["said"].startswith("Copied"):
        problems.append("the page's Copy gave other text than its download (and said %r)" % lesson["said"])
    if not lesson["name"].endswith(".cpp"):
        problems.append("the lesson downloads as %r, not as a .cpp file" % lesson["name"])
    text = lesson["downloaded"].split("\n")
    if any(re.match(r'\s*#\s*include\s*"console\.h"', line) for line in text):
        problems.append("the lesson as one file still includes console.h")
    at = 0
    for line in source:
        if re.match(r'\s*#\s*include\s*"console\.h"', line):
            continue
        try:
            at = text.index(line, at) + 1
        except ValueError:
            problems.append("the lesson as one file lacks main.cpp's line %r (in order)" % line)
            break
    return problems


def row_text(row):
    return row["word"]


def plain(markdown_text):
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", markdown_text)
    text = re.sub(r"\*(\S(?:[^*]*\S)?)\*", r"\1", text.replace("`", ""))
    return " ".join(text.split())


def main():
    parser = argparse.ArgumentParser()
    for name in ("walk", "source", "golden", "notes"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args()
    walk = json.load(open(options.walk, encoding="utf-8"))
    source = open(options.source, encoding="utf-8").read().split("\n")
    golden = open(options.golden, encoding="utf-8").read().split("\n")[:11]
    notes = open(options.notes, encoding="utf-8").read()

    # Each golden line is its step's label, as main.cpp has it in quotes,
    # then the value; the label names the step's operator, the first of its
    # words that is one.
    operators, values, prints = [], [], []
    for step, line in enumerate(golden, 1):
        ends = re.match(r"^(.*?)(-?\d+)$", line)
        operator = next((word for word in line.split()
                         if re.fullmatch(r"<<=|>>=|[-+*/%&^|]?=", word)), None) if ends else None
        if not operator:
            sys.exit("check_walk.py: line %d of %s, %r, is not a label that names an operator "
                     "and then a number" % (step, options.golden, line))
        operators.append(operator)
        values.append(int(ends.group(2)))
        # The line (from 1) that prints the step.
        quoted = '"%s"' % ends.group(1).replace("\\", "\\\\").replace('"', '\\"')
        printing = [n for n, text in enumerate(source, 1) if quoted in text]
        if len(printing) != 1:
            sys.exit("check_walk.py: %s has %d lines that print line %d of %s, %s"
                     % (options.source, len(printing), step, options.golden, quoted))
        prints.append(printing[0])
    # The statements of each step: those between the line that prints the
    # step before and the one that prints it.
    wanted = {}
    for step in range(1, 12):
        start = prints[step - 2] if step > 1 else 0
        operator = operators[step - 1]
        lines = [n for n in range(start + 1, prints[step - 1])
                 if re.match(r"^\s*c\s*(=|%s)\s*\S+\s*;" % re.escape(operator), source[n - 1])]
        if not lines or not re.match(r"^\s*c\s*%s\s" % re.escape(operator), source[lines[-1] - 1]):
            sys.exit("check_walk.py: %s has no statement c %s ... before line %d"
                     % (options.source, operator, prints[step - 1]))
        wanted[step] = lines
    # The numbers that a learner may see while guessing, as they are in the
    # code itself, comments aside.
    in_code = set(re.findall(r"(?<!\w)-?\d+(?!\w)",
                             " ".join(line.split("//")[0] for line in source)))
    # And those of the comments: the ones just above a step's statements
    # are folded until the step is answered; any other is always there.
    number_pattern = r"(?<!\w)-?\d+(?!\w)"
    says = {}
    for step in range(1, 12):
        above = wanted[step][0] - 1
        while above >= 1 and source[above - 1].strip().startswith("//"):
            says[above] = step
            above -= 1
    in_comments = {step: set() for step in range(0, 12)}
    for number, line in enumerate(source, 1):
        if "//" in line:
            in_comments[says.get(number, 0)] |= set(re.findall(number_pattern, line.split("//", 1)[1]))
    sections = re.split(r"^## Step (\d+)\s*$", notes, flags=re.MULTILINE)
    # The words the notes explain before the steps, each under a heading.
    words = re.findall(r"^### (.+?)\s*$", sections[0], flags=re.MULTILINE)
    note_starts = {}
    for index in range(1, len(sections) - 1, 2):
        body = "\n".join(line for line in sections[index + 1].split("\n")
                         if not line.startswith("<!--")).strip()
        first = re.split(r"\n\s*\n|\n## ", body)[0]
        note_starts[int(sections[index])] = plain(first)[:60]

    problems = []
    for record in walk["records"]:
        step, seen = record["step"], record["seen"]
        where = "after %s (step %d): " % (record["action"], step)

        def problem(text):
            problems.append(where + text)
        marked = [line for element in seen["marked"] for line in element["lines"]]
        if any(not element["inSource"] or not element["shown"] for element in seen["marked"]):
            problem("aria-current=step is on something that is not a statement in sight in the source")
        expected_lines = ["L%d" % n for n in wanted.get(step, [])]
        if marked != expected_lines:
            problem("the statements marked are lines %s, not %s" % (marked, expected_lines))
        guessing = record.get("guessing") and step > 0
        shown = [index < step and not (guessing and index == step - 1) for index in range(11)]
        if step == 0:
            shown = [True] * 11
        if seen["shown"] != shown:
            problem("the output lines in sight are %s, not lines 1 to %d" % (
                [i + 1 for i, s in enumerate(seen["shown"]) if s], step - (1 if guessing else 0)))
        if seen.get("emptyPane"):
            problem("the output pane shows as an empty box")
        if seen.get("paneSpill", 0) > 1:
            problem("the output pane scrolls by %.0f px, though it is not as tall as it may be"
                    % seen["paneSpill"])
        sight = seen.get("sight")
        # (Pointing at something is no step: the learner may have scrolled
        # away from it.)
        if record.get("linked") or record.get("scrolled"):
            pass
        elif step > 0 and sight is None:
            problem("neither the step's output line nor its card is in sight")
        elif sight and not (sight["top"] >= sight["bar"] - 0.5 and sight["bottom"] <= sight["height"] + 0.5):
            problem("the step's %s is at y=%.0f to %.0f, not in the window below the Next and Back bar "
                    "(which ends at y=%.0f; the window is %d high)"
                    % (sight["what"], sight["top"], sight["bottom"], sight["bar"], sight["height"]))
        if guessing:
            answer = str(values[step - 1])
            known = in_code | {str(value) for value in values[:step - 1]}
            for earlier in range(0, step):
                known |= in_comments[earlier]
            if answer not in known and answer in seen["numbers"]:
                problem("guessing first, the answer %s is in sight before the guess: ...%s..."
                        % (answer, seen["numbers"][answer]))
        if seen["current"] != step - 1:
            problem("output line %d is marked as the step's, not line %d" % (seen["current"] + 1, step))
        if record.get("focus_in") and seen["focus"] not in record["focus_in"]:
            problem("the keyboard's focus is on %r, out of the walk's buttons" % seen["focus"])
        if record.get("term"):
            target = seen.get("target") or {}
            if target.get("id") != record["term"] or not (-1 < target["top"] < target["height"]):
                problem("the address did not bring %s into sight (in sight: %s)"
                        % (record["term"], target or "nothing"))
        for link in record.get("linked", []):
            if link not in seen["linked"]:
                problem("pointing there did not show %s; shown: %s" % (link, seen["linked"]))
        for text in run_problems(record, step, values):
            problem(text)
        if record.get("lesson"):
            for text in lesson_problems(record["lesson"], source):
                problem(text)
        if "pdf" in record:
            for text in print_problems(record, source, golden, says, wanted, words):
                problem(text)
        card = seen["card"]
        if step == 0:
            if card is not None:
                problem("a step's card shows before the first step")
            continue
        if card is None:
            problem("no card shows the step")
            continue
        region = card["region"]
        if region["scrolls"] != (region["focusable"] and region["role"] == "region" and bool(region["name"])
                                 and region["cue"]):
            problem("the card's rows %s, but as a region to reach they are %s"
                    % ("scroll sideways" if region["scrolls"] else "fit", region))
        statements = [source[n - 1].strip() for n in wanted[step]]
        if " ".join(card["statement"].split()) != " ".join(" ".join(statements).split()):
            problem("the card shows %r, not the statements %r" % (card["statement"], statements))
        start = re.match(r"^\s*c\s*=\s*(-?\d+)\s*;", source[wanted[step][0] - 1]) \
            if len(wanted[step]) > 1 else None
        before = "" if step == 1 else bits(int(start.group(1)) if start else values[step - 2])
        if card["before"] != before:
            problem("c before shows as %r, not %r" % (card["before"], before))
        operator = operators[step - 1]
        number = re.search(r"(-?\d+)\s*;", source[wanted[step][-1] - 1])
        operand = ""
        if operator in ("&=", "^=", "|="):
            operand = bits(int(number.group(1))) if number else "(a number in the statement)"
        if card["operand"] != operand:
            problem("the operand shows as %r, not %r" % (card["operand"], operand))
        written = re.search(r"=\s*([A-Za-z_]\w*|-?\d+)\s*;", source[wanted[step][-1] - 1]).group(1)
        middle = NUMBER_ROW_NAMES[operator] if re.match(r"-?\d", written) \
            else NAME_ROW_PREFIXES.get(operator, "") + written
        if card["names"] != ["c before", middle, "c after"]:
            problem("the card's rows are named %s, not %s" % (card["names"], ["c before", middle, "c after"]))
        after = None if guessing else values[step - 1]
        for text in marks_problems(card["rows"], operator, int(before.replace(" ", ""), 2) if before else None,
                                   after, int(number.group(1)) if number else None):
            problem(text)
        if guessing:
            if card["after"] or card["afterValue"] != "?" or not card["asks"]:
                problem("guessing first, the card gives the answer (%r) before asking" % card["after"])
        else:
            if card["after"] != bits(values[step - 1]):
                problem("c after shows as %r, not %r" % (card["after"], bits(values[step - 1])))
        if record.get("hint"):
            named = set(re.findall(r"-?\d+", card["guess"])) & {str(value) for value in values}
            if not card["guess"] or named:
                problem("an empty guess was answered %r, which names the lesson's %s"
                        % (card["guess"], ", ".join(sorted(named)) or "nothing"))
        verdict = {"wrong": "Not this time", "right": "Right", "retry": "Not yet"}.get(record.get("guessed"))
        if verdict and not card["guess"].startswith(verdict):
            problem("a %s guess was answered %r" % (record["guessed"], card["guess"]))
        if record.get("hint_has") and record["hint_has"] not in card["guess"]:
            problem("the guess was answered %r, which does not say %r" % (card["guess"], record["hint_has"]))
        if guessing:
            if card["note"]:
                problem("guessing first, the card shows the step's note, which tells the answer, "
                        "before the guess: %r" % card["note"][:60])
        elif not " ".join(card["note"].split()).startswith(note_starts.get(step, "?")):
            problem("the card's note starts %r, not with the note of step %d, %r"
                    % (card["note"][:60], step, note_starts.get(step)))
        # (Guessing first, the step's line is not there yet to be under.)
        if seen["width"] < 600 and not guessing and not (card["belowLine"] is not None and 0 <= card["belowLine"] < 40):
            problem("at phone width the card is not under its output line (%s px below it)"
                    % card["belowLine"])
        if card["brokenCode"]:
            problem("the note breaks code across lines: %s" % ", ".join(card["brokenCode"]))
        if seen["width"] >= 1088 and not (card["belowStatement"] is not None
                                          and 0 <= card["belowStatement"] < 40):
            problem("on a laptop the card is not under the step's statements (%s px below them)"
                    % card["belowStatement"])
    for text in problems:
        print("FAIL: " + text)
    if not problems:
        print("ok: %d actions, each showed its step's statements, output line, bits and note"
              % len(walk["records"]))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
