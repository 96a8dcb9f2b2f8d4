#!/bin/sh
# What the explore page costs a learner: its size, as it travels (gzip -9),
# with both standards' programs inside it, and the time from pressing Run
# to the program's end (its last line, or the check's report) in headless
# Chromium, opened from file://, as the page itself measures it.
#
#   bench/explore_page.sh PATH/TO/explore.html [RUNS]
#
# RUNS (default 21) runs in one page, typed in and started with Enter as a
# learner would, a = 21 and a = 46341 in turn (the lesson's eleven lines,
# and the overflow report at step 4); the median and the range of each.
# The aims are at most 300 KB gzipped and at most 100 ms; a benchmark
# reports, it never fails for a figure, and it builds nothing.

page=${1:?usage: bench/explore_page.sh PATH/TO/explore.html [RUNS]}
runs=${2:-21}
here=$(dirname "$0")
[ -r "$page" ] || { echo "explore_page.sh: cannot read $page" >&2; exit 2; }
chromium=$(command -v chromium) || { echo "explore_page.sh: chromium is not installed" >&2; exit 2; }
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) || { echo "explore_page.sh: no python3" >&2; exit 2; }

raw=$(wc -c <"$page")
packed=$(gzip -9n <"$page" | wc -c)
echo "size: $raw bytes, $packed bytes gzipped (-9): $((packed / 1024)) KiB, both standards' programs"

work=$(mktemp -d "${TMPDIR:-/tmp}/assignops-bench.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
"$python" "$here/../tests/explore_in_browser.py" --browser=chromium --browser-program="$chromium" \
    --page="$page" --out="$work" --bench="$runs" >"$work/driver.log" 2>&1 || {
    cat "$work/driver.log" >&2
    exit 2
}
# Odd runs (the first, third, ...) are a = 21, even ones a = 46341.
for kind in 1 0; do
    awk -v kind="$kind" 'NR % 2 == kind' "$work/timings" | sort -n | awk -v kind="$kind" '
    { t[NR] = $1 }
    END {
        median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        what = kind ? "a = 21, to the eleventh line and exit status 0" : "a = 46341, to the report at step 4"
        printf "Run to the end, %s: %.1f ms (median of %d runs in headless Chromium, from %.1f to %.1f)\n", what, median, NR, t[1], t[NR]
    }'
done
