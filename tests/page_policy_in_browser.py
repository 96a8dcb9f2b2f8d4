"""Checks, in a real browser, that each web page's policy lets its own
scripts run and blocks what an injection would add.

    page_policy_in_browser.py --browser=chromium|firefox --browser-program=PATH
                              --helper=platform/page_policy.py --out=DIR
                              (--page=PATH --fragment=TEXT --ran=SELECTOR)...

For each page, from file:// and from a web server on 127.0.0.1 that this
script starts and stops:
  - the page as built (opened with TEXT as its fragment) runs until
    SELECTOR matches, the browser reports no breach of its policy, its
    policy is the first element of its <head> after <meta charset>, and
    each of its scripts, as the browser read it, has its hash there;
  - a copy of it with markup injected at the start of its <body> (an inline
    <script>, an <img> whose onerror handler marks the page, a <base> that
    points elsewhere and a form that posts to that server), its policy as
    built: the page still runs, neither the script nor the handler runs and
    the browser reports each blocked; the page's links lead where they did;
    the form, submitted, sends nothing and the browser reports it blocked;
    and the same <img>, added through the DOM once the page has loaded, has
    its error event but not its handler.
And a small page that page_policy.py (HELPER) makes here, whose script has
Windows line ends, a lone CR, a NUL and a letter outside ASCII, runs (and
with an inline handler, HELPER refuses to make it).
DIR keeps a screenshot of each page opened, and what the browser's console
then held. Every check that fails is
written to standard error. Exit status: 0 when every check held, 1 when one
failed, 2 when the browser could not be driven.
"""

import argparse
import base64
import hashlib
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browsers import Chromium, Firefox  # noqa: E402
from page_in_browser import Failure, wait_for  # noqa: E402

# What the injection marks the page with, were any of it to run.
MARK = "document.documentElement.dataset.injected"
INJECTED = """
<base href="{elsewhere}">
<script id="injected-script">{mark} = "script";</script>
<img id="injected-image" src="x" alt="" onerror='{mark} = "handler";'>
<form id="injected-form" method="post" action="{server}form">
<input name="secret" value="what the learner typed"><button>Send</button>
</form>
""".format(mark=MARK, elsewhere="{server}elsewhere/", server="{server}")

# The breaches of the policy that the page reports, from the start of the
# test's listening (the listener added by the driver, which the policy does
# not govern).
LISTEN = """
window.policyBreaches = [];
document.addEventListener("securitypolicyviolation", function (e) {
  window.policyBreaches.push(e.effectiveDirective || e.violatedDirective);
});
return true;
"""
HEAD = """
var elements = Array.prototype.map.call(document.head.children, function (e) {
  return e.tagName.toLowerCase() + (e.getAttribute("charset") ? " charset" : "") +
    (e.getAttribute("http-equiv") ? " " + e.getAttribute("http-equiv").toLowerCase() : "");
});
var policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
var scripts = Array.prototype.filter.call(document.scripts, function (s) {
  return !s.type || /^(text\\/javascript|module)$/i.test(s.type.trim());
}).map(function (s) { return s.textContent; });
return JSON.stringify({ head: elements.slice(0, 2), policy: policy ? policy.content : null,
                        scripts: scripts });
"""
LINKS = """
return JSON.stringify({
  base: document.baseURI.split("#")[0], page: location.href.split("#")[0],
  links: Array.prototype.map.call(document.querySelectorAll("a[href]"), function (a) {
    return [a.getAttribute("href"), a.href];
  })
});
"""
# The same handler, added once the page has loaded; its error event is
# seen by a listener of the driver's own, so that the check cannot pass
# only because the image never failed.
INJECT_LATER = """
var image = document.createElement("div");
image.innerHTML = '<img id="later-image" src="y" alt="" onerror=\\'%s = "later handler";\\'>';
image.firstChild.addEventListener("error", function () { window.laterError = true; });
document.body.appendChild(image);
return true;
""" % MARK


def hash_source(text):
    """The policy's source for a script of TEXT, computed as the browser
    hashes what it read."""
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-%s'" % base64.b64encode(digest).decode("ascii")


