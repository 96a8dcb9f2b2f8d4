"""Lighthouse's performance audit of the explore page, as a phone opens it
from a web server (Lighthouse's own mobile emulation and throttling):

    explore_lighthouse.py LIGHTHOUSE CHROMIUM PAGE [RUNS]

LIGHTHOUSE is Lighthouse's command (npm's lighthouse), CHROMIUM the browser
it drives. The page is served from 127.0.0.1 by a server this script starts
and stops, gzip-compressed as web hosts send HTML to a browser that accepts
it. Prints the score, first contentful paint and the rest of each run's
figures, and the median score; it checks nothing.
"""

import functools
import gzip
import http.server
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import urllib.parse


class Compressing(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.translate_path(self.path)
        if not os.path.isfile(path) or "gzip" not in self.headers.get("Accept-Encoding", ""):
            return super().do_GET()
        with open(path, "rb") as f:
            body = gzip.compress(f.read(), 9, mtime=0)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def end_session(session):
    """Ends every process still in SESSION (Lighthouse's, which its Chromium
    joins in a process group of its own), by its id."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, encoding="utf-8", errors="replace") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:
            try:
                os.kill(int(entry), signal.SIGKILL)
            except OSError:
                pass


def main():
    lighthouse, chromium, page = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    page = os.path.abspath(page)
    handler = functools.partial(Compressing, directory=os.path.dirname(page))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/%s" % (server.server_address[1], urllib.parse.quote(os.path.basename(page)))
    environment = dict(os.environ, CHROME_PATH=chromium)
    scores = []
    try:
        with tempfile.TemporaryDirectory() as work:
            for run in range(runs):
                report = os.path.join(work, "report-%d.json" % run)
                command = [lighthouse, url, "--only-categories=performance", "--output=json",
                           "--output-path=" + report, "--quiet",
                           "--chrome-flags=--headless=new --no-sandbox --user-data-dir=" +
                           os.path.join(work, "profile-%d" % run)]
                process = subprocess.Popen(command, env=environment, start_new_session=True)
                try:
                    process.wait(timeout=240)
                except subprocess.TimeoutExpired:
                    print("lighthouse took more than 240 s: run %d left out" % run, file=sys.stderr)
                    continue
                finally:
                    end_session(process.pid)
                    process.wait()
                if process.returncode != 0 or not os.path.exists(report):
                    print("lighthouse failed (%d): run %d left out" % (process.returncode, run), file=sys.stderr)
                    continue
                with open(report, encoding="utf-8") as f:
                    audits = json.load(f)
                score = round(audits["categories"]["performance"]["score"] * 100)
                scores.append(score)
                figures = ", ".join("%s %s" % (name, audits["audits"][key]["displayValue"]) for name, key in (
                    ("first contentful paint", "first-contentful-paint"),
                    ("largest contentful paint", "largest-contentful-paint"),
                    ("total blocking time", "total-blocking-time"),
                    ("speed index", "speed-index")))
                print("Lighthouse %s (mobile), run %d: performance %d; %s" % (
                    audits["lighthouseVersion"], run + 1, score, figures))
    finally:
        server.shutdown()
        server.server_close()
    if not scores:
        return 2
    print("Lighthouse performance (mobile): median %s of %d runs" % (statistics.median(scores), len(scores)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
