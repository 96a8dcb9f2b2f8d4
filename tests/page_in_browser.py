"""Opens the web page in a real browser and writes down what a learner sees.

    page_in_browser.py --browser=chromium|firefox --program=PATH --url=URL
                       --out=DIR [--width=W --height=H] [--wait=SECONDS]
                       [--repeat=N] [--viewport-only]
                       [--walk=keyboard|pointer|touch|address|word|print]
                       [--axe=axe.min.js] [--dark] [--no-script] [--no-wasm]

It starts the browser headless, with a fresh profile and home of its own,
opens URL and waits until the page says how the program ended (or WAIT
seconds pass). Then it writes into DIR:
  title       the page's title
  stdout      the console pane's text of standard output, as it shows it
  stderr      the pane's text of standard error
  outcome     "exited CODE", "aborted" or "running" (it never ended)
  status      the status line, as the page words it
  source      the text of the lesson's source, as the page shows it
  notRun      the lines the page shows as not run here (without script)
  step-notes  how many of the steps' notes the notes' part shows
  walk-hint   "shown" when the page says how to step through the lesson,
              else "none"
  requests    (Chromium) every URL the page asked for, one a line, as its
              DevTools saw them (Firefox's resource timing leaves out what a
              page loads from file://, so it is not asked)
  screenshot.png  the page as it looked, whole (or only what the window
              shows, with --viewport-only)
  timings     (Chromium, with --repeat) for each of N more loads of the
              page, the milliseconds from the start of its navigation to the
              eleventh line in the console pane, one a line (for
              bench/web_page.sh; no test reads them)
  console-errors  every error the browser's console logged for the page
              (a script's, the policy's, a failed load), one a line
  walk.json   (with --walk) what the page showed after each action of a
              learner stepping through the lesson: by keyboard (Tab to
              Next, Enter, the arrow keys, Enter on an output line and on a
              statement, and guessing first, with misses, retries and
              guesses it refuses), by pointer (clicks, hovering, and a note's link to a word
              and back), by
              touch (taps), or from an address (opened at #guess&step=9,
              noting in Chromium each paint until the walk-through began,
              then guessing to the end, and following a link to #step=4),
              or from a link to one of the notes' words (then Next),
              or printed (to PDF, A4, at step 4: the PDF in the record,
              and in Chromium what shows as printed that should not);
              tests/check_walk.py judges it
  axe-violations  (with --axe, Chromium) each violation that axe-core's
              audit of the page found, one a line
--dark shows the page as a system with a dark theme asks for it;
--no-script opens it with JavaScript off, --no-wasm without WebAssembly.
The browser and everything it started have ended, and the profile is gone,
when this returns. Exit status: 0 when everything was written down, 2 when
the browser could not be driven.

Chromium is driven through its DevTools protocol (with Debian's
python3-websocket), Firefox through its own Marionette protocol, which is
JSON over TCP, each message preceded by its length and a colon.
"""

import argparse
import base64
import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

# What the page is asked, once it has finished: everything at once.
READ_PAGE = """
var status = document.getElementById("status");
var pane = document.getElementById("console");
var source = document.getElementById("source");
// The source's own text: without a step's card, which a page opened at a
// step shows inside it.
var sourceText = "";
if (source) {
  var copy = source.cloneNode(true);
  copy.querySelectorAll(".step-card").forEach(function (e) { e.remove(); });
  sourceText = copy.textContent;
}
// Each line the program wrote is one element of the console pane, of its
// stream's class, without its line break.
var stderr = "";
if (pane) pane.querySelectorAll(".out.stderr").forEach(function (e) { stderr += e.textContent + "\\n"; });
var stdout = "";
if (pane) pane.querySelectorAll(".out.stdout").forEach(function (e) { stdout += e.textContent + "\\n"; });
// What a browser without script shows instead: the lines the program prints,
// marked as not run here.
var notRun = "";
document.querySelectorAll(".printed").forEach(function (e) {
  if (e.getBoundingClientRect().height > 0) notRun += e.textContent;
});
// The notes of the steps, in the notes' own part, that are in sight, and
// whether the page tells how to step through the lesson.
var stepNotes = 0;
document.querySelectorAll("#notes-part .step-notes .note").forEach(function (e) {
  if (e.getBoundingClientRect().height > 0) stepNotes++;
});
var hint = document.querySelector(".walk-hint");
return JSON.stringify({
  stepNotes: stepNotes,
  walkHint: !!hint && hint.getBoundingClientRect().height > 0,
  notRun: notRun,
  title: document.title,
  state: status ? status.dataset.state : "missing",
  code: status && status.dataset.code !== undefined ? status.dataset.code : null,
  status: status ? status.textContent : "",
  stdout: stdout,
  stderr: stderr,
  source: sourceText
});
"""
# Notes when the console pane first holds eleven lines, in milliseconds
# from the start of the page's navigation.
TIME_ELEVEN_LINES = """
new MutationObserver(function (changes, observer) {
  var pane = document.getElementById("console");
  if (pane && pane.querySelectorAll(".out.stdout").length >= 11) {
    window.assignopsElevenLines = performance.now();
    observer.disconnect();
  }
}).observe(document, { childList: true, subtree: true });
"""
FINISHED = 'var s = document.getElementById("status"); ' \
    'return !!(s && s.dataset.state && s.dataset.state !== "running");'


