"""Checks that each web page, served alone, carries assignops's own licence
whole, as LICENSE has it, copyright line included: the lesson's page in the
comment at the start of its script that names its JavaScript's licences,
the explore page in its footer, whose first line also shows the copyright
line where a reader sees it.

  check_pages_license.py LICENSE LESSON_PAGE EXPLORE_PAGE
"""

import html.parser
import sys


class Parts(html.parser.HTMLParser):
    """The page's scripts, the text of its element with id="license", and
    the text of its footer's first paragraph, as a browser reads them."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.scripts, self.license, self.footer_line = [], None, None
        self._into = None
        self._in_footer = False

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            self.scripts.append("")
            self._into = "script"
        elif dict(attrs).get("id") == "license":
            self.license = ""
            self._into = "license"
        elif tag == "footer":
            self._in_footer = True
        elif tag == "p" and self._in_footer and self.footer_line is None:
            self.footer_line = ""
            self._into = "footer"

    def handle_endtag(self, tag):
        if tag in ("script", "pre", "p"):
            self._into = None
        if tag == "footer":
            self._in_footer = False

    def handle_data(self, data):
        if self._into == "script":
            self.scripts[-1] += data
        elif self._into == "license":
            self.license += data
        elif self._into == "footer":
            self.footer_line += data


def licence_comment(parts):
    """What the @licstart ... @licend comment holds, its // taken off."""
    for script in parts.scripts:
        lines = script.split("\n")
        starts = [i for i, line in enumerate(lines) if line.startswith("// @licstart ")]
        ends = [i for i, line in enumerate(lines) if line.startswith("// @licend ")]
        if starts and ends:
            inside = lines[starts[0] + 1:ends[0]]
            return "\n".join(line[3:] if line.startswith("// ") else line[2:] for line in inside)
    return None


def footer(parts):
    return parts.license


def main():
    license_file, lesson_page, explore_page = sys.argv[1:4]
    with open(license_file, encoding="utf-8") as f:
        license_text = f.read().rstrip("\n")
    copyright_lines = [line for line in license_text.split("\n") if line.startswith("Copyright ")]
    if not copyright_lines:
        print("FAIL: %s has no Copyright line" % license_file)
        return 1
    cases = [
        (lesson_page, "the comment at the start of its script", licence_comment, False),
        (explore_page, "its footer (id=\"license\")", footer, True),
    ]
    failures = []
    for page, where, carried_by, shows_copyright in cases:
        parts = Parts()
        with open(page, encoding="utf-8") as f:
            parts.feed(f.read())
        carried = carried_by(parts)
        if carried is None:
            failures.append("%s has no licence in %s" % (page, where))
        elif ("\n" + license_text + "\n") not in ("\n" + carried.replace("\r\n", "\n") + "\n"):
            failures.append("%s does not carry %s whole, line for line, in %s" % (page, license_file, where))
        if shows_copyright:
            shown = " ".join((parts.footer_line or "").split())
            if copyright_lines[0] not in shown:
                failures.append("%s's footer does not show \"%s\" (it says: %s)" % (page, copyright_lines[0], shown))
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("ok: both pages carry %s whole, with \"%s\"" % (license_file, copyright_lines[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
