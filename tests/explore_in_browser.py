"""Drives the explore page in a real browser as a learner would, and checks
what it shows.

    explore_in_browser.py --browser=chromium|firefox --browser-program=PATH
                          --page=PATH [--served] --source=main.cpp
                          --golden=expected_output.txt --notes=lesson-notes.md
                          [--notices=THIRD-PARTY-NOTICES.txt] [--axe=axe.min.js]
                          --out=DIR [--width=W --height=H]
                          [--bench=N]

Each experiment of the table below is opened from its own address (the page
loaded afresh with the experiment in its fragment), and so are wrong
addresses; then, in one page, the learner types new values with the
keyboard and presses Enter, run after run, wrong values among them. From
file:// or, with --served, from a web server on 127.0.0.1 that this script
starts and stops. Each experiment's lines, the check's report with its
arithmetic and its parts, the unchecked build's lines, the warnings, what
the type does and, for some, every step's card are checked. Served, or at a
phone's width, only five of the table's experiments are opened (the page
computes the rest the same way wherever it comes from), and served, none of
the wrong addresses. Then one step back must leave the page (each run
replaced the address in place), a value typed and not run must leave no
result beside it, and 300 runs as fast as the browser allows must each show
their own value. Every check that fails is written to standard error; DIR
keeps a screenshot of each experiment a check failed on (of each, with
--keep), and what the page showed (seen.json).

With --bench=N it checks nothing: it opens the page, then N times types an
experiment and presses Run, and writes the milliseconds from Run to the
program's end, as the page measured them, one a line, to DIR/timings (for
bench/explore_page.sh).

Exit status: 0 when every check held, 1 when one failed, 2 when the browser
could not be driven.
"""

import argparse
import functools
import http.server
import json
import re
import os
import shutil
import signal
import sys
import tempfile
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browsers import Chromium, Firefox  # noqa: E402
from page_in_browser import Failure, audit, wait_for  # noqa: E402

# What the page shows, read all at once.
READ_PAGE = """
var get = function (id) { return document.getElementById(id); };
var outcome = get("outcome"), pane = get("console"), report = get("report");
var stdout = "", stderr = "";
pane.childNodes.forEach(function (e) {
  if (e.classList && e.classList.contains("stderr")) stderr += e.textContent;
  else stdout += e.textContent;
});
var said = report.querySelector(".said");
return JSON.stringify({
  ready: document.readyState,
  run: outcome.dataset.run || "0",
  state: outcome.dataset.state,
  code: outcome.dataset.code === undefined ? null : outcome.dataset.code,
  ms: outcome.dataset.ms === undefined ? null : Number(outcome.dataset.ms),
  outcome: outcome.textContent,
  stdout: stdout,
  stderr: stderr,
  report: report.dataset.state,
  reportLine: report.dataset.line === undefined ? null : Number(report.dataset.line),
  reportStep: report.dataset.step === undefined ? null : Number(report.dataset.step),
  reportText: said ? said.textContent : "",
  reportAll: report.textContent,
  reportMarked: report.classList.contains("report"),
  problem: get("problem").textContent,
  recorded: get("recorded").textContent,
  recordedItems: Array.prototype.map.call(get("recorded").querySelectorAll("li"),
                                          function (e) { return e.textContent; }),
  explained: (report.querySelector(".explain") || {}).textContent || "",
  card: (function (card) { return get("steps").hidden || !card || card.hidden ? null : card.textContent; })(
    get("card-place").querySelector(".step-card")),
  steps: get("steps").hidden ? "" : get("steps").textContent,
  edit: get("edit").textContent,
  warnings: get("warnings").textContent,
  typeNotes: get("type-notes").textContent,
  unchecked: get("unchecked-part").hidden ? null : get("unchecked-console").textContent,
  uncheckedAll: get("unchecked-part").hidden ? "" : get("unchecked-part").textContent,
  hash: location.hash,
  history: history.length,
  fields: ["a", "start", "shl", "shr", "and", "xor", "or", "type", "edit-choice"].map(function (id) {
    return get(id).value; }),
  std: (document.querySelector('input[name="std"]:checked') || {}).value || null,
  title: document.title,
  sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth,
  outcomeTop: outcome.getBoundingClientRect().top,
  reportTop: report.getBoundingClientRect().top,
  viewport: window.innerHeight,
  notices: get("notices").textContent
});
"""


# 300 runs in a row, each started as Enter would, with a value of its own;
# every one must show that value's lines, and the address must name it.
RAPID_RUNS = r"""
var form = document.getElementById("experiment"), a = document.getElementById("a");
var problems = [];
for (var n = 0; n < 300 && problems.length < 5; n += 1) {
  var value = String(40000 + ((n * 7919) % 9000));
  a.value = value;
  a.dispatchEvent(new Event("input", { bubbles: true }));
  form.requestSubmit();
  var lines = [];
  document.getElementById("console").childNodes.forEach(function (e) { lines.push(e.textContent); });
  var state = document.getElementById("outcome").dataset.state;
  if (!/: (-?[0-9]+)\n$/.test(lines[0] || "") || lines[0].slice(-value.length - 1) !== value + "\n")
    problems.push("run " + n + " with a = " + value + " showed " + JSON.stringify(lines[0]) + " (" + state + ")");
  if (location.hash.indexOf("a=" + value + "&") !== 1 &&
      !/has not yet let the page change its address/.test(document.getElementById("address-note").textContent))
    problems.push("run " + n + " with a = " + value + ": the address is " + location.hash + ", and the page " +
                  "does not say it is behind");
  if (state !== "exited" && state !== "stopped")
    problems.push("run " + n + " with a = " + value + " did not end: " + state);
}
return JSON.stringify({ problems: problems, last: a.value });
"""