# What a learner sees of the walk-through at one moment.
SNAPSHOT = """
function shown(e) {
  if (!e || e.closest("[hidden]")) return false;
  var r = e.getBoundingClientRect();
  return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== "hidden";
}
function text(id) { var e = document.getElementById(id); return e && shown(e) ? e.textContent : ""; }
var lines = Array.prototype.slice.call(document.querySelectorAll("#console .out.stdout"));
var marked = Array.prototype.slice.call(document.querySelectorAll('[aria-current="step"]'));
var card = document.getElementById("card");
var current = lines.filter(function (e) { return e.classList.contains("current"); })[0];
var seen = {
  marked: marked.map(function (e) {
    return { inSource: !!e.closest("#source"), shown: shown(e),
             lines: Array.prototype.map.call(e.querySelectorAll(".line"), function (l) { return l.id; }) };
  }),
  linked: Array.prototype.map.call(document.querySelectorAll(".linked"), function (e) {
    return (e.closest("#source") ? "source " : "output ") + e.dataset.step;
  }),
  shown: lines.map(shown),
  current: lines.indexOf(current),
  width: window.innerWidth,
  // What the page says of the run, what it said to a screen reader, and
  // where its address is.
  status: shown(document.getElementById("status")) ? document.getElementById("status").textContent : "",
  announce: document.getElementById("announce") ? document.getElementById("announce").textContent : "",
  announceLive: document.getElementById("announce") ? document.getElementById("announce").getAttribute("aria-live") : null,
  address: location.hash,
  // The place on the page the address names, if any, against the window.
  target: (function () {
    var target = document.querySelector(":target");
    if (!target) return null;
    var box = target.getBoundingClientRect();
    return { id: target.id, top: box.top, bottom: box.bottom, height: window.innerHeight };
  })(),
  focus: document.activeElement ? (document.activeElement.id || document.activeElement.className) : "",
  card: null
};
// The output pane drawn with nothing in sight in it; and how far what it
// holds sticks out of it (so that it scrolls) while it is not as tall as
// it may be.
var pane = document.getElementById("console");
seen.emptyPane = shown(pane) && !Array.prototype.some.call(pane.children, shown);
var outputPart = document.getElementById("output-part");
var tallest = parseFloat(getComputedStyle(outputPart).maxHeight);
seen.paneSpill = outputPart.clientHeight < tallest - 1 ? outputPart.scrollHeight - outputPart.clientHeight : 0;
// Where the step's output line is (or, while it is kept back, its card),
// against the bottom of the Next and Back bar and of the window.
var walkBar = document.getElementById("walk");
var inSight = current && shown(current) ? current : shown(card) ? card : null;
if (inSight && shown(walkBar)) {
  var box = inSight.getBoundingClientRect();
  seen.sight = { what: inSight === card ? "card" : "line", top: box.top,
                 bottom: Math.min(box.bottom, box.top + 24),
                 bar: walkBar.getBoundingClientRect().bottom, height: window.innerHeight };
}
// Every whole number the page shows, anywhere on it, with some of the
// text around it.
seen.numbers = {};
var texts = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
while (texts.nextNode()) {
  var node = texts.currentNode, parent = node.parentElement;
  if (!parent || !shown(parent) || /^(SCRIPT|STYLE|NOSCRIPT)$/.test(parent.tagName)) continue;
  // (The score counts guesses: its numbers are no values of c; and a
  // row's bits are each a digit, which the card's own check looks at.)
  if (parent.closest("#score, .bits")) continue;
  if (parent.checkVisibility && !parent.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
  var found, numbers = /(?<!\\w)-?\\d+(?!\\w)/g;
  while ((found = numbers.exec(node.textContent))) {
    if (!(found[0] in seen.numbers)) {
      seen.numbers[found[0]] = node.textContent.slice(Math.max(0, found.index - 30), found.index + 30);
    }
  }
}
if (shown(card)) {
  var top = card.getBoundingClientRect().top;
  var lastMarked = marked[marked.length - 1];
  var part = function (selector) { var e = card.querySelector(selector); return e && shown(e) ? e.textContent : ""; };
  seen.card = {
    statement: part(".card-statement"), note: part(".card-note"),
    before: part(".row-bits.before .word"), operand: part(".row-bits.operand .word"),
    after: part(".row-bits.after .word"), afterValue: part(".value.after"),
    // Each row of bits: how it reads, how each digit is marked (c changed,
    // f falls off, i came in, . none) and the bits beyond its ends.
    rows: {},
    guess: text("guess-result"),
    asks: shown(document.getElementById("guess-value")),
    belowLine: current ? top - current.getBoundingClientRect().bottom : null,
    belowStatement: lastMarked ? top - lastMarked.getBoundingClientRect().bottom : null,
    // Each piece of code in the note that is broken across lines.
    names: Array.prototype.map.call(card.querySelectorAll(".card-values .name"), function (e) {
      return e.textContent;
    }),
    // Rows that scroll sideways, and what makes them a region to reach.
    region: (function (values) {
      var cue = card.querySelector(".card-scroll-cue");
      return { scrolls: values.scrollWidth > values.clientWidth, focusable: values.tabIndex === 0,
               role: values.getAttribute("role"), name: values.getAttribute("aria-label"),
               cue: !!cue && shown(cue) };
    })(card.querySelector(".card-values")),
    brokenCode: Array.prototype.filter.call(card.querySelectorAll(".card-note code"), function (e) {
      var rows = {};
      Array.prototype.forEach.call(e.getClientRects(), function (r) { rows[Math.round(r.top)] = 1; });
      return Object.keys(rows).length > 1;
    }).map(function (e) { return e.textContent; })
  };
  ["before", "operand", "after"].forEach(function (kind) {
    var row = card.querySelector(".row-bits." + kind + " .bits");
    if (!row || !shown(row)) return;
    var word = row.querySelector(".word");
    var fell = row.querySelector(".fell");
    seen.card.rows[kind] = {
      role: row.getAttribute("role"), label: row.getAttribute("aria-label"), word: word.textContent,
      marks: Array.prototype.map.call(word.querySelectorAll(".b"), function (b) {
        return b.classList.contains("changed") ? "c" : b.classList.contains("falls") ? "f"
          : b.classList.contains("fills") ? "i" : ".";
      }).join(""),
      fell: fell ? fell.textContent.trim() : "",
      fellSide: fell ? (fell.getBoundingClientRect().left < word.getBoundingClientRect().left ? "left" : "right") : "",
      left: word.getBoundingClientRect().left
    };
  });
}
return JSON.stringify(seen);
"""
# The address the "address" walk opens the page at, and what it notes of
# each paint until the walk-through has begun and a little after (in
# Chromium, which runs it before the page's own scripts): how many output
# lines of step 9 on were in sight, and how many comments above them; and
# the same each time the parser stops, once the source is there.
ADDRESS = "#guess&step=9"
# And one to a word the notes explain, far down the page.
WORD_ADDRESS = "#term-the-sanitizer"
NOTE_PAINTS = """
window.assignopsFrames = [];
function assignopsSample() {
  var lines = 0, comments = 0;
  document.querySelectorAll("#console .out.stdout").forEach(function (e, index) {
    if (index >= 8 && e.getBoundingClientRect().height > 0) lines++;
  });
  document.querySelectorAll("#source .line[data-says]").forEach(function (line) {
    if (Number(line.dataset.says) < 9) return;
    Array.prototype.forEach.call(line.children, function (e) {
      if (!e.classList.contains("w") && !e.classList.contains("fold") &&
          e.getBoundingClientRect().height > 0) comments++;
    });
  });
  window.assignopsFrames.push({ lines: lines, comments: comments,
    walking: document.documentElement.classList.contains("walking") });
}
(function paint() {
  if (document.documentElement) assignopsSample();
  if (window.assignopsFrames.length < 60) requestAnimationFrame(paint);
})();
// And what a paint would show while the page is still being read: the
// parser stops for each script, and these changes are told before it runs.
new MutationObserver(function () {
  if (document.getElementById("source") && window.assignopsFrames.length < 60) assignopsSample();
}).observe(document, { childList: true, subtree: true });
"""
# What is wrong with the page as printed: anything to press that shows,
# and text in ink lighter than dark on white (a contrast under 7:1).
PRINTED_LOOK = """
function luminance(colour) {
  var parts = colour.match(/[\\d.]+/g).slice(0, 3).map(function (v) {
    v = Number(v) / 255;
    return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
  });
  return 0.2126 * parts[0] + 0.7152 * parts[1] + 0.0722 * parts[2];
}
var found = [];
document.querySelectorAll("body *").forEach(function (e) {
  var box = e.getBoundingClientRect();
  if (!box.width || !box.height || getComputedStyle(e).visibility === "hidden") return;
  if (/^(BUTTON|INPUT|SELECT|TEXTAREA)$/.test(e.tagName)) {
    found.push("a " + e.tagName.toLowerCase() + " shows: " + (e.textContent || e.id));
    return;
  }
  var own = Array.prototype.some.call(e.childNodes, function (n) {
    return n.nodeType === 3 && n.textContent.trim();
  });
  if (!own) return;
  var ratio = 1.05 / (luminance(getComputedStyle(e).color) + 0.05);
  if (ratio < 7) found.push("ink " + getComputedStyle(e).color + " (" + ratio.toFixed(1) +
    ":1 on white): " + e.textContent.trim().slice(0, 40));
});
return found.slice(0, 20);
"""
# Marks the page when the next click comes (its handlers run in the same
# turn, before the mark can be read).
AWAIT_CLICK = """
window.assignopsClicked = false;
window.addEventListener("click", function () { window.assignopsClicked = true; },
                        { once: true, capture: true });
return true;
"""
# And once the next change of its address has been, and what the page's
# own listeners started then has had its turn.
AWAIT_HASHCHANGE = """
window.assignopsHashChanged = false;
window.addEventListener("hashchange", function () {
  setTimeout(function () { window.assignopsHashChanged = true; }, 0);
}, { once: true });
return true;
"""
# Where an element is, in the window's coordinates, once it is in sight.
CENTRE = """
var e = document.querySelector(arguments[0]);
if (!e) return null;
e.scrollIntoView({ block: "center" });
// (A link that wraps is pointed at on its first line.)
var r = e.getClientRects()[0] || e.getBoundingClientRect();
return [r.left + Math.min(r.width / 2, 40), r.top + r.height / 2];
"""


