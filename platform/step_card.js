// One step of the lesson as a card: its statement, c before and after, the
// bits where they show what the operator did, and the step's note. The
// walk-through and the explore page both show their steps with it, each
// with its own values: the card computes nothing of the lesson itself, only
// the bits of the values it is given.
//
//   var card = StepCard.create(document);   card.element goes in the page
//   card.show(step)                          fills it; step is
//     { number, total, lines: [source line numbers], statement: a Node or text,
//       operator: "+=", operand: "a" or "2" as written, operandValue,
//       before: c's value before (null where c has none yet),
//       start: { text: "c = 200;", value, left } where the step first sets
//         c (left: what the step before it left),
//       after, secret: true to keep c after back,
//       note: a Node, text or null, width: bits of c's type, 8, 16, 32 or
//       64 (32 unless given) }
//     the values are Numbers or BigInts (a 64-bit value needs a BigInt to
//     be exact)
//   card.slot                                the element under the values,
//                                            for what a page adds (a guess)
//   StepCard.summary(step)                   the step in one sentence, for
//                                            a live region
var StepCard = (function () {
  "use strict";

  var SHIFTS = { "<<=": "left", ">>=": "right" };
  var BITWISE = { "&=": "&", "^=": "^", "|=": "|" };

  function element(document, tag, className, text) {
    var made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  // VALUE's WIDTH bits, most significant first, as "0" and "1": a
  // negative value's as two's complement.
  function bitsOf(value, width) {
    return BigInt.asUintN(width, BigInt(value)).toString(2).padStart(width, "0").split("");
  }

  function spaced(bits) {
    var out = "";
    bits.forEach(function (bit, index) {
      if (index && index % 8 === 0) out += " ";
      out += bit;
    });
    return out;
  }

  // How a shift by COUNT moves WIDTH bits, when it is defined: how many fall
  // off, and at which end.
  function shiftOf(operator, count, width) {
    if (!SHIFTS[operator] || !(count >= 0 && count < width)) return null;
    return { direction: SHIFTS[operator], count: Number(count) };
  }

  // A 64-bit row is drawn as two lines of 32, the high half first, so that
  // it is no wider than a 32-bit one.
  var LINE = 32;

  // One row of bits: a labelled group that reads as "binary 0000 ...",
  // each digit marked by MARKS[i] (a class, or ""), and the bits that fell
  // off drawn beyond the end they fell from (FELL.at: the index in the row
  // of the first). PAD is the room kept at the left, so that the rows'
  // columns line up.
  function bitsRow(document, bits, marks, pad, fell) {
    var halves = bits.length > LINE;
    var row = element(document, "span", "bits");
    row.setAttribute("role", "group");
    row.setAttribute("aria-label", "binary " + spaced(bits));
    var shown = element(document, "span");
    shown.setAttribute("aria-hidden", "true");
    // Fallen bits of a two-line row: each beside the line it fell from.
    function fallen(side) {
      var lines = [[], []];
      fell.bits.forEach(function (bit, index) { lines[fell.at + index < LINE ? 0 : 1].push(bit); });
      lines = lines.map(function (line) { return line.join(""); }).filter(function (line) { return line; });
      return element(document, "span", "fell" + (halves ? " halves " + side : ""), lines.join("\n"));
    }
    var left = fell && fell.side === "left" ? fallen("left") : null;
    var room = left ? Math.max.apply(null, left.textContent.split("\n").map(function (line) {
      return line.length;
    })) : 0;
    if (left) shown.appendChild(left);
    if (pad) shown.appendChild(document.createTextNode(" ".repeat(pad - room)));
    var word = element(document, "span", "word" + (halves ? " halves" : ""));
    bits.forEach(function (bit, index) {
      if (index && index % 8 === 0) word.appendChild(document.createTextNode(index === LINE ? "\n" : " "));
      var digit = element(document, "span", "b" + (bit === "1" ? " one" : "") +
                          (marks && marks[index] ? " " + marks[index] : ""), bit);
      word.appendChild(digit);
    });
    shown.appendChild(word);
    if (fell && fell.side === "right") {
      shown.appendChild(document.createTextNode(" "));
      shown.appendChild(fallen("right"));
    }
    row.appendChild(shown);
    return row;
  }

  function describe(value) { return value === null ? "indeterminate" : String(value); }

  var WORDS = {
    "+=": function (c, x) { return c + " plus " + x; },
    "-=": function (c, x) { return c + " minus " + x; },
    "*=": function (c, x) { return c + " times " + x; },
    "/=": function (c, x) { return c + " divided by " + x + ", the fraction dropped"; },
    "%=": function (c, x) { return "the remainder of " + c + " divided by " + x; },
    "<<=": function (c, x) { return c + " with its bits moved " + x + " places left"; },
    ">>=": function (c, x) { return c + " with its bits moved " + x + " places right"; },
    "&=": function (c, x) { return "the bits that both " + c + " and " + x + " have"; },
    "^=": function (c, x) { return "the bits that only one of " + c + " and " + x + " has"; },
    "|=": function (c, x) { return "the bits that " + c + " or " + x + " has"; }
  };

  function before(step) { return step.start ? step.start.value : step.before; }

  function summary(step) {
    var from = before(step);
    var head = "Step " + step.number + " of " + step.total + ": ";
    var was = step.start ? "c was set to " + from : "c was " + describe(from);
    if (step.secret) {
      return head + was + "; what is c after c " + step.operator + " " + step.operand + "?";
    }
    if (step.operator === "=") {
      return head + was + ", now " + step.after + ": the value of " + step.operand;
    }
    var how = WORDS[step.operator];
    return head + was + ", now " + step.after + (how ? ": " + how(from, step.operandValue) : "");
  }

  function create(document) {
    var card = element(document, "div", "step-card");
    card.hidden = true;
    var title = card.appendChild(element(document, "h3", "card-title"));
    var statement = card.appendChild(element(document, "code", "card-statement mono"));
    var start = card.appendChild(element(document, "p", "card-start"));
    var values = card.appendChild(element(document, "div", "card-values mono"));
    var scrollCue = card.appendChild(element(document, "p", "card-scroll-cue",
                                             "\u2190 The rows scroll sideways: there are more bits \u2192"));
    scrollCue.hidden = true;
    var legend = card.appendChild(element(document, "p", "card-legend"));
    var slot = card.appendChild(element(document, "div", "card-slot"));
    var note = card.appendChild(element(document, "div", "card-note note"));

    function nodeOf(content) {
      return typeof content === "string" ? document.createTextNode(content) : content;
    }

    function row(name, value, bits, kind) {
      values.appendChild(element(document, "span", "name", name));
      values.appendChild(element(document, "span", "value " + kind, value));
      var place = element(document, "span", "row-bits " + kind);
      if (bits) place.appendChild(bits);
      values.appendChild(place);
    }

    // Rows wider than the card scroll: then, and only then, they are a
    // named region that the keyboard can reach and scroll.
    function markScrolling() {
      var scrolls = values.scrollWidth > values.clientWidth + 1;
      values.classList.toggle("scrolls", scrolls);
      scrollCue.hidden = !scrolls;
      if (scrolls) {
        values.tabIndex = 0;
        values.setAttribute("role", "region");
        values.setAttribute("aria-label", "c before and after, with their bits (scrolls sideways)");
      } else {
        values.removeAttribute("tabindex");
        values.removeAttribute("role");
        values.removeAttribute("aria-label");
      }
    }
    if (typeof ResizeObserver === "function") new ResizeObserver(markScrolling).observe(values);

    function show(step) {
      var width = step.width || 32;
      var from = before(step);
      title.textContent = "Step " + step.number + ": line" + (step.lines.length > 1 ? "s " : " ") +
        step.lines.join(" and ");
      statement.textContent = "";
      statement.appendChild(nodeOf(step.statement));
      start.textContent = step.start ? "First " + step.start.text + " gives c the value " +
        step.start.value + "; the " + step.start.left + " that step " + (step.number - 1) +
        " left is not used." : "";
      values.textContent = "";
      var shift = shiftOf(step.operator, step.operandValue, width);
      var bitwise = BITWISE[step.operator];
      var old = from === null ? null : bitsOf(from, width);
      var now = step.secret ? null : bitsOf(step.after, width);
      var pad = shift && shift.direction === "left" ? Math.min(shift.count, LINE) + 1 : 0;
      var fromMarks = null, nowMarks = null, fell = null;
      if (old && shift) {
        // The bits that fall off, drawn where they would be had c more
        // bits; the ones that came in are marked in c after.
        var k = shift.count;
        fromMarks = old.map(function (bit, index) {
          return (shift.direction === "left" ? index < k : index >= width - k) ? "falls" : "";
        });
        fell = shift.direction === "left" ? { side: "left", at: 0, bits: old.slice(0, k) }
          : { side: "right", at: width - k, bits: old.slice(width - k) };
        if (now) {
          nowMarks = now.map(function (bit, index) {
            return (shift.direction === "left" ? index >= width - k : index < k) ? "fills" : "";
          });
        }
      } else if (old && now) {
        nowMarks = now.map(function (bit, index) { return bit !== old[index] ? "changed" : ""; });
      }
      row("c before", describe(from), old && bitsRow(document, old, fromMarks, pad, null), "before");
      // A number written in the statement is named for what it does, in
      // words a beginner has: a shift's, how far; another's, its place.
      var operandName = /^-?\d+$/.test(step.operand) ? (SHIFTS[step.operator] ? "shift by" : "right-hand side")
        : step.operand;
      // A shift's count is how far, not a pattern of bits; the other
      // operand's bits matter where the operator works bit by bit.
      row(bitwise ? bitwise + " " + operandName : operandName, String(step.operandValue),
          bitwise ? bitsRow(document, bitsOf(step.operandValue, width), null, pad, null) : null, "operand");
      row("c after", step.secret ? "?" : String(step.after),
          now && bitsRow(document, now, nowMarks, pad, now && fell), "after");
      if (!old || !now) legend.textContent = "";
      else if (shift) {
        legend.textContent = "Every bit moves " + shift.count + (shift.count === 1 ? " place " : " places ") +
          shift.direction + ": the struck-out bits fall off, and the underlined ones come in.";
      } else if (nowMarks.indexOf("changed") === -1) {
        legend.textContent = "No bit changed.";
      } else {
        legend.textContent = "The highlighted bits of c after are the ones that changed.";
      }
      note.textContent = "";
      if (step.note && !step.secret) note.appendChild(nodeOf(step.note));
      card.hidden = false;
      markScrolling();
    }

    return { element: card, slot: slot, show: show };
  }

  return { create: create, summary: summary };
})();
