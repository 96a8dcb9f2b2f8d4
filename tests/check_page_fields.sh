#!/bin/sh
# The web page's fields are filled in one pass and shown as text: a home
# page or a source that holds another field's placeholder (%PROGRAM%) stays
# that text, and what HTML would read as markup (& < > ") is escaped, in the
# footer's link as in the source shown.
#
#   check_page_fields.sh CMAKE WEB_PAGE_SCRIPT WORK

cmake=$1 script=$2 work=$3

. "$(dirname "$0")/verdict.sh"

rm -rf "$work"
mkdir -p "$work" || fail "cannot make $work"
printf '%s\n' '<h1>%NAME% %VERSION%</h1><meta content="%DESCRIPTION%">' \
    '<p>%SOURCE_NAME%.%HOMEPAGE%</p><pre>%SOURCE%</pre>' '<script>' '%PROGRAM%' '</script>' >"$work/page.html.in"
printf '%s\n' 'console.log("the module");' >"$work/module.js"
printf '%s\n' 'int main() { return 1 < 2 && 2 > 1; } // %HOMEPAGE% "%NAME%"' >"$work/main.cpp"
"$cmake" "-DTEMPLATE=$work/page.html.in" "-DMODULE=$work/module.js" "-DSOURCE=$work/main.cpp" \
    -DSOURCE_NAME=main.cpp "-DPAGE=$work/page.html" -DNAME=assignops -DVERSION=1.0.0 \
    '-DDESCRIPTION=Shows what = & += do' '-DHOMEPAGE=https://example.org/%PROGRAM%/?a=1&b="<x>"' \
    -P "$script" || fail "$script could not make the page"
expected=$(printf '%s\n' '<h1>assignops 1.0.0</h1><meta content="Shows what = &amp; += do">' \
    '<p>main.cpp. They are at <a href="https://example.org/%PROGRAM%/?a=1&amp;b=&quot;&lt;x&gt;&quot;">https://example.org/%PROGRAM%/?a=1&amp;b=&quot;&lt;x&gt;&quot;</a>.</p><pre>int main() { return 1 &lt; 2 &amp;&amp; 2 &gt; 1; } // %HOMEPAGE% &quot;%NAME%&quot;' \
    '</pre>' '<script>' 'console.log("the module");' '</script>')
if [ "$(cat "$work/page.html")" != "$expected" ]; then
    diff "$work/page.html" - <<EXPECTED
$expected
EXPECTED
    fail "the page (<) is not the template filled once, as text (>)"
fi
echo "ok: every field filled once, as text"
rm -rf "$work"
