#!/bin/sh
# The web page's fields are filled in one pass and shown as text: a home
# page or a source that holds another field's placeholder (%PROGRAM%, or
# the policy's %SCRIPT_HASHES%) stays that text, and what HTML would read as
# markup (& < > ") is escaped, in the footer's link as in the source shown.
#
#   check_page_fields.sh CMAKE WEB_PAGE_SCRIPT PYTHON WORK
#
# (PYTHON: the python3 with Pygments that highlights the source.)

cmake=$1 script=$2 python=$3 work=$4

. "$(dirname "$0")/verdict.sh"

rm -rf "$work"
mkdir -p "$work" || fail "cannot make $work"
printf '%s\n' '<head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="script-src %SCRIPT_HASHES%"></head>' \
    '<h1>%NAME% %VERSION%</h1><meta content="%DESCRIPTION%">' \
    '<p>%SOURCE_NAME%.%HOMEPAGE%</p>' '<pre>%SOURCE%</pre>' '<script>' '%PROGRAM%' '</script>' >"$work/page.html.in"
printf '%s\n' 'console.log("the module");' >"$work/module.js"
printf '%s\n' 'int main() { return 1 < 2 && 2 > 1; } // %HOMEPAGE% "%NAME%"' >"$work/main.cpp"
"$cmake" "-DTEMPLATE=$work/page.html.in" "-DMODULE=$work/module.js" "-DSOURCE=$work/main.cpp" \
    "-DPYTHON=$python" "-DPARTS=$work/parts" \
    -DSOURCE_NAME=main.cpp "-DPAGE=$work/page.html" -DNAME=assignops -DVERSION=1.0.0 \
    '-DDESCRIPTION=Shows what = & += do' '-DHOMEPAGE=https://example.org/%PROGRAM%/%SCRIPT_HASHES%/?a=1&b="<x>"' \
    -P "$script" || fail "$script could not make the page"
# The policy names the one script by its hash, and only there.
grep -Eq "^<head>.*content=\"script-src 'sha256-[A-Za-z0-9+/]{43}='\">" "$work/page.html" ||
    { head -n 1 "$work/page.html"; fail "the policy does not name the page's script by its hash"; }
# The page's own fields, line by line; the source, highlighted, is judged
# by what it must hold as text.
expected=$(printf '%s\n' '<h1>assignops 1.0.0</h1><meta content="Shows what = &amp; += do">' \
    '<p>main.cpp. They are at <a href="https://example.org/%PROGRAM%/%SCRIPT_HASHES%/?a=1&amp;b=&quot;&lt;x&gt;&quot;">https://example.org/%PROGRAM%/%SCRIPT_HASHES%/?a=1&amp;b=&quot;&lt;x&gt;&quot;</a>.</p>')
if [ "$(sed 1d "$work/page.html" | head -c "${#expected}")" != "$expected" ]; then
    printf '%s\n' "$expected" >"$work/expected"
    sed -n 2,3p "$work/page.html" | diff - "$work/expected"
    fail "the page's fields (<) are not the template filled once, as text (>)"
fi
printf '%s\n' '<script>' 'console.log("the module");' '</script>' >"$work/expected"
tail -n 3 "$work/page.html" | cmp -s - "$work/expected" ||
    { tail -n 3 "$work/page.html"; fail "the module is not the page's script, once, as it was"; }
[ "$(grep -c 'the module' "$work/page.html")" -eq 1 ] || fail "the module is in the page more than once"
# The source shown, its markup taken away and its characters read as a
# browser reads them, is the source as it is.
"$python" -c '
import html, re, sys
shown = re.search(r"<pre>(.*?)</pre>", open(sys.argv[1], encoding="utf-8").read(), re.S).group(1)
sys.stdout.write(html.unescape(re.sub(r"<[^>]*>", "", shown)))' "$work/page.html" >"$work/shown"
cmp -s "$work/shown" "$work/main.cpp" ||
    { diff "$work/shown" "$work/main.cpp"; fail "the source shown (<) is not the source (>), as text"; }
echo "ok: every field filled once, as text"
rm -rf "$work"
