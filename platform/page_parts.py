"""Makes the parts of the web page that come from the lesson's own files.

    page_parts.py --source=FILE --out=DIR [--notes=FILE --expected=FILE]

Writes into DIR, each as a piece of HTML (or CSS) that web_page.cmake puts
into page.html.in:
  source.html   the source, highlighted by Pygments, one element a line,
                each step's statements marked with their step, and so
                the comment lines just above them
  source.css    the highlighting's colours, light and dark, for the source
                and for the copy of a step's statements the page shows
  lesson.html   (with --notes) the walk-through's data: for each step the
                lines of its statements, its operand and any value it sets
                first, all read from the source; and each step's note, from
                the notes, rendered from Markdown
  not-run.html  (with --expected) the lines the program prints, read from
                the expected output, for a browser that runs no script

With --notes, the source must be the lesson: eleven steps, each ending in
the line that prints it, and notes with a section for each step. Anything
else stops the build with the reason. Nothing written here holds a "%", so
that no field of the page can be filled in twice.
"""

import argparse
import html
import json
import os
import re
import sys

import markdown  # Debian's python3-markdown
from pygments import lex
from pygments.formatters import HtmlFormatter
from pygments.lexers import CppLexer
from pygments.token import STANDARD_TYPES

STEPS = 11
# A step's statement: an assignment to c, with a name or a number on the
# right.
STATEMENT = re.compile(
    r"^\s*c\s*(=|\+=|-=|\*=|/=|%=|<<=|>>=|&=|\^=|\|=)\s*([A-Za-z_]\w*|-?\d+)\s*;\s*(//.*)?$")
# The line that prints step N.
PRINTS = re.compile(r'^\s*std::cout\s*<<\s*"Line (\d+) - ')
# A name's declaration with its value, as a, the operand, is declared.
DECLARATION = r"^\s*(?:const\s+)?(?:[\w:]+\s+)+%s\s*=\s*(-?\d+)\s*;"
# Pygments' two palettes: one for a light page, one for a dark one. Both keep
# comments and strings readable against their background.
LIGHT_STYLE = "default"
DARK_STYLE = "github-dark"
# What the notes may hold, once rendered: paragraphs, inline code, emphasis,
# bullet lists, code blocks, and links to the words the introduction
# explains, each under a heading of its own there.
ALLOWED_TAGS = {"p", "code", "em", "strong", "ul", "li", "pre", "a"}
# A step's note opens with what a beginner needs; what goes deeper comes
# after this sub-heading, folded on the page.
FURTHER = "### Going further"


class Refusal(Exception):
    pass


def page_text(text):
    """Text made safe for the page: no "%", so no field is filled twice."""
    return text.replace("%", "&#37;")


def highlight(source):
    """One list of (class, text) pieces for each line of SOURCE."""
    lines = [[]]
    for kind, value in lex(source, CppLexer(stripnl=False, ensurenl=False)):
        while kind not in STANDARD_TYPES:
            kind = kind.parent
        css = STANDARD_TYPES[kind]
        pieces = value.split("\n")
        for number, piece in enumerate(pieces):
            if number:
                lines.append([])
            if piece:
                lines[-1].append((css, piece))
    if source.endswith("\n"):
        lines.pop()
    return lines


def find_steps(lines):
    """For each step, its statements' line numbers (from 1), operator and
    operand as written, from the plain lines of the source."""
    steps = []
    pending = []
    for number, line in enumerate(lines, 1):
        statement = STATEMENT.match(line)
        prints = PRINTS.match(line)
        if statement:
            pending.append((number, statement.group(1), statement.group(2)))
        elif prints:
            step = int(prints.group(1))
            if step != len(steps) + 1:
                raise Refusal("line %d prints step %d where step %d was expected"
                              % (number, step, len(steps) + 1))
            if not pending:
                raise Refusal("step %d (printed on line %d) has no statement that assigns to c"
                              % (step, number))
            steps.append({"prints": number, "statements": pending})
            pending = []
    if len(steps) != STEPS:
        raise Refusal("the source prints %d steps, not %d" % (len(steps), STEPS))
    return steps


def value_of(operand, source, step):
    if re.fullmatch(r"-?\d+", operand):
        return int(operand)
    found = re.search(DECLARATION % re.escape(operand), source, re.MULTILINE)
    if not found:
        raise Refusal("step %d uses %s, whose value the source does not declare"
                      % (step, operand))
    return int(found.group(1))