class Failure(Exception):
    pass


def walk(learner, how):
    """Steps through the lesson as a learner would, HOW: by keyboard,
    pointer or touch. Each record is what the page showed after one action,
    with the step the learner should then be at."""
    records = []

    def address_changed(action):
        """Does ACTION, then waits until the page has had the change of
        its address (the hashchange event, and what it set going) or two
        seconds have passed."""
        learner.evaluate(AWAIT_HASHCHANGE)
        action()
        try:
            wait_for(lambda: learner.evaluate("return window.assignopsHashChanged;"), 2,
                     "the address to change")
        except Failure:
            pass  # (what the page then shows says what went wrong)

    def note(action, step, **extra):
        seen = json.loads(learner.evaluate("return (function () {" + SNAPSHOT + "})();"))
        records.append(dict(action=action, step=step, seen=seen, **extra))

    def tab_until(condition, tries, shift=False):
        """Tab (or Shift+Tab) until the focus is where CONDITION, a script,
        says, at most TRIES times; says whether it got there."""
        for _ in range(tries):
            if learner.evaluate("return " + condition + ";"):
                return True
            learner.press("Tab", shift=shift)
        return False

    if how == "address":
        # Opened as a teacher's link has it (the address has #guess&step=9),
        # and each paint until then noted (Chromium).
        frames = learner.evaluate("return window.assignopsFrames || null;")
        note("opened at " + ADDRESS, 9, guessing=True, address=ADDRESS, frames=frames)
        where = learner.evaluate(CENTRE, "#guess-value")
        learner.click(*where)
        # A guess, what it is answered, and the step the learner is then at:
        # each miss first gets a hint tied to it, and the second shows the
        # answer.
        for typed, step, guessing, outcome, hint in (
                ("9", 9, True, "retry", "^="),
                ("2", 9, False, "right", ""),
                (None, 10, True, None, ""),
                ("4", 10, True, "retry", "power"),
                ("1", 10, False, "wrong", ""),
                (None, 11, True, None, ""),
                ("20.95", 11, True, "retry", "whole number"),
                ("2", 11, False, "right", "you got 2 of 3 right, 0 at the first try")):
            if typed is None:
                learner.press("Enter")
                note("Enter on Next, guessing", step, guessing=guessing)
                continue
            learner.type(typed)
            learner.press("Enter")
            note("the guess " + typed, step, guessing=guessing, guessed=outcome, hint_has=hint,
                 address="#guess&step=%d" % step)
        # A link within the page, to a step, not guessing.
        address_changed(lambda: learner.evaluate('location.hash = "#step=4"; return true;'))
        note("following a link to #step=4", 4, address="#step=4")
        return records
    if how == "word":
        # Opened from a link to one of the notes' words: the word is in
        # sight, and the walk-through is at its start, as with no address.
        note("opened at " + WORD_ADDRESS, 0, address=WORD_ADDRESS, term=WORD_ADDRESS[1:], scrolled=True)
        act = learner.tap if learner.evaluate("return window.innerWidth;") < 600 else learner.click
        act(*learner.evaluate(CENTRE, "#next"))
        note("Next", 1, address="#step=1")
        return records
    if how == "print":
        # A teacher at step 4 prints the page (to PDF, A4), which Chromium
        # also shows as printed, to be looked at.
        for step in range(1, 5):
            where = learner.evaluate(CENTRE, "#next")
            learner.click(*where)
        note("printed at step 4", 4, pdf=base64.b64encode(learner.print()).decode(),
             look=learner.printed_look())
        return records
    note("load", 0)
    if how == "keyboard":
        if not tab_until('document.activeElement.id === "next"', 80):
            raise Failure("Tab never reached the Next button")
        # Enter on Next to the last step and on Back to the first: the
        # keyboard keeps its place in the walk at either end.
        for step in range(1, 12):
            learner.press("Enter")
            note("Enter on Next", step, focus_in=("next", "back"))
        learner.press("Enter")
        note("Enter on Next at the last step", 11, focus_in=("next", "back"))
        tab_until('document.activeElement.id === "back"', 2, shift=True)
        for step in range(10, -1, -1):
            learner.press("Enter")
            note("Enter on Back", step, focus_in=("next", "back"))
        learner.press("Enter")
        note("Enter on Back at the first step", 0, focus_in=("next", "back"))
        for step in range(1, 12):
            learner.press("ArrowRight")
            note("ArrowRight", step)
        for step in range(10, -1, -1):
            learner.press("ArrowLeft")
            note("ArrowLeft", step)
        for key, step in (("ArrowRight", 1), ("ArrowRight", 2), ("ArrowLeft", 1), ("ArrowLeft", 0)):
            learner.press(key)
            note(key, step)
        # From Next, on to the last output line (every line is in sight).
        tab_until('document.activeElement.dataset.step === "11"', 20)
        learner.press("Enter")
        note("Enter on the last output line", 11)
        tab_until('document.activeElement.classList.contains("stmt")', 20)
        learner.press("Enter")
        note("Enter on the first statement", 1)
        # Guessing first: back to the box, which is just after Next.
        tab_until('document.activeElement.id === "guess-first"', 30, shift=True)
        learner.press(" ")
        note("Space on Guess first", 1, guessing=True)
        learner.press("Tab", shift=True)
        learner.press("Enter")
        note("Enter on Next, guessing", 2, guessing=True)
        # A first miss (the value before, as if += compared) gets a hint
        # and another try; a second shows the answer.
        learner.type("21")
        learner.press("Enter")
        note("a first wrong guess", 2, guessing=True, guessed="retry", hint_has="c before this step")
        learner.type("40")
        learner.press("Enter")
        note("a second wrong guess", 2, guessed="wrong")
        learner.press("Enter")
        # (42 + 21: the hint names the sum, and no operator on bits that
        # happens to give 63 too.)
        learner.type("63")
        learner.press("Enter")
        note("a guess that adds", 3, guessing=True, guessed="retry", hint_has="what c += a would give.")
        learner.type("21")
        learner.press("Enter")
        note("a right guess", 3, guessed="right")
        learner.press("Enter")
        note("Enter on Next, guessing", 4, guessing=True)
        learner.press("Enter")
        note("an empty guess", 4, guessing=True, hint=True)
        learner.type("0441")
        learner.press("Enter")
        note("a guess with a leading 0", 4, guessing=True, hint=True, hint_has="octal")
        learner.type("+441")
        learner.press("Enter")
        note("a right guess with a sign", 4, guessed="right")
    else:
        act = learner.tap if how == "touch" else learner.click

        def choose(selector, action, step):
            where = learner.evaluate(CENTRE, selector)
            if where is None:
                raise Failure("the page has no " + selector)
            act(*where)
            note(action, step)
        for step in range(1, 12):
            choose("#next", "Next", step)
        # (A line after the step chosen is not in sight yet.)
        for step in (9, 6, 3):
            choose('#console .out[data-step="%d"]' % step, "output line %d" % step, step)
            choose('#source .stmt[data-step="%d"]' % step, "statement of step %d" % step, step)
        if how == "pointer":
            where = learner.evaluate(CENTRE, '#console .out[data-step="2"]')
            learner.move(*where)
            note("pointing at output line 2", 3, linked=["source 2"])
            where = learner.evaluate(CENTRE, '#source .stmt[data-step="1"]')
            learner.move(*where)
            note("pointing at the statement of step 1", 3, linked=["output 1"])
            # The lesson as one file, downloaded and copied (Chromium).
            note("taking the lesson as one file", 3, lesson=learner.take_lesson(), scrolled=True)
            # A link in a step's note, to one of the words the notes explain,
            # goes to the word and leaves the step as it was; going back
            # comes back to the step.
            choose('#console .out[data-step="2"]', "output line 2", 2)
            link = learner.evaluate('return document.querySelector("#card .card-note a[href]")'
                                    '.getAttribute("href");')
            address_changed(lambda: act(*learner.evaluate(CENTRE, "#card .card-note a[href]")))
            note("following the note's link " + link, 2, address=link, term=link[1:], scrolled=True)
            address_changed(lambda: learner.evaluate("history.back(); return true;"))
            note("going back from " + link, 2, address="#step=2")
    return records