# Every step's card, from the first by Back to the last by Next, as
# pressing them shows it: the step's number, c after, and its bits.
STEP_THROUGH = r"""
var back = document.getElementById("back"), next = document.getElementById("next");
for (var n = 0; n < 20 && !back.disabled; n += 1) back.click();
var seen = [];
for (var n = 0; n < 20; n += 1) {
  var card = document.querySelector("#card-place .step-card");
  var bits = card.querySelector(".row-bits.after .bits");
  // Each row of bits: how it reads, each digit's mark (c changed, f falls
  // off, i came in, . none), the bits drawn beyond its ends, and where its
  // first digit is.
  var rows = {};
  ["before", "operand", "after"].forEach(function (kind) {
    var row = card.querySelector(".row-bits." + kind + " .bits");
    if (!row) return;
    var fell = row.querySelector(".fell");
    rows[kind] = {
      label: row.getAttribute("aria-label"),
      marks: Array.prototype.map.call(row.querySelectorAll(".word .b"), function (b) {
        return b.classList.contains("changed") ? "c" : b.classList.contains("falls") ? "f"
          : b.classList.contains("fills") ? "i" : ".";
      }).join(""),
      fell: fell ? fell.textContent.replace(/\s/g, "") : "",
      left: row.querySelector(".word .b").getBoundingClientRect().left
    };
  });
  seen.push({ title: card.querySelector(".card-title").textContent,
              after: card.querySelector(".value.after").textContent,
              bits: bits ? bits.getAttribute("aria-label") : null, rows: rows,
              fits: (function (values) { return values.scrollWidth <= values.clientWidth; })(
                card.querySelector(".card-values")),
              region: (function (values) {
                var cue = card.querySelector(".card-scroll-cue");
                return { focusable: values.tabIndex === 0, role: values.getAttribute("role"),
                         name: values.getAttribute("aria-label"),
                         cue: !!cue && cue.getClientRects().length > 0 };
              })(card.querySelector(".card-values")),
              said: document.getElementById("announce").textContent });
  if (next.disabled) break;
  next.click();
}
return JSON.stringify(seen);
"""


# Runs each experiment of the list given, as the fields and Run give it,
# and reads what the page showed of each.
RUN_EACH = r"""
var experiments = arguments[0], form = document.getElementById("experiment"), seen = [];
experiments.forEach(function (e) {
  ["a", "start", "shl", "shr", "and", "xor", "or"].forEach(function (key) {
    document.getElementById(key).value = e[key];
  });
  document.getElementById("type").value = e.type;
  document.getElementById("edit-choice").value = e.edit;
  document.querySelectorAll('input[name="std"]').forEach(function (r) { r.checked = r.value === e.std; });
  form.requestSubmit();
  var lines = [];
  document.getElementById("console").childNodes.forEach(function (n) {
    if (!n.classList.contains("stderr")) lines.push(n.textContent.replace(/\n$/, ""));
  });
  var report = document.getElementById("report");
  seen.push({ state: document.getElementById("outcome").dataset.state, lines: lines,
              step: report.dataset.step === undefined ? null : Number(report.dataset.step),
              said: (report.querySelector(".said") || {}).textContent || "" });
});
return JSON.stringify(seen);
"""


def oracle(e):
    """What the checked program prints for experiment E (values as ints):
    the values of the lines before the first undefined step, and that step
    (None: it runs to its end), by C++'s rules as clang's check reads them."""
    t = e["type"]
    width = int(re.search(r"[0-9]+", t).group())
    unsigned = t.startswith("u")

    def stored(v):  # into c's type
        v %= 1 << width
        return v - (1 << width) if not unsigned and v >= 1 << (width - 1) else v
    promoted = width < 32  # narrower than int: the arithmetic is in int
    bits, signed = (32, True) if promoted else (width, not unsigned)
    low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)

    def arithmetic(v):  # the operation's own result, or None where undefined
        if signed:
            return v if low <= v <= high else None
        return v % (1 << bits)
    a, values = e["a"], []
    c = None
    for step in range(1, 12):
        if step == 1:
            result = a
        elif step == 2:
            result = a if e["edit"] == "plus-typo" else arithmetic(c + a)
        elif step == 3:
            result = arithmetic(c - a)
        elif step == 4:
            result = arithmetic(c * a)
        elif step in (5, 6):
            if step == 6:
                c = e["start"]
            if a == 0 or (signed and c == low and a == -1):
                result = None
            else:
                quotient = abs(c) // abs(a) * (1 if (c < 0) == (a < 0) else -1)
                result = quotient if step == 5 else c - quotient * a
        elif step in (7, 8):
            count = e["shl"] if step == 7 else e["shr"]
            if not 0 <= count < bits:
                result = None
            elif step == 8:
                result = c >> count
            elif signed and e["std"] == "c++17" and (c < 0 or c << count >= 1 << bits):
                result = None
            else:
                result = arithmetic(c << count) if not signed else stored_in(c << count, bits)
        else:
            result = {9: c & e["and"], 10: c ^ e["xor"], 11: c | e["or"]}[step]
        if result is None:
            return values, step
        c = stored(result)
        values.append(c)
    return values, None


def stored_in(v, bits):
    """V kept to BITS bits, as a signed number (C++20's left shift)."""
    v %= 1 << bits
    return v - (1 << bits) if v >= 1 << (bits - 1) else v


def random_experiments(count, seed):
    """COUNT experiments, many of them at the edges where a step is undefined."""
    import random
    chance = random.Random(seed)
    types = ["int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t"]
    made = []
    for _ in range(count):
        t = chance.choice(types)
        width = int(re.search(r"[0-9]+", t).group())
        low, high = (0, (1 << width) - 1) if t.startswith("u") else (-(1 << (width - 1)), (1 << (width - 1)) - 1)

        def value():
            pick = chance.random()
            if pick < 0.3:
                return chance.randint(max(low, -50), min(high, 50))
            if pick < 0.5:
                return chance.choice([low, high, low + 1, high - 1, 0, min(high, 46341), max(low, -1)])
            return chance.randint(low, high)
        made.append({"a": value(), "start": value(), "shl": chance.choice([0, 1, 2, 3, 29, 31, 32, 63, 64, -1]),
                     "shr": chance.choice([0, 2, 5, 31, 32, -1]), "and": value(), "xor": value(), "or": value(),
                     "type": t, "std": chance.choice(["c++17", "c++20"]),
                     "edit": chance.choice(["", "", "plus-typo"])})
    return made


