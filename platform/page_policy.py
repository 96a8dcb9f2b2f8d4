"""Gives a web page's policy the hash of each of its scripts.

    page_policy.py PAGE_IN PAGE_OUT

PAGE_IN is a page as it is made, every field filled in; its
Content-Security-Policy <meta> comes first in its <head> after <meta
charset> (so that it applies to all that follows) and names the page's
scripts as %SCRIPT_HASHES%. PAGE_OUT is the same page with that word
replaced by one 'sha256-...' source for each <script> element that runs
(not a data block, such as type="application/json"): the page runs its own
scripts and no other, no inline handler, nothing injected.
Each hash is of the script's text as the browser reads it (line ends as
LF, a NUL as U+FFFD), in UTF-8. A page that does not have its policy where
it must, that has a script with a src (the page fetches nothing) or an
inline handler (onclick="...", which the policy blocks), stops the build,
saying why.
"""

import base64
import hashlib
import html.parser
import os
import sys

TOKEN = "%SCRIPT_HASHES%"
# The types of a <script> that the browser runs; any other makes it a data
# block, whose text the policy need not let run.
RUN_TYPES = {"", "module", "importmap"} | {"text/" + name for name in (
    "javascript", "ecmascript", "jscript", "livescript", "x-ecmascript", "x-javascript",
    "javascript1.0", "javascript1.1", "javascript1.2", "javascript1.3", "javascript1.4",
    "javascript1.5")} | {"application/" + name for name in (
    "javascript", "ecmascript", "x-ecmascript", "x-javascript")}


class Failure(Exception):
    pass


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.head = None  # the start tags inside <head>, with where each is
        self.head_done = False
        self.scripts = []
        self.script = None

    def handle_starttag(self, tag, attrs):
        attributes = {name: value or "" for name, value in attrs}
        if tag == "head" and self.head is None:
            self.head = []
        elif self.head is not None and not self.head_done:
            self.head.append((tag, attributes, self.getpos(), self.get_starttag_text()))
        handlers = [name for name in attributes if name.startswith("on")]
        if handlers:
            raise Failure("<%s %s=...> is an inline handler, which the policy blocks: "
                          "add a listener from the page's script instead" % (tag, handlers[0]))
        if tag == "script":
            if "src" in attributes:
                raise Failure("a <script> has a src (%s): the page fetches nothing" % attributes["src"])
            runs = attributes.get("type", "").strip().lower() in RUN_TYPES
            self.script = [] if runs else None

    def handle_endtag(self, tag):
        if tag == "head":
            self.head_done = True
        elif tag == "script" and self.script is not None:
            self.scripts.append("".join(self.script))
            self.script = None

    def handle_data(self, data):
        if self.script is not None:
            self.script.append(data)


def source(script):
    """The policy's source that lets SCRIPT, and only it, run."""
    text = script.replace("\r\n", "\n").replace("\r", "\n").replace("\0", "\ufffd")
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-%s'" % base64.b64encode(digest).decode("ascii")


def with_hashes(page):
    parser = Page()
    parser.feed(page)
    parser.close()
    if parser.script is not None:
        raise Failure("a <script> is never closed")
    head = parser.head or []
    policy = head[1] if len(head) > 1 else None
    if not (head and head[0][0] == "meta" and "charset" in head[0][1]) or not (
            policy and policy[0] == "meta" and
            policy[1].get("http-equiv", "").lower() == "content-security-policy"):
        raise Failure("the <head> does not start with <meta charset> and then the "
                      "Content-Security-Policy <meta>")
    if TOKEN not in policy[1].get("content", ""):
        raise Failure("the policy does not name the page's scripts as " + TOKEN)
    if not parser.scripts:
        raise Failure("the page has no <script>")
    # Where the policy's start tag is in the text, from its line and column.
    (line, column), tag = policy[2], policy[3]
    at = 0
    for _ in range(line - 1):
        at = page.index("\n", at) + 1
    at += column
    if not page.startswith(tag, at):
        raise Failure("the policy's <meta> is not where the parser saw it")
    sources = " ".join(dict.fromkeys(source(script) for script in parser.scripts))
    return page[:at] + tag.replace(TOKEN, sources) + page[at + len(tag):]


def main():
    if len(sys.argv) != 3:
        print("usage: page_policy.py PAGE_IN PAGE_OUT", file=sys.stderr)
        return 2
    page_in, page_out = sys.argv[1:]
    try:
        with open(page_in, encoding="utf-8", newline="") as f:
            page = f.read()
        page = with_hashes(page)
    except (Failure, UnicodeDecodeError) as problem:
        print("assignops: %s: %s" % (page_in, problem), file=sys.stderr)
        return 1
    # Written whole or not at all: a page left half made would look made.
    partial = page_out + ".partial"
    with open(partial, "w", encoding="utf-8", newline="") as f:
        f.write(page)
    os.replace(partial, page_out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