def audit(learner, axe):
    """axe-core's audit of the page as it is: each violation, one a line."""
    with open(axe, encoding="utf-8") as file:
        learner.evaluate_async(file.read() + "\n;0")
    found = learner.evaluate_async(
        "axe.run(document).then(function (r) { return JSON.stringify(r.violations.map("
        "function (v) { return v.id + ': ' + v.help + ' (' + v.nodes.map(function (n) {"
        " return n.target.join(' '); }).join(', ') + ')'; })); })")
    return json.loads(found)


def what_it_showed(evaluate, learner, wait, how, no_script, whole):
    """What the page, opened, showed once it had loaded (with NO_SCRIPT) or
    said how the program ended (or WAIT seconds passed); with HOW, what it
    showed after each action of the LEARNER stepping through it, who then
    goes back to its top for a WHOLE screenshot. EVALUATE runs a script in it."""
    if no_script:
        wait_for(lambda: evaluate('return document.readyState === "complete";'), wait,
                 "the page to load")
    else:
        try:
            wait_for(lambda: evaluate(FINISHED), wait, "the page to say how the program ended")
        except Failure:
            pass
    seen = json.loads(evaluate(READ_PAGE))
    if how:
        seen["walk"] = walk(learner, how)
        # The whole page from its top; or what the learner last saw.
        if whole:
            evaluate("window.scrollTo(0, 0); return true;")
    return seen


def wait_for(predicate, seconds, what, browser=None):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if browser is not None and browser.process.poll() is not None:
            raise Failure("the browser ended (status %d) before %s" % (browser.process.returncode, what))
        result = predicate()
        if result:
            return result
        time.sleep(0.05)
    raise Failure("gave up waiting for " + what)


