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
sets c to a number, that number), the operand's bits for steps 7 to 11
(the number in the statement), and the step's note. At phone width the card
sits under its output line, and on a laptop under the step's statements;
no piece of code in its note is broken across lines.
The step's output line (or, while it is kept back, the card) is in the
window, below the Next and Back bar, forward and back. Guessing first, the
card asks for c after and keeps it back, and the step's line with it, until
the guess: nowhere on the page is c after to be seen (unless the learner
already has it: a number of the source's code, or a line the page shows),
and a hint for an empty guess names no value the lesson prints. Every
problem is printed; the exit status is 1 if there was one.
"""

import argparse
import json
import re
import sys


def bits(value):
    pattern = format(value & 0xFFFFFFFF, "032b")
    return " ".join(pattern[i:i + 8] for i in range(0, 32, 8))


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

    labels = [re.match(r"Line (\d+) - (\S+) +Operator, Value of c = : (-?\d+)$", line)
              for line in golden]
    values = [int(label.group(3)) for label in labels]
    # The line (from 1) that prints each step, and the statements before it.
    prints = [next(n for n, text in enumerate(source, 1)
                   if re.search(r'"Line %d - ' % step, text)) for step in range(1, 12)]
    wanted = {}
    for step in range(1, 12):
        start = prints[step - 2] if step > 1 else 0
        operator = labels[step - 1].group(2)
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
    sections = re.split(r"^## Step (\d+)\s*$", notes, flags=re.MULTILINE)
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
        sight = seen.get("sight")
        # (Pointing at something is no step: the learner may have scrolled
        # away from it.)
        if record.get("linked"):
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
            if answer not in known and answer in seen["numbers"]:
                problem("guessing first, the answer %s is in sight before the guess: ...%s..."
                        % (answer, seen["numbers"][answer]))
        if seen["current"] != step - 1:
            problem("output line %d is marked as the step's, not line %d" % (seen["current"] + 1, step))
        for link in record.get("linked", []):
            if link not in seen["linked"]:
                problem("pointing there did not show %s; shown: %s" % (link, seen["linked"]))
        card = seen["card"]
        if step == 0:
            if card is not None:
                problem("a step's card shows before the first step")
            continue
        if card is None:
            problem("no card shows the step")
            continue
        statements = [source[n - 1].strip() for n in wanted[step]]
        if " ".join(card["statement"].split()) != " ".join(" ".join(statements).split()):
            problem("the card shows %r, not the statements %r" % (card["statement"], statements))
        start = re.match(r"^\s*c\s*=\s*(-?\d+)\s*;", source[wanted[step][0] - 1]) \
            if len(wanted[step]) > 1 else None
        before = "" if step == 1 else bits(int(start.group(1)) if start else values[step - 2])
        if card["before"] != before:
            problem("c before shows as %r, not %r" % (card["before"], before))
        operand = ""
        if step >= 7:
            number = re.search(r"(-?\d+)\s*;", source[wanted[step][-1] - 1])
            operand = bits(int(number.group(1))) if number else "(a number in the statement)"
        if card["operand"] != operand:
            problem("the operand shows as %r, not %r" % (card["operand"], operand))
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
        verdict = {"wrong": "Not this time", "right": "Right"}.get(record.get("guessed"))
        if verdict and not card["guess"].startswith(verdict):
            problem("a %s guess was answered %r" % (record["guessed"], card["guess"]))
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