def done_after(run):
    """A script that is true once the page has finished a run after RUN."""
    return ('var o = document.getElementById("outcome"); '
            'return document.readyState === "complete" && !!o && '
            'Number(o.dataset.run || 0) > %d && o.dataset.state !== "running" && o.dataset.state !== "changed";' % run)


LESSON = {"a": "21", "start": "200", "shl": "2", "shr": "2", "and": "2", "xor": "2", "or": "2",
          "type": "int32_t", "std": "c++17", "edit": ""}
KEYS = ["a", "start", "shl", "shr", "and", "xor", "or", "type", "std", "edit"]


def full(fragment):
    """The experiment a fragment names, each key left out the lesson's."""
    values = dict(LESSON)
    values.update(p.split("=", 1) for p in fragment.split("&") if p)
    return values


def canonical(values):
    """The address the page gives an experiment: a, start and std, and the
    rest where they are not the lesson's."""
    values = dict(LESSON, **values)
    return "&".join("%s=%s" % (k, values[k]) for k in KEYS
                    if k in ("a", "start", "std") or values[k] != LESSON[k])


def line_of(source, statement):
    """The number of the one line of SOURCE that is STATEMENT."""
    found = [n for n, line in enumerate(source, 1) if line.strip() == statement]
    if len(found) != 1:
        raise Failure("main.cpp has %d lines '%s', not one" % (len(found), statement))
    return found[0]