def become_subreaper():
    """Makes this process the parent of whatever the browser leaves behind
    (a helper whose parent has ended), so that it is reaped here as soon as
    it ends. Otherwise an ended helper stays a zombie of its session until
    some subreaper above (a release's run, busy waiting for ctest) or init
    reaps it, and the session cannot be seen to be gone."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass  # (not Linux: the wait below is then only longer)


PR_SET_CHILD_SUBREAPER = 36


class Browser:
    """A browser process in a session of its own, ended by its id."""

    def __init__(self, command, home, log):
        become_subreaper()
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_RUNTIME_DIR": home,
            "TMPDIR": home,
            "LANG": "C.UTF-8",
            "TZ": os.environ.get("TZ", "UTC"),
        }
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                        stderr=subprocess.STDOUT, env=environment,
                                        start_new_session=True)

    def _reap_helpers(self):
        """Reaps the helpers of the browser's session that have ended and
        come to this process; not the browser itself, whose status its
        Popen takes. (A browser waits for its helpers to be gone.)"""
        while True:
            try:
                ended = os.waitid(os.P_PGID, self.process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
            except ChildProcessError:
                return
            if ended is None or ended.si_pid == self.process.pid:
                return
            os.waitpid(ended.si_pid, 0)

    def _wait(self, seconds):
        deadline = time.monotonic() + seconds
        while self.process.poll() is None:
            self._reap_helpers()
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(self.process.args, seconds)
            time.sleep(0.01)

    def end(self, gracefully=None):
        if gracefully is not None and self.process.poll() is None:
            try:
                gracefully()
                self._wait(10)
            except Exception:
                pass
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self._wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # Whatever the browser started itself is in its session: its
        # helpers leave with it, and any that did not are ended here, and
        # waited for, since a helper still writing into the profile would
        # keep the profile's removal from removing it all.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            return
        for _ in range(500):
            self._reap_helpers()
            try:
                os.killpg(self.process.pid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.01)


# Chromium's key events: key, code, virtual key code and the text it types.
CHROMIUM_KEYS = {
    "Tab": ("Tab", 9, ""), "Enter": ("Enter", 13, "\r"), " ": ("Space", 32, " "),
    "ArrowLeft": ("ArrowLeft", 37, ""), "ArrowRight": ("ArrowRight", 39, ""),
}


def chromium_command(program, profile, width, height):
    """Headless Chromium with its own PROFILE, a DevTools port of its
    choosing (which it writes into DevToolsActivePort), a window WIDTH by
    HEIGHT, and nothing asked of the network."""
    command = [program, "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--disable-quic", "--no-default-browser-check",
               "--remote-debugging-port=0", "--user-data-dir=" + profile,
               "--window-size=%d,%d" % (width, height), "about:blank"]
    if os.geteuid() == 0:
        # Chromium will not start its sandbox as root.
        command.insert(1, "--no-sandbox")
    return command


def devtools_page(browser, profile):
    """A DevTools connection to the first tab of the Chromium BROWSER, started
    in PROFILE, once it listens on the port it writes there."""
    import websocket  # Debian's python3-websocket

    active = os.path.join(profile, "DevToolsActivePort")
    port = wait_for(lambda: os.path.exists(active) and
                    open(active).read().split("\n")[0].strip(), 30, "Chromium's DevTools port",
                    browser)
    targets = wait_for(lambda: [t for t in json.load(urllib.request.urlopen(
        "http://127.0.0.1:%s/json/list" % port, timeout=5)) if t.get("type") == "page"],
        30, "Chromium's first tab")
    return websocket.create_connection(targets[0]["webSocketDebuggerUrl"], timeout=30,
                                       suppress_origin=True)


def chromium(program, url, width, height, wait, scratch, log, repeat=0, whole=True,
             how=None, axe=None, dark=False, no_script=False, no_wasm=False):
    # Without Debian's python3-websocket, before the browser starts.
    import websocket  # noqa: F401

    profile = os.path.join(scratch, "profile")
    command = chromium_command(program, profile, width, height)
    browser = Browser(command, scratch, log)
    page = None
    try:
        page = devtools_page(browser, profile)
        counter = [0]
        requests = []
        errors = []

        def call(method, **params):
            counter[0] += 1
            page.send(json.dumps({"id": counter[0], "method": method, "params": params}))
            while True:
                message = json.loads(page.recv())
                event = message.get("method")
                if event == "Network.requestWillBeSent":
                    requests.append(message["params"]["request"]["url"])
                elif event == "Log.entryAdded" and message["params"]["entry"]["level"] == "error":
                    errors.append(message["params"]["entry"]["text"])
                elif event == "Runtime.exceptionThrown":
                    details = message["params"]["exceptionDetails"]
                    errors.append(details.get("exception", {}).get("description") or details["text"])
                elif event == "Runtime.consoleAPICalled" and message["params"]["type"] in ("error", "assert"):
                    errors.append(" ".join(str(a.get("value", a.get("description", "")))
                                           for a in message["params"]["args"]))
                if message.get("id") == counter[0]:
                    if "error" in message:
                        raise Failure("%s: %s" % (method, message["error"]))
                    return message["result"]

        def evaluate(script, *arguments):
            result = call("Runtime.evaluate", expression="(function () {" + script + "})(" +
                          ", ".join(json.dumps(a) for a in arguments) + ")",
                          returnByValue=True)
            if "exceptionDetails" in result:
                raise Failure("the script failed: %s" % result["exceptionDetails"].get("text"))
            return result["result"].get("value")

        class Learner:
            def evaluate(self, script, *arguments):
                return evaluate(script, *arguments)

            def evaluate_async(self, expression):
                result = call("Runtime.evaluate", expression=expression, awaitPromise=True,
                              returnByValue=True)
                return result["result"].get("value")

            def press(self, key, shift=False):
                code, number, typed = CHROMIUM_KEYS[key]
                common = dict(key=key, code=code, windowsVirtualKeyCode=number,
                              nativeVirtualKeyCode=number, modifiers=8 if shift else 0)
                held = dict(key="Shift", code="ShiftLeft", windowsVirtualKeyCode=16,
                            nativeVirtualKeyCode=16, modifiers=8)
                if shift:
                    call("Input.dispatchKeyEvent", type="rawKeyDown", **held)
                call("Input.dispatchKeyEvent", type="keyDown" if typed else "rawKeyDown",
                     text=typed, **common)
                call("Input.dispatchKeyEvent", type="keyUp", **common)
                if shift:
                    call("Input.dispatchKeyEvent", type="keyUp", **dict(held, modifiers=0))

            def type(self, text):
                for character in text:
                    call("Input.dispatchKeyEvent", type="keyDown", key=character, text=character)
                    call("Input.dispatchKeyEvent", type="keyUp", key=character)

            def move(self, x, y):
                call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)

            def click(self, x, y):
                self.move(x, y)
                for kind in ("mousePressed", "mouseReleased"):
                    call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                         clickCount=1)

            def print(self):
                return base64.b64decode(call("Page.printToPDF", preferCSSPageSize=True,
                                             printBackground=False)["data"])

            def take_lesson(self):
                """What a click on the page's download link saved, what its
                Copy button put on the clipboard, and what the page said."""
                folder = os.path.join(scratch, "downloads")
                os.makedirs(folder)
                call("Page.setDownloadBehavior", behavior="allow", downloadPath=folder)
                call("Browser.grantPermissions",
                     permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
                self.click(*evaluate(CENTRE, "#lesson-download"))
                saved = wait_for(lambda: [name for name in os.listdir(folder)
                                          if not name.endswith(".crdownload")], 10, "the download")
                with open(os.path.join(folder, saved[0]), encoding="utf-8", newline="") as file:
                    downloaded = file.read()
                self.click(*evaluate(CENTRE, "#lesson-copy"))
                said = wait_for(lambda: evaluate(
                    'return document.getElementById("lesson-copied").textContent;'), 10,
                    "the page to say it copied the lesson")
                return {"name": saved[0], "downloaded": downloaded, "said": said,
                        "copied": self.evaluate_async("navigator.clipboard.readText()")}

            def printed_look(self):
                theme = [{"name": "prefers-color-scheme", "value": "dark"}] if dark else []
                call("Emulation.setEmulatedMedia", media="print", features=theme)
                try:
                    return evaluate(PRINTED_LOOK)
                finally:
                    call("Emulation.setEmulatedMedia", media="", features=theme)

            def tap(self, x, y):
                # The click a tap makes comes once the gesture is over: it
                # is awaited (a second at most).
                evaluate(AWAIT_CLICK)
                call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
                call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
                try:
                    wait_for(lambda: evaluate("return window.assignopsClicked;"), 1, "the tap's click")
                except Failure:
                    pass  # (what the page then shows says what went wrong)

        call("Network.enable")
        call("Page.enable")
        call("Log.enable")
        call("Runtime.enable")
        call("Emulation.setDeviceMetricsOverride", width=width, height=height,
             deviceScaleFactor=1, mobile=width < 600)
        if how == "touch":
            call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        if how == "address":
            call("Page.addScriptToEvaluateOnNewDocument", source=NOTE_PAINTS)
        if dark:
            call("Emulation.setEmulatedMedia",
                 features=[{"name": "prefers-color-scheme", "value": "dark"}])
        if no_script:
            call("Emulation.setScriptExecutionDisabled", value=True)
        if no_wasm:
            # A browser without WebAssembly, as the page meets it (Chromium's
            # own switch for it no longer takes).
            call("Page.addScriptToEvaluateOnNewDocument", source="delete window.WebAssembly;")
        call("Page.navigate", url=url)
        seen = what_it_showed(evaluate, Learner(), wait, how, no_script, whole)
        shot = call("Page.captureScreenshot", format="png", captureBeyondViewport=whole)["data"]
        if axe:
            seen["axe"] = audit(Learner(), axe)
        seen["requests"] = requests
        if repeat:
            call("Page.addScriptToEvaluateOnNewDocument", source=TIME_ELEVEN_LINES)
            timings = []
            for _ in range(repeat):
                call("Page.navigate", url=url)
                timings.append(wait_for(lambda: evaluate(
                    "return window.assignopsElevenLines || 0;"), wait, "eleven lines"))
                wait_for(lambda: evaluate(FINISHED), wait, "the program to end")
            seen["timings"] = timings
        call("Runtime.evaluate", expression="0")
        seen["errors"] = errors
        return seen, base64.b64decode(shot)
    finally:
        def close():
            if page is not None:
                page.send(json.dumps({"id": 1000000, "method": "Browser.close"}))
        browser.end(close)
        if page is not None:
            page.close()


class Marionette:
    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buffer = b""
        self.counter = 0
        self.receive()  # the server's greeting

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self._more()
        length, _, rest = self.buffer.partition(b":")
        length = int(length)
        while len(rest) < length:
            rest += self._more()
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def _more(self):
        data = self.socket.recv(65536)
        if not data:
            raise Failure("Firefox closed the Marionette connection")
        return data

    def call(self, command, **params):
        self.counter += 1
        body = json.dumps([0, self.counter, command, params]).encode()
        self.socket.sendall(str(len(body)).encode() + b":" + body)
        while True:
            kind, number, error, result = self.receive()
            if kind == 1 and number == self.counter:
                if error:
                    raise Failure("%s: %s" % (command, error))
                return result


# The keys of WebDriver's key actions.
WEBDRIVER_KEYS = {"Tab": "\ue004", "Enter": "\ue007", " ": " ", "ArrowLeft": "\ue012",
                  "ArrowRight": "\ue014"}
SHIFT = "\ue008"
# The errors Firefox's console holds for the page: its scripts' errors, the
# policy's reports and failed loads (nsIScriptError, not warnings).
FIREFOX_ERRORS = """
var found = [];
for (var message of Services.console.getMessageArray()) {
  if (!(message instanceof Ci.nsIScriptError)) continue;
  if (message.flags & (Ci.nsIScriptError.warningFlag | Ci.nsIScriptError.infoFlag)) continue;
  // The page's own, and the policy's reports, which Firefox files under no
  // window; not the browser's own.
  if (!message.innerWindowID && !/^CSP/.test(message.category) &&
      !(message.sourceName && message.sourceName.startsWith(arguments[0]))) continue;
  found.push(message.errorMessage + (message.sourceName ? " (" + message.sourceName.slice(0, 100) + ")" : ""));
}
return found;
"""


# A Firefox profile's first start is slow (it makes its databases and its
# caches): a build makes one, this template, and each case starts from a
# copy of it (tests/web_cases.cmake names it in the environment).
FIREFOX_TEMPLATE = "ASSIGNOPS_FIREFOX_TEMPLATE"
# What a running Firefox leaves in its profile, which no copy may take.
FIREFOX_RUNNING = ("lock", ".parentlock", "MarionetteActivePort")


def firefox_profile(scratch, extra=None):
    """A profile that listens for Marionette on a port of its choosing, which
    it writes into MarionetteActivePort, and asks nothing of the network;
    with EXTRA's preferences besides (user.js, which Firefox reads over what
    the profile holds). A copy of the template where the environment names
    one, else new. Returns its folder."""
    profile = os.path.join(scratch, "profile")
    template = os.environ.get(FIREFOX_TEMPLATE)
    if template:
        if not os.path.isfile(os.path.join(template, "times.json")):
            raise Failure("%s names %s, which is no profile Firefox has started in"
                          % (FIREFOX_TEMPLATE, template))
        shutil.copytree(template, profile, symlinks=True,
                        ignore=shutil.ignore_patterns(*FIREFOX_RUNNING))
    else:
        os.makedirs(profile)
    preferences = {
        "marionette.port": 0,
        "app.update.auto": False,
        "browser.shell.checkDefaultBrowser": False,
        "browser.startup.homepage_override.mstone": "ignore",
        "browser.startup.page": 0,
        "datareporting.policy.dataSubmissionEnabled": False,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "network.captive-portal-service.enabled": False,
        "network.connectivity-service.enabled": False,
        "extensions.update.enabled": False,
    }
    preferences.update(extra or {})
    with open(os.path.join(profile, "user.js"), "w") as prefs:
        for name, value in preferences.items():
            prefs.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
    return profile


def marionette_session(browser, profile, capabilities):
    """A Marionette session with the Firefox BROWSER, started in PROFILE, once
    it listens on the port it writes there."""
    active = os.path.join(profile, "MarionetteActivePort")
    port = wait_for(lambda: os.path.exists(active) and open(active).read().strip(),
                    60, "Firefox's Marionette port", browser)
    driver = Marionette(int(port))
    try:
        driver.call("WebDriver:NewSession", capabilities=capabilities)
    except BaseException:
        driver.socket.close()
        raise
    return driver


def firefox(program, url, width, height, wait, scratch, log, whole=True,
            how=None, axe=None, dark=False, no_script=False, no_wasm=False):
    preferences = {}
    if dark:
        preferences["layout.css.prefers-color-scheme.content-override"] = 0
        preferences["ui.systemUsesDarkTheme"] = 1
    if no_script:
        preferences["javascript.enabled"] = False
    if no_wasm:
        preferences["javascript.options.wasm"] = False
    profile = firefox_profile(scratch, preferences)
    # (System access lets Marionette read the browser's console.)
    browser = Browser([program, "--headless", "--marionette", "--remote-allow-system-access", "--no-remote",
                       "--profile", profile, "about:blank"], scratch, log)
    driver = None
    try:
        driver = marionette_session(browser, profile, {"pageLoadStrategy": "normal"})
        driver.call("WebDriver:SetWindowRect", width=width, height=height)
        # The window's inner size is what the page lays out in: make that
        # the size asked for.
        inner = driver.call("WebDriver:ExecuteScript", args=[],
                            script="return [window.innerWidth, window.innerHeight];")["value"]
        driver.call("WebDriver:SetWindowRect", width=2 * width - inner[0],
                    height=2 * height - inner[1])
        inner = driver.call("WebDriver:ExecuteScript", args=[],
                            script="return [window.innerWidth, window.innerHeight];")["value"]
        driver.call("WebDriver:Navigate", url=url)
        if inner[0] > width:
            # Headless Firefox keeps its window at least 500 pixels wide. A
            # phone's width is had as a phone has it, with more than one
            # device pixel to a CSS pixel: the page is zoomed (Firefox's
            # zoom goes in steps of 1/60 of a CSS pixel, so by 60/N) and the
            # window sized to hold WIDTH by HEIGHT CSS pixels. (The zoom
            # goes with the page: it is set once the page is there.)
            zoom = 60 / (width * 60 // 520)
            driver.call("Marionette:SetContext", value="chrome")
            driver.call("WebDriver:ExecuteScript", args=[zoom],
                        script="gBrowser.selectedBrowser.fullZoom = arguments[0];")
            driver.call("Marionette:SetContext", value="content")
            for _ in range(4):
                inner = driver.call("WebDriver:ExecuteScript", args=[],
                                    script="return [window.innerWidth, window.innerHeight];")["value"]
                if inner == [width, height]:
                    break
                outer = driver.call("WebDriver:GetWindowRect")
                driver.call("WebDriver:SetWindowRect",
                            width=outer["width"] + round((width - inner[0]) * zoom),
                            height=outer["height"] + round((height - inner[1]) * zoom))
        inner = driver.call("WebDriver:ExecuteScript", args=[],
                            script="return [window.innerWidth, window.innerHeight];")["value"]
        if inner != [width, height]:
            raise Failure("Firefox's window is %dx%d inside, not the %dx%d asked for"
                          % (inner[0], inner[1], width, height))

        def evaluate(script, *arguments):
            return driver.call("WebDriver:ExecuteScript", script=script,
                               args=list(arguments))["value"]

        class Learner:
            def evaluate(self, script, *arguments):
                return evaluate(script, *arguments)

            def evaluate_async(self, expression):
                return driver.call("WebDriver:ExecuteAsyncScript", args=[],
                                   script="var done = arguments[arguments.length - 1];"
                                   "Promise.resolve(" + expression + ").then(done);")["value"]

            def actions(self, *sources):
                driver.call("WebDriver:PerformActions", actions=list(sources))
                driver.call("WebDriver:ReleaseActions")

            def press(self, key, shift=False):
                value = WEBDRIVER_KEYS[key]
                keys = ([{"type": "keyDown", "value": SHIFT}] if shift else []) + [
                    {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}] + (
                    [{"type": "keyUp", "value": SHIFT}] if shift else [])
                self.actions({"type": "key", "id": "keyboard", "actions": keys})

            def type(self, text):
                keys = []
                for character in text:
                    keys += [{"type": "keyDown", "value": character},
                             {"type": "keyUp", "value": character}]
                self.actions({"type": "key", "id": "keyboard", "actions": keys})

            def pointer(self, x, y, kind, press):
                steps = [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"}]
                if press:
                    steps += [{"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]
                driver.call("WebDriver:PerformActions", actions=[
                    {"type": "pointer", "id": kind, "parameters": {"pointerType": kind},
                     "actions": steps}])
                if press:
                    driver.call("WebDriver:ReleaseActions")

            def move(self, x, y):
                self.pointer(x, y, "mouse", False)

            def print(self):
                return base64.b64decode(driver.call(
                    "WebDriver:Print", page={"width": 21.0, "height": 29.7}, background=False,
                    shrinkToFit=False, margin={"top": 1.4, "bottom": 1.4, "left": 1.5, "right": 1.5}
                )["value"])

            def printed_look(self):
                # (Marionette cannot show a page as printed.)
                return None

            def take_lesson(self):
                # (Nor download, nor read the clipboard.)
                return None

            def click(self, x, y):
                self.pointer(x, y, "mouse", True)

            def tap(self, x, y):
                self.pointer(x, y, "touch", True)

        seen = what_it_showed(evaluate, Learner(), wait, how, no_script, whole)
        shot = driver.call("WebDriver:TakeScreenshot", full=whole)["value"]
        if axe:
            seen["axe"] = audit(Learner(), axe)
        driver.call("Marionette:SetContext", value="chrome")
        seen["errors"] = driver.call("WebDriver:ExecuteScript", script=FIREFOX_ERRORS,
                                     args=[url])["value"]
        driver.call("Marionette:SetContext", value="content")
        return seen, base64.b64decode(shot)
    finally:
        def close():
            if driver is not None:
                driver.call("Marionette:Quit")
        browser.end(close)
        if driver is not None:
            driver.socket.close()


def make_firefox_template(program, folder):
    """Starts Firefox once in a new profile, FOLDER/profile, and quits it, so
    that the profile holds what a first start makes."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.environ.pop(FIREFOX_TEMPLATE, None)
    profile = firefox_profile(folder)
    with open(os.path.join(folder, "firefox.log"), "wb") as log:
        browser = Browser([program, "--headless", "--marionette", "--no-remote",
                           "--profile", profile, "about:blank"], folder, log)
        driver = None
        try:
            driver = marionette_session(browser, profile, {})
        finally:
            browser.end(driver and (lambda: driver.call("Marionette:Quit")))
    if browser.process.returncode != 0:
        raise Failure("Firefox did not quit cleanly (status %s)" % browser.process.returncode)
    os.remove(os.path.join(profile, "user.js"))
    return profile