def lesson_data(source, steps):
    """What the walk-through shows that the program does not print."""
    data = []
    for number, step in enumerate(steps, 1):
        *first, last = step["statements"]
        line, operator, operand = last
        entry = {
            "step": number,
            "lines": [line for line, _, _ in step["statements"]],
            "operator": operator,
            "operand": operand,
            "operandValue": value_of(operand, source, number),
        }
        # A value the step gives c before its operator (step 6's 200).
        for _, first_operator, first_operand in first:
            if first_operator != "=":
                raise Refusal("step %d has two operators before it prints, %s and %s"
                              % (number, first_operator, operator))
            entry["start"] = value_of(first_operand, source, number)
            entry["startText"] = "c = %s;" % first_operand
        if operator == "=" and number != 1:
            raise Refusal("step %d assigns with = and no operator before it prints" % number)
        data.append(entry)
    return data


def source_html(lines, plain, steps):
    step_of = {}
    # The comment just above a step's statements, which says what the step
    # gives: guessing first, the page folds it until the learner has
    # answered.
    says = {}
    for number, step in enumerate(steps, 1):
        for line, _, _ in step["statements"]:
            step_of[line] = number
        above = step["statements"][0][0] - 1
        while above >= 1 and plain[above - 1].strip().startswith("//"):
            says[above] = number
            above -= 1
    out = []
    open_step = None
    for number, pieces in enumerate(lines, 1):
        step = step_of.get(number)
        if open_step is not None and step != open_step:
            out.append("</span>")
            open_step = None
        if step is not None and open_step is None:
            out.append('<span class="stmt" data-step="%d" tabindex="-1">' % step)
            open_step = step
        # The line's own indent, in columns: a wrapped line's tail goes
        # deeper than that, so that it never starts where code would.
        text = plain[number - 1]
        indent = len(text.expandtabs(4)) - len(text.expandtabs(4).lstrip(" "))
        body = "".join('<span class="%s">%s</span>' % (css, html.escape(piece, quote=False))
                       if css else html.escape(piece, quote=False) for css, piece in pieces)
        comment = ""
        if number in says:
            # (The page draws what stands in for the folded comment: the
            # source's text stays the source's.)
            comment = ' data-says="%d"' % says[number]
            body += '<span class="fold"></span>'

        out.append('<span class="line" id="L%d"%s style="--indent:%dch">%s\n</span>'
                   % (number, comment, indent, body))
    if open_step is not None:
        out.append("</span>")
    return page_text("".join(out))


def source_css():
    """The tokens' colours (and their weight and slant) in each palette;
    the page itself sets the background, the font and the spacing."""
    def rules(style, scope):
        out = []
        for rule in HtmlFormatter(style=style).get_style_defs(".x").split("\n"):
            found = re.match(r"^\.x \.(\w+) \{ (.*) \}", rule)
            if not found:
                continue
            kept = [d.strip() for d in found.group(2).split(";")
                    if d.strip().split(":")[0] in ("color", "font-weight", "font-style")]
            if kept:
                out.append("%s { %s }" % (", ".join("%s .%s" % (where, found.group(1))
                                                   for where in scope), "; ".join(kept)))
        return out
    # The source, and the copy of a step's statement that goes with the step.
    scope = ("#source", ".card-statement")
    css = "\n".join(rules(LIGHT_STYLE, scope)) + \
        "\n@media (prefers-color-scheme: dark) {\n" + \
        "\n".join(rules(DARK_STYLE, scope)) + "\n}\n"
    if "%" in css:
        raise Refusal("the highlighting's colours hold a %")
    return css


def split_notes(text):
    """The notes' title, introduction, eleven steps and any sections after
    them, each as Markdown; HTML comments, on lines of their own, dropped."""
    kept = [line for line in text.split("\n")
            if not re.fullmatch(r"\s*<!--.*-->\s*", line)]
    if not kept or not kept[0].startswith("# "):
        raise Refusal("the notes do not start with a line '# TITLE'")
    title = kept[0][2:].strip()
    sections = [["", []]]
    fenced = False
    for line in kept[1:]:
        if line.startswith("```"):
            fenced = not fenced
        if not fenced and line.startswith("## "):
            sections.append([line[3:].strip(), []])
        else:
            sections[-1][1].append(line)
    intro = "\n".join(sections[0][1])
    heads = [head for head, _ in sections[1:]]
    wanted = ["Step %d" % n for n in range(1, STEPS + 1)]
    if heads[:STEPS] != wanted:
        raise Refusal("the notes' sections are %s; the first eleven must be %s"
                      % (", ".join(heads) or "none", ", ".join(wanted)))
    steps = ["\n".join(body) for _, body in sections[1:STEPS + 1]]
    extra = [(head, "\n".join(body)) for head, body in sections[STEPS + 1:]]
    return title, intro, steps, extra


def render(text, where, allowed=ALLOWED_TAGS):
    rendered = markdown.markdown(text, output_format="html")
    for tag in re.findall(r"</?([a-zA-Z0-9]+)", rendered):
        if tag.lower() not in allowed:
            raise Refusal("%s holds <%s>, which the notes may not: only paragraphs, "
                          "`code`, *emphasis*, - lists, ``` blocks and links to the "
                          "introduction's words" % (where, tag))
    return rendered


