#!/bin/sh
# What the explore page costs a learner: its size, as it travels (gzip -9),
# with every program inside it; the time from pressing Run to the program's
# end (its last line, or the check's report) in headless Chromium, opened
# from file://, as the page itself measures it; and, with Lighthouse,
# how soon a phone shows it.
#
#   bench/explore_page.sh PATH/TO/explore.html [RUNS]
#
# RUNS (default 21) runs in one page, typed in and started with Enter as a
# learner would, a = 21 and a = 46341 in turn (the lesson's eleven lines,
# and the overflow report at step 4); the first, which decompresses and
# compiles the program, and the median and the range of each kind.
# Lighthouse (npm's lighthouse, LIGHTHOUSE_VERSION below) is taken from
# $LIGHTHOUSE, else node_modules/.bin in the checkout, else npm exec (which
# fetches it once into npm's cache); LIGHTHOUSE=none leaves it out.
# The aims: at most 400 KB gzipped, Run to the end under 100 ms, Lighthouse
# mobile performance at least 95 and first contentful paint under 1.5 s. A
# benchmark reports, it never fails for a figure, and it builds nothing.

LIGHTHOUSE_VERSION=12.2.3
page=${1:?usage: bench/explore_page.sh PATH/TO/explore.html [RUNS]}
runs=${2:-21}
here=$(dirname "$0")
[ -r "$page" ] || { echo "explore_page.sh: cannot read $page" >&2; exit 2; }
chromium=$(command -v chromium) || { echo "explore_page.sh: chromium is not installed" >&2; exit 2; }
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) || { echo "explore_page.sh: no python3" >&2; exit 2; }

raw=$(wc -c <"$page")
packed=$(gzip -9n <"$page" | wc -c)
echo "size: $raw bytes, $packed bytes gzipped (-9): $((packed / 1024)) KiB, every program inside"

work=$(mktemp -d "${TMPDIR:-/tmp}/assignops-bench.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
"$python" "$here/../tests/explore_in_browser.py" --browser=chromium --browser-program="$chromium" \
    --page="$page" --out="$work" --bench="$runs" >"$work/driver.log" 2>&1 || {
    cat "$work/driver.log" >&2
    exit 2
}
echo "First Run (decompresses and compiles the program, a = 21): $(head -n 1 "$work/timings") ms"
# Odd runs (the first, third, ...) are a = 21, even ones a = 46341.
for kind in 1 0; do
    awk -v kind="$kind" 'NR > 1 && NR % 2 == kind' "$work/timings" | sort -n | awk -v kind="$kind" '
    { t[NR] = $1 }
    END {
        median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        what = kind ? "a = 21, to the eleventh line and exit status 0" : "a = 46341, to the report at step 4"
        printf "Run to the end, %s: %.1f ms (median of %d later runs in headless Chromium, from %.1f to %.1f)\n", what, median, NR, t[1], t[NR]
    }'
done

lighthouse=${LIGHTHOUSE:-}
if [ -z "$lighthouse" ] && [ -x "$here/../node_modules/.bin/lighthouse" ]; then
    lighthouse=$here/../node_modules/.bin/lighthouse
fi
if [ -z "$lighthouse" ] && command -v npm >/dev/null; then
    npm exec --yes --package="lighthouse@$LIGHTHOUSE_VERSION" -- sh -c 'command -v lighthouse' >"$work/which" 2>"$work/npm.log" &&
        lighthouse=$(cat "$work/which")
fi
if [ "$lighthouse" = none ]; then
    :
elif [ -z "$lighthouse" ]; then
    echo "Lighthouse: left out (no lighthouse, and npm could not fetch lighthouse@$LIGHTHOUSE_VERSION)"
else
    "$python" "$here/explore_lighthouse.py" "$lighthouse" "$chromium" "$page" 3
fi
