"""Opens the web page in a real browser and writes down what a learner sees.

    page_in_browser.py --browser=chromium|firefox --program=PATH --url=URL
                       --out=DIR [--width=W --height=H] [--wait=SECONDS]
                       [--repeat=N] [--viewport-only]

It starts the browser headless, with a fresh profile and home of its own,
opens URL and waits until the page says how the program ended (or WAIT
seconds pass). Then it writes into DIR:
  title       the page's title
  stdout      the console pane's text of standard output, as it shows it
  stderr      the pane's text of standard error
  outcome     "exited CODE", "aborted" or "running" (it never ended)
  status      the status line, as the page words it
  source      the text of the lesson's source, as the page shows it
  requests    (Chromium) every URL the page asked for, one a line, as its
              DevTools saw them (Firefox's resource timing leaves out what a
              page loads from file://, so it is not asked)
  screenshot.png  the page as it looked, whole (or only what the window
              shows, with --viewport-only)
  timings     (Chromium, with --repeat) for each of N more loads of the
              page, the milliseconds from the start of its navigation to the
              eleventh line in the console pane, one a line (for
              bench/web_page.sh; no test reads them)
The browser and everything it started have ended, and the profile is gone,
when this returns. Exit status: 0 when everything was written down, 2 when
the browser could not be driven.

Chromium is driven through its DevTools protocol (with Debian's
python3-websocket), Firefox through its own Marionette protocol, which is
JSON over TCP, each message preceded by its length and a colon.
"""

import argparse
import base64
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
// Each line the program wrote is one element of the console pane, of its
// stream's class, without its line break.
var stderr = "";
if (pane) pane.querySelectorAll(".out.stderr").forEach(function (e) { stderr += e.textContent + "\\n"; });
var stdout = "";
if (pane) pane.querySelectorAll(".out.stdout").forEach(function (e) { stdout += e.textContent + "\\n"; });
return JSON.stringify({
  title: document.title,
  state: status ? status.dataset.state : "missing",
  code: status && status.dataset.code !== undefined ? status.dataset.code : null,
  status: status ? status.textContent : "",
  stdout: stdout,
  stderr: stderr,
  source: source ? source.textContent : ""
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


class Failure(Exception):
    pass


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


class Browser:
    """A browser process in a session of its own, ended by its id."""

    def __init__(self, command, home, log):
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

    def end(self, gracefully=None):
        if gracefully is not None and self.process.poll() is None:
            try:
                gracefully()
                self.process.wait(timeout=10)
            except Exception:
                pass
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # Whatever the browser started itself is in its session: its
        # helpers leave with it, and any that did not are ended here.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def chromium(program, url, width, height, wait, scratch, log, repeat=0, whole=True):
    import websocket  # Debian's python3-websocket

    profile = os.path.join(scratch, "profile")
    command = [program, "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--disable-quic", "--no-default-browser-check",
               "--remote-debugging-port=0", "--user-data-dir=" + profile,
               "--window-size=%d,%d" % (width, height), "about:blank"]
    if os.geteuid() == 0:
        # Chromium will not start its sandbox as root.
        command.insert(1, "--no-sandbox")
    browser = Browser(command, scratch, log)
    page = None
    try:
        active = os.path.join(profile, "DevToolsActivePort")
        port = wait_for(lambda: os.path.exists(active) and
                        open(active).read().split("\n")[0].strip(), 30, "Chromium's DevTools port",
                        browser)
        targets = wait_for(lambda: [t for t in json.load(urllib.request.urlopen(
            "http://127.0.0.1:%s/json/list" % port, timeout=5)) if t.get("type") == "page"],
            30, "Chromium's first tab")
        page = websocket.create_connection(targets[0]["webSocketDebuggerUrl"], timeout=30,
                                           suppress_origin=True)
        counter = [0]
        requests = []

        def call(method, **params):
            counter[0] += 1
            page.send(json.dumps({"id": counter[0], "method": method, "params": params}))
            while True:
                message = json.loads(page.recv())
                if message.get("method") == "Network.requestWillBeSent":
                    requests.append(message["params"]["request"]["url"])
                if message.get("id") == counter[0]:
                    if "error" in message:
                        raise Failure("%s: %s" % (method, message["error"]))
                    return message["result"]

        def evaluate(script):
            result = call("Runtime.evaluate", expression="(function () {" + script + "})()",
                          returnByValue=True)
            return result["result"].get("value")

        call("Network.enable")
        call("Page.enable")
        call("Emulation.setDeviceMetricsOverride", width=width, height=height,
             deviceScaleFactor=1, mobile=width < 600)
        call("Page.navigate", url=url)
        try:
            wait_for(lambda: evaluate(FINISHED), wait, "the page to say how the program ended")
        except Failure:
            pass
        seen = json.loads(evaluate(READ_PAGE))
        shot = call("Page.captureScreenshot", format="png", captureBeyondViewport=whole)["data"]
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


def firefox(program, url, width, height, wait, scratch, log, whole=True):
    profile = os.path.join(scratch, "profile")
    os.makedirs(profile)
    # A profile that listens for Marionette on a port of its choosing, which
    # it writes into MarionetteActivePort, and asks nothing of the network.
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
    with open(os.path.join(profile, "user.js"), "w") as prefs:
        for name, value in preferences.items():
            prefs.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
    browser = Browser([program, "--headless", "--marionette", "--no-remote",
                       "--profile", profile, "about:blank"], scratch, log)
    driver = None
    try:
        active = os.path.join(profile, "MarionetteActivePort")
        port = wait_for(lambda: os.path.exists(active) and open(active).read().strip(),
                        60, "Firefox's Marionette port", browser)
        driver = Marionette(int(port))
        driver.call("WebDriver:NewSession", capabilities={"pageLoadStrategy": "normal"})
        driver.call("WebDriver:SetWindowRect", width=width, height=height)
        driver.call("WebDriver:Navigate", url=url)

        def evaluate(script):
            return driver.call("WebDriver:ExecuteScript", script=script, args=[])["value"]
        try:
            wait_for(lambda: evaluate(FINISHED), wait, "the page to say how the program ended")
        except Failure:
            pass
        seen = json.loads(evaluate(READ_PAGE))
        shot = driver.call("WebDriver:TakeScreenshot", full=whole)["value"]
        return seen, base64.b64decode(shot)
    finally:
        def close():
            if driver is not None:
                driver.call("Marionette:Quit")
        browser.end(close)
        if driver is not None:
            driver.socket.close()


def stop(signal_number, frame):
    # Stopped from outside: leave through the finally clauses, which end
    # the browser and remove its profile.
    raise SystemExit(1)


def main():
    for name in ("SIGTERM", "SIGHUP", "SIGINT"):
        signal.signal(getattr(signal, name), stop)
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
    options = parser.parse_args()

    options.out = os.path.abspath(options.out)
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
    for name in ("title", "stdout", "stderr", "status", "source"):
        write(name, seen[name])
    if seen["state"] == "exited":
        write("outcome", "exited %s\n" % seen["code"])
    else:
        write("outcome", "%s\n" % seen["state"])
    if "timings" in seen:
        write("timings", "".join("%.1f\n" % ms for ms in seen["timings"]))
    if "requests" in seen:
        write("requests", "".join(url + "\n" for url in seen["requests"]))
    with open(os.path.join(options.out, "screenshot.png"), "wb") as out:
        out.write(shot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
