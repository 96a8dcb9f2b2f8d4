#!/bin/sh
# What the web page costs a learner: its size, as it travels (gzip -9), and
# the time from the start of its loading to the eleventh line on screen in
# headless Chromium, opened from file://.
#
#   bench/web_page.sh PATH/TO/assignops.html [LOADS]
#
# The page is everything it loads: it fetches nothing else (its tests check
# that). LOADS (default 21) loads of it in one browser; the median and the
# range. The aim is under 150 KB gzipped and under 150 ms; a benchmark
# reports, it never fails for a figure, and it builds nothing.

page=${1:?usage: bench/web_page.sh PATH/TO/assignops.html [LOADS]}
loads=${2:-21}
here=$(dirname "$0")
[ -r "$page" ] || { echo "web_page.sh: cannot read $page" >&2; exit 2; }
chromium=$(command -v chromium) || { echo "web_page.sh: chromium is not installed" >&2; exit 2; }
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) || { echo "web_page.sh: no python3" >&2; exit 2; }

raw=$(wc -c <"$page")
packed=$(gzip -9n <"$page" | wc -c)
echo "size: $raw bytes, $packed bytes gzipped (-9): $((packed / 1024)) KiB"

work=$(mktemp -d "${TMPDIR:-/tmp}/assignops-bench.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
page=$(cd "$(dirname "$page")" && pwd)/$(basename "$page")
url=file://$(printf '%s' "$page" | "$python" -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.stdin.read()), end="")')
"$python" "$here/../tests/page_in_browser.py" --browser=chromium --program="$chromium" \
    --url="$url" --out="$work" --repeat="$loads" >"$work/driver.log" 2>&1 || {
    cat "$work/driver.log" >&2
    exit 2
}
sort -n "$work/timings" | awk -v loads="$loads" '
{ t[NR] = $1 }
END {
    median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "eleven lines on screen: %.1f ms after the page began to load (median of %d loads in headless Chromium, from %.1f to %.1f)\n", median, NR, t[1], t[NR]
}'