def main():
    for name in ("SIGTERM", "SIGHUP", "SIGINT"):
        signal.signal(getattr(signal, name), lambda number, frame: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument("--browser", choices=["chromium", "firefox"], required=True)
    parser.add_argument("--browser-program", "--program", dest="program", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--served", action="store_true")
    parser.add_argument("--source")
    parser.add_argument("--golden")
    parser.add_argument("--notes", help="the lesson's notes, whose claims of what an edit does CI checks")
    parser.add_argument("--notices", help="the notices the page must carry, as the build wrote them")
    parser.add_argument("--out", required=True)
    parser.add_argument("--width", type=int, default=1366)
    parser.add_argument("--height", type=int, default=900)
    parser.add_argument("--wait", type=float, default=20)
    parser.add_argument("--bench", type=int, default=0)
    parser.add_argument("--axe", help="axe-core's script: audit the page after a report and after wrong "
                        "values (Chromium)")
    parser.add_argument("--keep", action="store_true",
                        help="keep DIR when every check held (it is kept when one failed)")
    options = parser.parse_args()

    out = os.path.abspath(options.out)
    os.makedirs(out, exist_ok=True)
    page = os.path.abspath(options.page)
    golden = source = []
    recorded = {}
    if not options.bench:
        with open(options.golden, encoding="utf-8") as f:
            golden = f.read().splitlines()
        with open(options.source, encoding="utf-8") as f:
            source = f.read().split("\n")
        # The notes' claims of an edit this page can run: for each
        # experiment's address, the words the page must show as tried on
        # every change.
        shapes = [  # (the line of main.cpp, what an edit of it makes, the keys it sets)
            ("const std::int32_t a = 21;", r"const std::(u?int(?:8|16|32|64)_t) a = (-?[0-9]+);", ("type", "a")),
            ("std::int32_t c;", r"std::(u?int(?:8|16|32|64)_t) c;", ("type",)),
            ("c = 200;", r"c = (-?[0-9]+);", ("start",)),
            ("c <<= 2;", r"c <<= (-?[0-9]+);", ("shl",)),
            ("c >>= 2;", r"c >>= (-?[0-9]+);", ("shr",)),
            ("c &= 2;", r"c &= (-?[0-9]+);", ("and",)),
            ("c ^= 2;", r"c \^= (-?[0-9]+);", ("xor",)),
            ("c |= 2;", r"c \|= (-?[0-9]+);", ("or",))]
        edits = {("c = a;", "c == a;"): "compare", ("c = a;", ""): "no-first", ("c += a;", "c =+ a;"): "plus-typo",
                 ("c ^= 2;", "c = 2 ^ 2;"): "xor-pow"}
        with open(options.notes, encoding="utf-8") as f:
            for row in f:
                claim = re.match(r"<!-- check([^:]*): edit (.*) (reports|runs|warns) (.+?) -->$", row.strip())
                if not claim:
                    continue
                values = {}
                for before, after in re.findall(r"`([^`]*)` -> `([^`]*)`", claim.group(2)):
                    if (before, after) in edits:
                        values["edit"] = edits[(before, after)]
                        continue
                    for line, shape, names in shapes:
                        value = re.fullmatch(shape, after)
                        if before == line and value:
                            values.update(zip(names, value.groups()))
                            break
                    else:
                        break
                else:
                    scope = claim.group(1).split()
                    for standard in [s for s in scope if s.startswith("c++")] or ["c++17", "c++20"]:
                        values["std"] = standard
                        words = claim.group(4) if claim.group(3) != "runs" else "runs to its end"
                        if claim.group(3) == "reports":
                            words = "\u201c%s\u201d: the same report as here" % words
                        recorded.setdefault(canonical(values), []).append(words)

    server = None
    if options.served:
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        handler = functools.partial(Quiet, directory=os.path.dirname(page))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = "http://127.0.0.1:%d/%s" % (server.server_address[1],
                                           urllib.parse.quote(os.path.basename(page)))
    else:
        base = "file://" + urllib.parse.quote(page)

    failures = []
    seen_all = []

    def check(what, holds, seen):
        if not holds:
            failures.append("%s: %s (the page showed: %s)" % (
                seen.get("case", "?"), what, json.dumps({k: seen.get(k) for k in (
                    "state", "code", "outcome", "stdout", "stderr", "reportLine", "reportStep",
                    "reportText", "problem", "hash")})))

    base_tmp = tempfile.gettempdir()
    if len(os.fsencode(base_tmp)) > 32 and os.access("/tmp", os.W_OK | os.X_OK):
        base_tmp = "/tmp"  # a socket's path must stay short (see page_in_browser.py)
    scratch = tempfile.mkdtemp(prefix="assignops-explore.", dir=base_tmp)
    driven = None
    try:
        with open(os.path.join(out, options.browser + ".log"), "wb") as log:
            drive = Chromium if options.browser == "chromium" else Firefox
            driven = drive(options.program, scratch, log, options.width, options.height)

            def read(case):
                seen = json.loads(driven.evaluate(READ_PAGE))
                seen["case"] = case
                return seen

            def finished(case, after):
                try:
                    wait_for(lambda: driven.evaluate(done_after(after)), options.wait,
                             "the run to end")
                except Failure:
                    pass
                return read(case)

            # (A whole page's screenshot takes as long as opening it: none
            # is taken that would be removed unseen.)
            shot_after = [0]

            def shoot(case):
                if options.keep or len(failures) > shot_after[0]:
                    with open(os.path.join(out, case + ".png"), "wb") as f:
                        f.write(driven.screenshot())
                shot_after[0] = len(failures)

            if options.bench:
                driven.open(base)
                wait_for(lambda: driven.evaluate(
                    'return document.readyState === "complete";'), options.wait, "the page")
                timings = []
                for n in range(options.bench):
                    run = int(read("bench")["run"])
                    driven.type_into("#a", "46341" if n % 2 else "21")
                    driven.enter()
                    seen = finished("bench", run)
                    if seen["ms"] is None:
                        raise Failure("run %d did not end: %s" % (n, seen["outcome"]))
                    timings.append(seen["ms"])
                with open(os.path.join(out, "timings"), "w") as f:
                    f.write("".join("%.1f\n" % ms for ms in timings))
                return 0

            lines = {s: line_of(source, s) for s in ("c *= a;", "c /= a;", "c %= a;", "c <<= 2;", "c = a;")}

            def program_lines(seen):
                return seen["stdout"].splitlines()

            def eleven_lines(seen):
                return len(program_lines(seen)) == 11

            def ran_to_end(seen):
                check("it ran to its end with exit status 0",
                      seen["state"] == "exited" and seen["code"] == "0", seen)
                check("no report", seen["report"] == "none" and "No report" in seen["reportAll"] and
                      not seen["reportMarked"], seen)
                check("eleven lines", eleven_lines(seen), seen)

            def stopped_at(seen, statement, step, message, sums=()):
                check("stopped by the check", seen["state"] == "stopped" and seen["code"] not in (None, "0"), seen)
                check("the report is tied to line %d, %s" % (lines[statement], statement),
                      seen["reportLine"] == lines[statement], seen)
                check("the report is at step %d" % step, seen["reportStep"] == step, seen)
                column = source[lines[statement] - 1].index(statement.split()[1]) + 1
                check("the report says: main.cpp:%d:%d: runtime error: %s" % (lines[statement], column, message),
                      ("main.cpp:%d:%d: runtime error: %s" % (lines[statement], column, message))
                      in seen["reportText"], seen)
                check("it names the report's parts: the file, line %d, column %d" % (lines[statement], column),
                      "main.cpp: the file" in seen["explained"] and
                      ("%d: the line" % lines[statement]) in seen["explained"] and
                      ("%d: the column" % column) in seen["explained"], seen)
                for words in sums:
                    check("it explains the arithmetic: " + words, words in seen["explained"], seen)
                check("it says what undefined behaviour means", "C++ promises nothing" in seen["reportAll"], seen)
                check("the lines of the steps before step %d, and no more" % step,
                      [l.rsplit(": ", 1)[0] for l in program_lines(seen)] ==
                      [l.rsplit(": ", 1)[0] for l in golden[:step - 1]], seen)
                check("the unchecked build's output is shown under \"C++ promises nothing about this\"",
                      seen["unchecked"] is not None and
                      "C++ promises nothing about this" in seen["uncheckedAll"], seen)

            def line_shows(seen, number, value, pane="stdout"):
                got = (seen[pane] or "").splitlines()
                check("line %d shows %s%s" % (number, value, "" if pane == "stdout" else " (" + pane + ")"),
                      len(got) >= number and got[number - 1].endswith(": " + value), seen)

            def unchecked_folded(seen):
                # What the optimiser made of line 5, from the real build:
                # the page says so exactly when line 5 is not line 4 / a.
                got = (seen["unchecked"] or "").splitlines()
                if len(got) < 5:
                    check("the unchecked build printed lines 4 and 5", False, seen)
                    return
                four, five = (int(got[n].rsplit(": ", 1)[1]) for n in (3, 4))
                wrapped = int(four / 46341)
                check("it says the optimiser changed line 5 exactly when it did (%d / 46341 is %d, line 5 shows %d)"
                      % (four, wrapped, five), ("the optimiser" in seen["uncheckedAll"]) == (five != wrapped), seen)

            def warned(seen, line, *words):
                for said in words:
                    check("it shows the warning at line %d: %s" % (line, said),
                          any(("main.cpp:%d:" % line) in w and said in w for w in seen["warnings"].split("\n")),
                          seen)

            def notes(seen, *words):
                for said in words:
                    check("beside the result: " + said, said in seen["typeNotes"], seen)

            def golden_lines(seen):
                check("the eleven lines", program_lines(seen) == golden, seen)

            def card_says(seen, *words):
                for said in words:
                    check("the card where the check stopped says: " + said, said in (seen["card"] or ""), seen)

            def stepped(seen, width=32):
                # Next, from step 1 to 11, shows c after each step as the
                # program printed it, with its bits.
                cards = json.loads(driven.evaluate(STEP_THROUGH))
                values = [int(line.rsplit(": ", 1)[1]) for line in program_lines(seen)]
                check("eleven cards, one a step", [c["title"].split(":")[0] for c in cards] ==
                      ["Step %d" % n for n in range(1, 12)], seen)
                counts = {7: int(seen["fields"][2]), 8: int(seen["fields"][3])}
                for number, (card, value) in enumerate(zip(cards, values), 1):
                    bits = format(value % (1 << width), "0%db" % width)
                    binary = " ".join(bits[i:i + 8] for i in range(0, width, 8))
                    check("%s: c after is %d, binary %s" % (card["title"], value, binary),
                          card["after"] == str(value) and card["bits"] == "binary " + binary, seen)
                    rows = card["rows"]
                    if number not in counts:
                        # (A shift's lost bits, drawn beyond c, may make
                        # its rows wider than the card: they scroll.)
                        check("%s: its rows fit in the card" % card["title"], card["fits"], seen)
                    region = card["region"]
                    if card["fits"]:
                        check("%s: its rows, which do not scroll, are no region to reach" % card["title"],
                              not region["focusable"] and region["role"] is None and not region["cue"], seen)
                    else:
                        check("%s: its rows scroll: a named region the keyboard reaches, with a cue" % card["title"],
                              region["focusable"] and region["role"] == "region" and bool(region["name"])
                              and region["cue"], seen)
                    check("%s: the rows' digits stand in the same columns" % card["title"],
                          len({round(row["left"]) for row in rows.values()}) == 1, seen)
                    if "before" not in rows:
                        continue
                    old = rows["before"]["label"].replace("binary ", "").replace(" ", "")
                    k = counts.get(number)
                    if k is not None and 0 <= k < width:
                        # A shift: the bits that fall off are struck out in
                        # c before and drawn beyond the end they fell from;
                        # those that come in are marked in c after.
                        left = number == 7
                        falls = "f" * k + "." * (width - k) if left else "." * (width - k) + "f" * k
                        fills = "." * (width - k) + "i" * k if left else "i" * k + "." * (width - k)
                        check("%s: the %d bits that fall off are marked, and drawn beyond c" % (card["title"], k),
                              rows["before"]["marks"] == falls and rows["after"]["marks"] == fills and
                              rows["after"]["fell"] == (old[:k] if left else old[width - k:]), seen)
                    else:
                        changed = "".join("c" if x != y else "." for x, y in zip(old, bits))
                        check("%s: the bits that changed are marked, and only those" % card["title"],
                              rows["after"]["marks"] == changed, seen)

            def scrolls_by_keyboard(seen, number):
                # Step NUMBER's rows are wider than its card: Tab from Next
                # reaches them, and the arrow key scrolls them.
                driven.evaluate('var back = document.getElementById("back");'
                                'while (!back.disabled && document.querySelector("#card-place .card-title")'
                                '.textContent.indexOf("Step %d:") !== 0) back.click();'
                                'document.getElementById("next").focus(); return true;' % number)
                driven.press_where_focused("Tab")
                reached = driven.evaluate('var e = document.activeElement; return e.classList.contains("card-values")'
                                          ' ? true : e.id + "." + e.className + " " + document.querySelector("#card-place .card-title").textContent;')
                for n in range(3):
                    driven.press_where_focused("ArrowRight")
                # (A key's scroll may be animated.)
                scroll = lambda: driven.evaluate('return document.querySelector("#card-place .card-values")'
                                                 '.scrollLeft;')
                try:
                    scrolled = wait_for(lambda: scroll() > 0 and scroll(), options.wait, "the rows to scroll")
                except Failure:
                    scrolled = scroll()
                check("step %d's rows, wider than the card: Tab from Next reaches them (%s), and the arrow key "
                      "scrolls them (by %s px)" % (number, reached, scrolled), reached is True and scrolled > 0, seen)

            # The table: each experiment opened from its own address.
            # (case, fragment, what the page must show)
            table = [
                ("lesson", "a=21&start=200&std=c++17", lambda s: (
                    ran_to_end(s), golden_lines(s), check("no type notes", s["typeNotes"] == "", s), stepped(s),
                    check("no unchecked output (it printed the same)", s["unchecked"] is None, s))),
                ("lesson-cxx20", "std=c++20", lambda s: (ran_to_end(s), golden_lines(s))),
                ("overflow", "a=46341", lambda s: (
                    stopped_at(s, "c *= a;", 4, "signed integer overflow: 46341 * 46341 cannot be represented "
                               "in type 'int'", ["46341 \u00d7 46341 = 2147488281, more than 2147483647"]),
                    line_shows(s, 4, "-2147479015", "unchecked"), unchecked_folded(s),
                    card_says(s, "Step 4: line %d" % lines["c *= a;"], "46341 \u00d7 46341 = 2147488281",
                              "main.cpp: the file", "7: the column", "'int': the type"))),
                ("no-overflow", "a=46340", lambda s: (ran_to_end(s), line_shows(s, 4, "2147395600"))),
                ("division-by-zero", "a=0", lambda s: stopped_at(
                    s, "c /= a;", 5, "division by zero", ["divided by 0 has no answer"])),
                ("smallest-by-minus-one", "a=-1&start=-2147483648", lambda s: (
                    stopped_at(s, "c %= a;", 6, "division of -2147483648 by -1 cannot be represented in type "
                               "'int'", ["-2147483648 / -1 = 2147483648, which no 'int' holds"]),
                    card_says(s, "Step 6:", "-2147483648 / -1 = 2147483648"))),
                ("negative-shift-cxx17", "start=-200&std=c++17", lambda s: stopped_at(
                    s, "c <<= 2;", 7, "left shift of negative value -11", ["Before C++20"])),
                ("negative-shift-cxx20", "start=-200&std=c++20", lambda s: (
                    ran_to_end(s), line_shows(s, 6, "-11"), line_shows(s, 7, "-44"))),
                ("shift-32", "shl=32", lambda s: stopped_at(
                    s, "c <<= 2;", 7, "shift exponent 32 is too large for 32-bit type 'int'",
                    ["from 0 to 31 for a 32-bit type"])),
                ("shift-29-cxx17", "shl=29", lambda s: stopped_at(
                    s, "c <<= 2;", 7, "left shift of 11 by 29 places cannot be represented in type 'int'",
                    ["11 \u00d7 2^29 = 5905580032"])),
                ("shift-29-cxx20", "shl=29&std=c++20", lambda s: (ran_to_end(s), line_shows(s, 7, "1610612736"))),
                ("shift-minus-one", "shl=-1", lambda s: stopped_at(
                    s, "c <<= 2;", 7, "shift exponent -1 is negative", ["must not be negative"])),
                ("bit-operands", "and=15&xor=8&or=1", lambda s: (
                    ran_to_end(s), line_shows(s, 9, "11"), line_shows(s, 10, "3"), line_shows(s, 11, "3"))),
                ("int16", "a=200&type=int16_t&std=c++20", lambda s: (
                    ran_to_end(s), line_shows(s, 4, "-25536"), notes(s, "promoted to int", "low 16 bits"),
                    stepped(s, 16))),
                ("uint16-promoted-overflow", "a=65535&type=uint16_t", lambda s: (
                    stopped_at(s, "c *= a;", 4, "signed integer overflow: 65535 * 65535 cannot be represented "
                               "in type 'int'", ["65535 \u00d7 65535 = 4294836225"]),
                    notes(s, "unsigned", "promoted to int"))),
                ("uint32-wraps", "a=4294967295&type=uint32_t", lambda s: (
                    ran_to_end(s), line_shows(s, 2, "4294967294"), line_shows(s, 4, "1"), stepped(s),
                    notes(s, "std::uint32_t is unsigned: its arithmetic wraps around"))),
                ("int8-character", "a=65&start=90&type=int8_t", lambda s: (
                    check("it ran to its end", s["state"] == "exited" and s["code"] == "0", s),
                    line_shows(s, 1, "A"), line_shows(s, 3, "A"), notes(s, "prints c as the character"))),
                # c of 0 prints NUL, which ends a piece of the output as a
                # line's end does: the cards still follow the run.
                ("uint8-nul", "type=uint8_t&edit=plus-typo", lambda s: (
                    check("it ran to its end", s["state"] == "exited" and s["code"] == "0", s),
                    check("eleven cards, with c after each step as C++ works it out",
                          [c["after"] for c in json.loads(driven.evaluate(STEP_THROUGH))] ==
                          ["21", "21", "0", "0", "0", "11", "44", "11", "2", "0", "2"], s))),
                ("int64", "a=46341&type=int64_t", lambda s: (
                    ran_to_end(s), line_shows(s, 4, "2147488281"), stepped(s, 64))),
                # Shifts whose bits that fall off hold ones, at both ends
                # and from both halves of a 64-bit row (C++20: the left
                # shift's lost bits are defined).
                ("int64-shifts", "a=1000000007&start=123456789012&shl=40&shr=50&and=-256&xor=-1&type=int64_t"
                 "&std=c++20", lambda s: (
                    ran_to_end(s), line_shows(s, 7, "4181793464641388544"), line_shows(s, 8, "3714"),
                    line_shows(s, 10, "-3585"), stepped(s, 64), scrolls_by_keyboard(s, 7))),
                ("int64-overflow", "a=3037000500&type=int64_t", lambda s: (
                    stopped_at(s, "c *= a;", 4, "signed integer overflow: 3037000500 * 3037000500 cannot be "
                               "represented in type 'long long'",
                               ["3037000500 \u00d7 3037000500 = 9223372037000250000, more than 9223372036854775807"]),
                    card_says(s, "Step 4: line %d" % lines["c *= a;"], "9223372037000250000",
                              "'long long': the type"))),
                ("uint64-wraps", "a=18446744073709551615&type=uint64_t", lambda s: (
                    ran_to_end(s), line_shows(s, 1, "18446744073709551615"), line_shows(s, 2, "18446744073709551614"),
                    line_shows(s, 4, "1"), stepped(s, 64),
                    notes(s, "std::uint64_t is unsigned: its arithmetic wraps around"))),
                ("edit-compare", "edit=compare", lambda s: (
                    warned(s, lines["c = a;"], "[-Wunused-comparison]", "[-Wuninitialized]"),
                    check("the edit is shown", "+    c == a;" in s["edit"], s),
                    check("step 1's card says c gets no value there", "c gets no value here" in (s["card"] or ""), s))),
                ("edit-no-first", "edit=no-first", lambda s: (
                    warned(s, lines["c = a;"], "[-Wuninitialized]"),
                    check("the edit deletes the line", "-    c = a;" in s["edit"] and "+    c = a" not in s["edit"], s))),
                ("edit-plus-typo", "edit=plus-typo", lambda s: (
                    ran_to_end(s), line_shows(s, 2, "21"),
                    warned(s, line_of(source, "c += a;"), "use of unary operator that may be intended as compound "
                           "assignment"))),
                ("edit-xor-pow", "edit=xor-pow&xor=5", lambda s: (
                    ran_to_end(s), line_shows(s, 10, "0"), line_shows(s, 11, "2"),
                    check("the edit is shown, and ^='s value unused", "+    c = 2 ^ 2;" in s["edit"] and
                          "c ^= 5" not in s["edit"], s),
                    warned(s, line_of(source, "c ^= 2;"), "[-Wxor-used-as-pow]"))),
            ]
            if options.served or options.width < 600:
                # From a server, or at a phone's width, a run to the end and
                # the longest reports: what the rest of the table shows, the
                # page computes the same way wherever it comes from and lays
                # out as these (the runs from a folder show it all).
                table = [row for row in table if row[0] in (
                    "lesson", "overflow", "negative-shift-cxx17", "int8-character", "edit-compare",
                    "int64-shifts", "int64-overflow")]
            # The notes record tries of the table's undefined edits.
            for key in ("a=46341&start=200&std=c++17", "a=0&start=200&std=c++17",
                        "a=21&start=-200&std=c++17", "a=21&start=-200&std=c++20",
                        "a=21&start=200&shl=32&std=c++17", "a=21&start=200&std=c++17&edit=compare", "a=21&start=200&std=c++17&edit=xor-pow"):
                if key not in recorded:
                    failures.append("the notes (%s) record no try of %s" % (options.notes, key))
            for case, fragment, expect in table:
                driven.open(base + "#" + fragment)
                seen = finished(case, 0)
                seen_all.append(seen)
                expect(seen)
                check("nothing wider than the window (at %d px)" % options.width, not seen["sideways"], seen)
                # The address then names the whole experiment, and the
                # fields hold it.
                wanted = full(fragment)
                check("the address names the whole experiment", seen["hash"] == "#" + canonical(wanted), seen)
                check("the fields hold it", seen["fields"] + [seen["std"]] ==
                      [wanted[k] for k in ("a", "start", "shl", "shr", "and", "xor", "or", "type", "edit", "std")],
                      seen)
                key = canonical(wanted)
                if key in recorded:
                    check("it says the experiment is tried on every change, and how: %s" % recorded[key],
                          "tried on every change" in seen["recorded"] and
                          len(seen["recordedItems"]) == len(recorded[key]) and
                          all(any(said in item for item in seen["recordedItems"]) for said in recorded[key]), seen)
                else:
                    check("it says nothing of tries on every change", seen["recorded"] == "", seen)
                shoot(case)
                if options.axe and case in ("overflow", "int64-shifts"):
                    for violation in audit(driven, options.axe):
                        failures.append("%s: axe-core: %s" % (case, violation))

            # Its links to pages beside it lead to pages there, and the
            # lesson's page links back to it.
            links = driven.evaluate(
                "return Array.prototype.map.call(document.querySelectorAll('a[href]'), "
                "function (a) { return a.getAttribute('href'); });")
            beside = [link for link in links if not link.startswith("#")]
            if not beside:
                failures.append("the page links to no page beside it")
            for link in beside:
                target = os.path.join(os.path.dirname(page), urllib.parse.unquote(link))
                if "/" in link or not os.path.isfile(target):
                    failures.append("the link to %s leads to no page beside it" % link)
                    continue
                with open(target, encoding="utf-8") as f:
                    if 'href="%s"' % os.path.basename(page) not in f.read():
                        failures.append("%s, which the page links to, does not link back to %s" % (
                            link, os.path.basename(page)))

            # Wrong addresses: a message and no run. (From a folder and at
            # a phone's width: the page reads its address the same way
            # from a server.)
            wrong_addresses = [
                ("unknown-standard", "a=21&start=200&std=c++11", "The standard must be"),
                ("address-not-a-number", "a=0x10", "decimal digits"),
                ("address-too-big", "start=2147483648", "must fit in std::int32_t, from -2147483648 to 2147483647"),
                ("outside-the-type", "a=128&type=int8_t", "must fit in std::int8_t, from -128 to 127"),
                ("negative-unsigned", "a=-1&type=uint32_t", "must fit in std::uint32_t, from 0 to 4294967295"),
                ("unknown-key", "a=21&b=3", "names \u201cb\u201d, which this page does not know"),
                ("repeated-key", "a=1&a=46341", "gives a twice"),
                ("leading-zero", "a=025", "C++ reads 025 as 21 in octal"),
                ("leading-zero-not-octal", "a=089", "no digit 8 or 9"),
                ("unknown-type", "type=int128_t", "The type must be one of"),
                ("unknown-edit", "edit=swap", "The edit must be one of"),
                ("value-too-long", "a=" + "9" * 300, "is too long: \u201c999999999999\u2026 (300 characters)"),
                ("address-too-long", "a=1&" * 2000, "The address is too long")]
            for case, fragment, reason in [] if options.served else wrong_addresses:
                driven.open(base + "#" + fragment)
                seen = finished(case, 0)
                seen_all.append(seen)
                check("not run", seen["state"] == "invalid", seen)
                check("the message says: " + reason, reason in seen["problem"], seen)
                check("nothing printed", seen["stdout"] == "" and seen["stderr"] == "", seen)
                check("no report", seen["report"] == "none", seen)
                check("the message is short (%d characters)" % len(seen["problem"]), len(seen["problem"]) < 400, seen)
                shoot(case)
                if options.axe and case == "unknown-standard":
                    for violation in audit(driven, options.axe):
                        failures.append("%s: axe-core: %s" % (case, violation))

            # One page, run after run by keyboard: each run a fresh
            # program, whose results replace the last run's, and wrong
            # values that leave nothing of it on the page.
            driven.open(base + "#a=46341")
            seen = finished("keyboard-first", 0)
            check("the first run stopped", seen["state"] == "stopped", seen)
            keyboard = [
                ("keyboard-back-to-21", "21", lambda s: (
                    ran_to_end(s), check("the eleven lines", program_lines(s) == golden, s))),
                ("keyboard-empty", "", lambda s: check("empty: a message, no run",
                                                       s["state"] == "invalid" and "empty" in s["problem"] and
                                                       s["stdout"] == "", s)),
                ("keyboard-zero", "0", lambda s: stopped_at(s, "c /= a;", 5, "division by zero")),
                ("keyboard-not-a-number", "twenty", lambda s: check(
                    "not a number: a message, no run", s["state"] == "invalid" and
                    "decimal digits" in s["problem"] and s["stdout"] == "" and s["report"] == "none", s)),
                ("keyboard-too-small", "-2147483649", lambda s: check(
                    "outside std::int32_t: a message, no run", s["state"] == "invalid" and
                    "must fit in std::int32_t" in s["problem"] and s["stdout"] == "", s)),
                ("keyboard-overflow-again", "46341", lambda s: stopped_at(
                    s, "c *= a;", 4, "signed integer overflow")),
                ("keyboard-same-again", "46341", lambda s: stopped_at(
                    s, "c *= a;", 4, "signed integer overflow")),
                ("keyboard-negative", "-21", lambda s: (ran_to_end(s), line_shows(s, 6, "11"))),
            ]
            for case, text, expect in keyboard:
                run = int(seen["run"])
                driven.type_into("#a", text)
                driven.enter()
                seen = finished(case, run)
                if options.width < 600 and seen["state"] in ("stopped", "exited"):
                    # (The page brings the outcome into sight once it has
                    # laid the results out.)
                    try:
                        wait_for(lambda: driven.evaluate(
                            'var r = document.getElementById("outcome").getBoundingClientRect(); '
                            'return r.top >= -1 && r.top < window.innerHeight;'), 2, "the outcome in sight")
                    except Failure:
                        pass
                    seen = read(case)
                seen_all.append(seen)
                check("a new run", int(seen["run"]) > run, seen)
                expect(seen)
                if options.width < 600 and seen["state"] in ("stopped", "exited"):
                    check("on a phone, after Run, the outcome and the report are in sight, the outcome first",
                          -1 <= seen["outcomeTop"] < seen["reportTop"] < seen["viewport"], seen)
            # Stepping by keyboard to the last card and back: the key that
            # disables its button leaves the focus on the other one.
            driven.evaluate('document.getElementById("next").focus(); return true;')
            at = lambda: driven.evaluate('return document.activeElement.id + " " + '
                                         'document.getElementById("position").textContent;')
            for n in range(10):
                driven.enter_where_focused()
            seen["case"] = "keyboard-steps"
            check("Enter on Next to the last card leaves the focus on Back: %s" % at(),
                  at() == "back Step 11 of 11", seen)
            driven.enter_where_focused()
            check("and Enter then goes back a step: %s" % at(), at() == "back Step 10 of 11", seen)
            shoot("keyboard-last")
            # Every run replaced the address in place: one step back leaves
            # the page (opened from about:blank), not for an earlier run.
            driven.back()

            def where():
                try:
                    return driven.evaluate("return location.href;")
                except Exception:  # between two pages
                    return None
            try:
                wait_for(lambda: where() == "about:blank", 10, "the page before")
            except Failure:
                check("one entry in the history for the visit, not one a run: Back went to %s" % where(),
                      False, seen)
            driven.open(base + "#a=46341")
            seen = finished("typed-first", 0)

            # A value typed and not run leaves no result of the values
            # before it beside it.
            driven.type_into("#a", "40199")
            seen = read("typed-not-run")
            seen_all.append(seen)
            check("typed, not run: no output, and it says to press Run", seen["stdout"] == "" and
                  seen["unchecked"] is None and seen["report"] == "none" and "press Run" in seen["outcome"], seen)

            # Runs as fast as the browser allows, each checked against the
            # value it ran: line 1 is a, and the address names it.
            # Random experiments against this script's own reading of C++'s
            # rules: the same lines, and the check's report at the same step.
            experiments = random_experiments(200 if not (options.served or options.width < 600) else 40, 37)
            results = json.loads(driven.evaluate_with(RUN_EACH, [
                {k: str(v) for k, v in e.items()} for e in experiments]))
            disagreed = 0
            for e, got in zip(experiments, results):
                values, step = oracle(e)
                shown = [line.rsplit(": ", 1)[-1] for line in got["lines"]]
                readable = not e["type"].endswith("int8_t")
                if got["step"] != step or got["state"] != ("stopped" if step else "exited") or (
                        readable and shown != [str(v) for v in values]):
                    disagreed += 1
                    if disagreed <= 5:
                        failures.append("random experiment %s: the page showed %s (report at step %s: %s), "
                                        "where C++ gives %s (undefined at step %s)" % (
                                            canonical({k: str(v) for k, v in e.items()}), shown, got["step"],
                                            got["said"], values, step))
            if disagreed:
                failures.append("%d of %d random experiments disagreed with C++'s rules" % (
                    disagreed, len(experiments)))

            rapid = json.loads(driven.evaluate(RAPID_RUNS))
            for problem in rapid["problems"]:
                failures.append("rapid runs: " + problem)
            try:
                wait_for(lambda: driven.evaluate(
                    'return location.hash.indexOf("#a=%s&") === 0 && '
                    'document.getElementById("address-note").textContent === "";' % rapid["last"]),
                    30, "the address")
            except Failure:
                failures.append("rapid runs: the address never came to name the last run, a = " + rapid["last"])
            if options.notices:
                with open(options.notices, encoding="utf-8") as f:
                    check("it carries the notices of what its programs contain", seen["notices"] == f.read(),
                          seen)
            if driven.errors:
                failures.append("the browser logged errors: " + "; ".join(driven.errors))
    except Exception as problem:  # the browser could not be driven
        print("explore_in_browser.py: %s: %s" % (options.browser, problem), file=sys.stderr)
        return 2
    finally:
        if driven is not None:
            driven.close()
        shutil.rmtree(scratch, ignore_errors=True)
        if server is not None:
            server.shutdown()
            server.server_close()
        with open(os.path.join(out, "seen.json"), "w") as f:
            json.dump(seen_all, f, indent=1)

    for failure in failures:
        print("FAILED " + failure, file=sys.stderr)
    if failures:
        print("evidence kept in " + out, file=sys.stderr)
    else:
        if not options.keep:
            shutil.rmtree(out, ignore_errors=True)
        print("ok: %s, %s: every experiment showed what it must" % (
            options.browser, "served" if options.served else "from file://"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