def anchor(heading):
    """The id a heading gets, as GitHub and other Markdown viewers make it,
    so that one link works both there and in the page."""
    return re.sub(r"[^a-z0-9 -]", "", heading.lower()).replace(" ", "-")


def intro_html(text):
    """The introduction: paragraphs, and under a "### " heading of its own
    each word that the steps' notes link to; and those words' ids."""
    parts = re.split(r"^### (.+)$", text, flags=re.MULTILINE)
    out = [render(parts[0], "the notes' introduction")]
    ids = set()
    for index in range(1, len(parts), 2):
        heading = parts[index].strip()
        ids.add(anchor(heading))
        out.append('<h3 id="term-%s">%s</h3>' % (anchor(heading), html.escape(heading, quote=False)))
        out.append(render(parts[index + 1], "the notes' introduction, under " + heading))
    return "\n".join(out), ids


def step_html(body, number):
    """A step's note: what a beginner needs, then what goes further,
    folded."""
    opening, further = body, None
    if re.search(r"^%s\s*$" % re.escape(FURTHER), body, flags=re.MULTILINE):
        opening, further = re.split(r"^%s\s*$" % re.escape(FURTHER), body, maxsplit=1,
                                    flags=re.MULTILINE)
        if re.search(r"^%s\s*$" % re.escape(FURTHER), further, flags=re.MULTILINE):
            raise Refusal("the note of step %d goes further twice" % number)
    where = "the note of step %d" % number
    out = render(opening, where)
    if further is not None:
        out += "<details><summary>Going further</summary>%s</details>" % render(further, where)
    return out


def linked(rendered, ids, where):
    """RENDERED with each link to a word of the introduction pointed at its
    heading in the page; any other link is refused."""
    def point(match):
        target = match.group(1)
        if not target.startswith("#") or target[1:] not in ids:
            raise Refusal("%s links to %s, which is none of the introduction's words (%s)"
                          % (where, target, ", ".join("#" + i for i in sorted(ids))))
        return '<a href="#term-%s">' % target[1:]
    rendered = re.sub(r'<a href="([^"]*)">', point, rendered)
    if re.search(r"<a(?![^>]*href=\"#term-)", rendered):
        raise Refusal("%s has a link that is not [words](#heading)" % where)
    return rendered


def lesson_html(notes_text, data):
    title, intro, steps, extra = split_notes(notes_text)
    intro, ids = intro_html(intro)
    out = ['<section id="notes-part" aria-labelledby="notes-heading">',
           '<h2 id="notes-heading">%s</h2>' % html.escape(title, quote=False),
           '<div class="notes-intro">%s</div>' % linked(intro, ids, "the notes' introduction"),
           '<ol class="step-notes">']
    for number, body in enumerate(steps, 1):
        out.append('<li class="note" id="note-%d" data-step="%d">%s</li>'
                   % (number, number, linked(step_html(body, number), ids,
                                             "the note of step %d" % number)))
    out.append("</ol>")
    for head, body in extra:
        out.append("<h3>%s</h3>%s" % (html.escape(head, quote=False),
                                      render(body, "the notes' section " + head)))
    out.append("</section>")
    # The data as a script the browser does not run, with no "<" in it, so
    # that nothing in it can end the element.
    data_text = json.dumps(data, separators=(",", ":")).replace("<", "\\u003c")
    out.append('<script type="application/json" id="lesson-data">%s</script>'
               % data_text.replace("%", "\\u0025"))
    return page_text("\n".join(out))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--notes")
    parser.add_argument("--expected")
    options = parser.parse_args()
    with open(options.source, encoding="utf-8", newline="") as file:
        source = file.read()
    plain = source.split("\n")
    lines = highlight(source)
    parts = {"source.css": source_css()}
    steps = []
    if options.notes:
        steps = find_steps(plain)
        with open(options.notes, encoding="utf-8") as file:
            parts["lesson.html"] = lesson_html(file.read(), lesson_data(source, steps))
    else:
        parts["lesson.html"] = ""
    parts["source.html"] = source_html(lines, plain, steps)
    if options.expected:
        with open(options.expected, encoding="utf-8") as file:
            printed = file.read()
        if printed.count("\n") != STEPS or not printed.endswith("\n"):
            raise Refusal("%s holds %d lines, not %d"
                          % (options.expected, printed.count("\n"), STEPS))
        parts["not-run.html"] = page_text(html.escape(printed, quote=False))
    else:
        parts["not-run.html"] = ""
    os.makedirs(options.out, exist_ok=True)
    for name, text in parts.items():
        with open(os.path.join(options.out, name), "w", encoding="utf-8", newline="") as file:
            file.write(text)


if __name__ == "__main__":
    try:
        main()
    except Refusal as refusal:
        print("page_parts.py: %s" % refusal, file=sys.stderr)
        sys.exit(1)