class Server:
    """A web server on 127.0.0.1 that serves the pages by name and writes
    down every other request, the form's among them."""

    def __init__(self, pages):
        self.pages = pages  # path -> file
        self.others = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = urllib.parse.unquote(self.path.split("?")[0].split("#")[0])
                if path in server.pages:
                    with open(server.pages[path], "rb") as f:
                        body = f.read()
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                else:
                    server.others.append("GET " + self.path)
                    body = b"not here"
                    self.send_response(404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                server.others.append("POST %s %s" % (self.path, self.rfile.read(length).decode("latin-1")))
                body = b"<p>received</p>"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = "http://127.0.0.1:%d/" % self.http.server_address[1]
        self.thread = threading.Thread(target=self.http.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.http.shutdown()
        self.http.server_close()
        self.thread.join()


def injected_copy(page, server, copy):
    """A copy of PAGE at COPY with INJECTED at the start of its <body>."""
    with open(page, encoding="utf-8", newline="") as f:
        text = f.read()
    body = re.compile(r"<body[^>]*>", re.I).search(text, text.lower().index("</head>"))
    if not body:
        raise Failure("%s has no <body>" % page)
    text = text[:body.end()] + INJECTED.format(server=server) + text[body.end():]
    with open(copy, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def fixture(helper, folder):
    """A page that HELPER gives its hashes, whose script the browser reads
    otherwise than its bytes: CR LF and a lone CR as LF, NUL as U+FFFD."""
    script = ('\r\nvar shown = document.getElementById("status");\r'
              '/* \0 */ shown.textContent = "ran: " + JSON.parse(document.getElementById("data")'
              '.textContent).word;\r\nshown.dataset.state = "exited";\n')
    page = ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; '
            'script-src %SCRIPT_HASHES%; img-src data:; base-uri \'none\'; form-action \'none\'">\n'
            '<link rel="icon" href="data:,">\n'
            '<title>A script with other line ends</title>\n</head>\n<body>\n'
            '<p id="status">not run</p>\n'
            '<script type="application/json" id="data">{"word": "Übung"}</script>\n'
            '<script>' + script + '</script>\n</body>\n</html>\n')
    unhashed = os.path.join(folder, "fixture.unhashed")
    made = os.path.join(folder, "fixture.html")
    # With an inline handler, which its policy would block, it is not made.
    with open(unhashed, "w", encoding="utf-8", newline="") as f:
        f.write(page.replace('<p id="status">', '<p id="status" onclick="this.hidden = true">'))
    refused = subprocess.run([sys.executable, helper, unhashed, made], stderr=subprocess.PIPE)
    refused = refused.returncode == 1 and b"onclick" in refused.stderr and not os.path.exists(made)
    with open(unhashed, "w", encoding="utf-8", newline="") as f:
        f.write(page)
    subprocess.run([sys.executable, helper, unhashed, made], check=True)
    return made, refused


def main():
    for name in ("SIGTERM", "SIGHUP", "SIGINT"):
        signal.signal(getattr(signal, name), lambda number, frame: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument("--browser", choices=["chromium", "firefox"], required=True)
    parser.add_argument("--browser-program", "--program", dest="program", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--page", action="append", default=[])
    parser.add_argument("--fragment", action="append", default=[])
    parser.add_argument("--ran", action="append", default=[])
    parser.add_argument("--out", required=True)
    parser.add_argument("--wait", type=float, default=20)
    options = parser.parse_args()
    if not options.page or not len(options.page) == len(options.fragment) == len(options.ran):
        parser.error("give each --page its --fragment and --ran")

    out = os.path.abspath(options.out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    base_tmp = tempfile.gettempdir()
    if len(os.fsencode(base_tmp)) > 32 and os.access("/tmp", os.W_OK | os.X_OK):
        base_tmp = "/tmp"  # a socket's path must stay short (see page_in_browser.py)
    scratch = tempfile.mkdtemp(prefix="assignops-policy.", dir=base_tmp)
    failures = []
    server = driven = None
    try:
        copies = os.path.join(scratch, "injected")
        os.makedirs(copies)
        served = {}
        cases = []  # (name, built page, its copy, fragment, selector)
        for page, fragment, ran in zip(options.page, options.fragment, options.ran):
            name = os.path.basename(page)
            cases.append((name, os.path.abspath(page), os.path.join(copies, name), fragment, ran))
            served["/built/" + name] = os.path.abspath(page)
            served["/injected/" + name] = os.path.join(copies, name)
        made, refused = fixture(os.path.abspath(options.helper), scratch)
        if not refused:
            failures.append("%s made a page with an inline handler, or did not say why not" % options.helper)
        served["/fixture.html"] = made
        server = Server(served)
        for name, page, copy, _, _ in cases:
            injected_copy(page, server.base, copy)

        with open(os.path.join(out, options.browser + ".log"), "wb") as log:
            driven = (Chromium if options.browser == "chromium" else Firefox)(
                options.program, scratch, log, 1280, 900)

            def url(where, path, kind):
                if where == "file":
                    return "file://" + urllib.parse.quote(path)
                return server.base + kind + "/" + urllib.parse.quote(os.path.basename(path))

            def load(case, address, selector):
                """Opens ADDRESS and waits until SELECTOR matches; what the
                browser's console then holds."""
                driven.open(address)
                script = ("return document.readyState === 'complete' && "
                          "!!document.querySelector(%s);" % json.dumps(selector))
                try:
                    wait_for(lambda: driven.evaluate(script), options.wait, "the page to run")
                except Failure:
                    failures.append("%s: its scripts never ran (%s does not match)" % (case, selector))
                with open(os.path.join(out, case + ".png"), "wb") as f:
                    f.write(driven.screenshot())
                console = driven.console()
                with open(os.path.join(out, case + ".console"), "w", encoding="utf-8") as f:
                    f.write("".join(" ".join(e.split()) + "\n" for e in console))
                return console

            def check(case, what, holds, evidence=""):
                if not holds:
                    failures.append("%s: %s%s" % (case, what, " (%s)" % evidence if evidence else ""))

            for where in ("file", "served"):
                for name, page, copy, fragment, selector in cases:
                    case = "%s-built-%s" % (name, where)
                    console = load(case, url(where, page, "built") + fragment, selector)
                    check(case, "the browser reports nothing blocked", not console, "; ".join(console))
                    check(case, "it asks the server for nothing", not server.others, server.others)
                    del server.others[:]
                    seen = json.loads(driven.evaluate(HEAD))
                    check(case, "the policy comes first in <head> after <meta charset>",
                          seen["head"] == ["meta charset", "meta content-security-policy"], seen["head"])
                    policy = seen["policy"] or ""
                    for script in seen["scripts"]:
                        check(case, "the policy has the hash of its script that starts %r" % script[:60],
                              hash_source(script) in policy, policy[:300])

                    case = "%s-injected-%s" % (name, where)
                    console = load(case, url(where, copy, "injected") + fragment, selector)
                    reports = {"the injected script": r"inline script|script-src-elem",
                               "the injected handler": r"event handler|script-src-attr",
                               "the <base>": r"base-uri"}

                    def reported(console):
                        return all(any(re.search(pattern, e) for e in console)
                                   for pattern in reports.values())
                    if not reported(console):
                        # (A report may come after the page has run.)
                        try:
                            console = wait_for(lambda: reported(driven.console()) and driven.console(),
                                               options.wait, "the browser's reports")
                        except Failure:
                            console = driven.console()
                    mark = driven.evaluate("return %s || null;" % MARK)
                    check(case, "nothing injected ran", mark is None, "it marked the page: %s" % mark)
                    for what, pattern in reports.items():
                        check(case, "the browser reports %s blocked" % what,
                              any(re.search(pattern, e) for e in console), "; ".join(console))
                    links = json.loads(driven.evaluate(LINKS))
                    check(case, "the page is its own base", links["base"] == links["page"], links["base"])
                    check(case, "the page has links to follow", links["links"])
                    for written, followed in links["links"]:
                        check(case, "its link %s leads where it did" % written,
                              followed == urllib.parse.urljoin(links["page"], written), followed)

                    driven.evaluate(LISTEN)
                    driven.evaluate(INJECT_LATER)
                    try:
                        wait_for(lambda: driven.evaluate("return !!window.laterError;"), options.wait,
                                 "the added image's error event")
                    except Failure as problem:
                        check(case, "the added image fails to load", False, problem)
                    breaches = driven.evaluate("return window.policyBreaches;")
                    mark = driven.evaluate("return %s || null;" % MARK)
                    check(case, "the handler added through the DOM did not run", mark is None, mark)
                    check(case, "and the page reports it blocked",
                          any(b.startswith("script-src") for b in breaches), breaches)

                    # The form, sent by a click on its button.
                    driven.click("#injected-form button")
                    try:
                        wait_for(lambda: server.others or driven.evaluate(
                            "return !!window.policyBreaches && "
                            "window.policyBreaches.indexOf('form-action') !== -1;"),
                            options.wait, "the form to be sent or blocked")
                    except Failure as problem:
                        check(case, "the form is sent or blocked", False, problem)
                    check(case, "the form sent nothing, and nothing else was asked for",
                          not server.others, server.others)
                    still = driven.evaluate("return location.href.split('#')[0];")
                    check(case, "the page is still there", still == links["page"], still)
                    del server.others[:]

                case = "fixture-" + where
                address = "file://" + urllib.parse.quote(made) if where == "file" else server.base + "fixture.html"
                console = load(case, address, '#status[data-state="exited"]')
                check(case, "the browser reports nothing blocked", not console, "; ".join(console))
                said = driven.evaluate('return document.getElementById("status").textContent;')
                check(case, "its script read its data", said == "ran: Übung", said)
    except (Failure, OSError, subprocess.CalledProcessError) as problem:
        print("page_policy_in_browser.py: %s: %s" % (options.browser, problem), file=sys.stderr)
        return 2
    finally:
        if driven is not None:
            driven.close()
        if server is not None:
            server.close()
        shutil.rmtree(scratch, ignore_errors=True)

    for failure in failures:
        print("FAILED " + failure, file=sys.stderr)
    if failures:
        print("screenshots in " + out, file=sys.stderr)
        return 1
    print("ok: %s: each page runs its own scripts, and blocks an injected script, handler, "
          "<base> and form" % options.browser)
    return 0


if __name__ == "__main__":
    sys.exit(main())