def stop(signal_number, frame):
    # Stopped from outside: leave through the finally clauses, which end
    # the browser and remove its profile.
    raise SystemExit(1)


def main():
    for name in ("SIGTERM", "SIGHUP", "SIGINT"):
        signal.signal(getattr(signal, name), stop)
    if len(sys.argv) == 3 and sys.argv[1].startswith("--make-firefox-template="):
        # page_in_browser.py --make-firefox-template=FOLDER FIREFOX
        try:
            print("a profile Firefox has started in: %s"
                  % make_firefox_template(sys.argv[2], sys.argv[1].split("=", 1)[1]))
        except Exception as problem:
            print("page_in_browser.py: firefox: %s" % problem, file=sys.stderr)
            return 2
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--browser", choices=["chromium", "firefox"], required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--url", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--width", type=int, default=1280)
    parser.add_argument("--height", type=int, default=900)
    parser.add_argument("--wait", type=float, default=20)
    parser.add_argument("--repeat", type=int, default=0)
    parser.add_argument("--viewport-only", action="store_true")
    parser.add_argument("--walk", choices=["keyboard", "pointer", "touch", "address", "word", "print"])
    parser.add_argument("--axe")
    parser.add_argument("--dark", action="store_true")
    parser.add_argument("--no-script", action="store_true")
    parser.add_argument("--no-wasm", action="store_true")
    options = parser.parse_args()

    options.out = os.path.abspath(options.out)
    if options.walk == "address":
        options.url += ADDRESS
    elif options.walk == "word":
        options.url += WORD_ADDRESS
    os.makedirs(options.out, exist_ok=True)
    # The profile and the browser's home, removed after. Chromium makes its
    # singleton's socket in a folder of its own inside the home's TMPDIR,
    # and a socket's path holds at most 107 bytes: from a temporary folder
    # with a long path (a build tree's, a CI runner's) it stops at start
    # with "Socket path too long". Such a folder gives way to /tmp.
    base = tempfile.gettempdir()
    if len(os.fsencode(base)) > 32 and os.access("/tmp", os.W_OK | os.X_OK):
        base = "/tmp"
    scratch = tempfile.mkdtemp(prefix="assignops-browser.", dir=base)
    drive = chromium if options.browser == "chromium" else firefox
    try:
        with open(os.path.join(options.out, options.browser + ".log"), "wb") as log:
            extra = {"repeat": options.repeat} if options.repeat else {}
            if options.viewport_only:
                extra["whole"] = False
            extra.update(how=options.walk, dark=options.dark, no_script=options.no_script,
                         no_wasm=options.no_wasm,
                         axe=options.axe and os.path.abspath(options.axe))
            seen, shot = drive(options.program, options.url, options.width, options.height,
                               options.wait, scratch, log, **extra)
    except Exception as problem:  # the browser could not be driven
        print("page_in_browser.py: %s: %s" % (options.browser, problem), file=sys.stderr)
        return 2
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    def write(name, text):
        with open(os.path.join(options.out, name), "w", encoding="utf-8", newline="") as out:
            out.write(text)
    for name in ("title", "stdout", "stderr", "status", "source", "notRun"):
        write(name, seen[name])
    write("step-notes", "%d\n" % seen["stepNotes"])
    write("walk-hint", "%s\n" % ("shown" if seen["walkHint"] else "none"))
    if seen["state"] == "exited":
        write("outcome", "exited %s\n" % seen["code"])
    else:
        write("outcome", "%s\n" % seen["state"])
    if "timings" in seen:
        write("timings", "".join("%.1f\n" % ms for ms in seen["timings"]))
    write("console-errors", "".join(" ".join(error.split()) + "\n" for error in seen["errors"]))
    if "walk" in seen:
        write("walk.json", json.dumps({"width": options.width, "records": seen["walk"]}, indent=1))
    if "axe" in seen:
        write("axe-violations", "".join(v + "\n" for v in seen["axe"]))
    if "requests" in seen:
        write("requests", "".join(url + "\n" for url in seen["requests"]))
    with open(os.path.join(options.out, "screenshot.png"), "wb") as out:
        out.write(shot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
