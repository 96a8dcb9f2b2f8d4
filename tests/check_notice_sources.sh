#!/bin/sh
# Checks the notices' quotes and licence texts against the files they come
# from, in the source of the libraries the program links: the GNU C
# Library's (Debian's glibc-source) and GCC's (gcc-12-source, the tarball
# GCC was built from). tests/notice-sources.txt names, for each section,
# the files its quotes come from:
# - every quoted paragraph of a section (its lines set in by three spaces)
#   is, word for word, part of a paragraph of one of its files' opening
#   comments, so a quote cannot be rewritten;
# - every paragraph of those comments that the table's last field matches
#   is quoted whole, so a notice or an exception cannot be left out;
# - every licence text of packaging/licenses whose upstream file
#   (packaging/licenses/REFERENCES) is in one of these sources is that file,
#   byte for byte, so a text and its digest cannot be changed together.
# Only the files named are taken out of each tarball, once, into WORK. A
# file of a library that no tarball here holds (Emscripten's, whose
# installed sources are the ones it builds its libraries from) is named by
# its installed path, with "installed" for its source; one that is no
# source code (a Debian copyright file) is read as paragraphs of text.
#
#   check_notice_sources.sh PACKAGING_DIR TABLE WORK GCC_VERSION [GLIBC_VERSION]
#
# GCC_VERSION is the compiler's (12.2.0), GLIBC_VERSION the linked C
# library's upstream version (by default libc6-dev's): the sources the
# table names must be those.

export LC_ALL=C
here=$(dirname "$0")
. "$here/verdict.sh"

packaging=$1 table=$2 work=$3 gcc_version=$4 glibc_version=${5:-}
[ -r "$table" ] || fail "cannot read $table"
if [ -z "$glibc_version" ]; then
    glibc_version=$(dpkg-query -W -f='${Version}\n' libc6-dev 2>/dev/null | head -n 1 | sed 's/-[^-]*$//')
    [ -n "$glibc_version" ] || skip "libc6-dev is not installed, so the C library's version is unknown"
fi
mkdir -p "$work" || exit 1
rows=$(sed -e '/^#/d' -e '/^[[:space:]]*$/d' "$table")
[ -n "$rows" ] || fail "$table names no files"

# The tarball of each source, and the files wanted from it.
tarball_of() {
    case $1 in
        "gcc-$gcc_version") echo "/usr/src/gcc-${gcc_version%%.*}/gcc-$gcc_version-dfsg.tar.xz" ;;
        "glibc-$glibc_version") echo "/usr/src/glibc/glibc-$glibc_version.tar.xz" ;;
        gcc-*) fail "$table quotes $1, but the program is built by GCC $gcc_version" ;;
        glibc-*) fail "$table quotes $1, but the program links glibc $glibc_version" ;;
        *) fail "$table names a source it has no tarball for: $1" ;;
    esac
}
package_of() {
    case $1 in gcc-*) echo "gcc-${gcc_version%%.*}-source" ;; *) echo glibc-source ;; esac
}
sources=$(printf '%s\n' "$rows" | awk '$2 != "installed" { print $2 }' | sort -u)
for source in $sources; do
    tarball=$(tarball_of "$source") || fail "${tarball#FAIL: }"
    [ -r "$tarball" ] || skip "no $tarball (sudo apt-get install $(package_of "$source"))"
    {
        printf '%s\n' "$rows" | awk -v s="$source" '$2 == s { print s "/" $3 }'
        sed -n "s|^[^#][^ ]*[ ]*[0-9a-f]*[ ]*\($source/[^ ]*\).*|\1|p" "$packaging/licenses/REFERENCES"
    } | sort -u >"$work/$source.wanted"
    # Taken out again only when the list or the tarball changed.
    ls -l "$tarball" >>"$work/$source.wanted"
    if ! cmp -s "$work/$source.wanted" "$work/$source.taken" 2>/dev/null; then
        rm -rf "${work:?}/$source" "$work/$source.taken"
        sed '$d' "$work/$source.wanted" >"$work/$source.names"
        xz -dc "$tarball" | tar -C "$work" -xf - -T "$work/$source.names" ||
            fail "cannot take $(tr '\n' ' ' <"$work/$source.names") out of $tarball"
        mv "$work/$source.wanted" "$work/$source.taken"
    fi
done

# An installed file comes with the package that installs its library.
for file in $(printf '%s\n' "$rows" | awk '$2 == "installed" { print $3 }'); do
    [ -r "$file" ] || skip "no $file (sudo apt-get install $(dpkg-query -S "$file" 2>/dev/null | sed 's/:.*//' | grep . || echo "the package that holds it"))"
done

# The paragraphs of a source file's opening comments, one a line, their
# comment marks taken off and their white space made single spaces, each
# after the number of its comment (from 0) and a tab.
paragraphs() {
    awk '
        BEGIN { comment = 0 }
        function flush() { if (para != "") print comment "\t" para; para = "" }
        function add(text) {
            gsub(/[ \t]+/, " ", text); sub(/^ /, "", text); sub(/ $/, "", text)
            if (text == "") { flush(); return }
            para = para == "" ? text : para " " text
        }
        {
            line = $0
            if (!inside) {
                if (line ~ /^[ \t]*$/) { flush(); if (slashes) comment++; slashes = 0; next }
                if (line ~ /^[ \t]*\/\//) { sub(/^[ \t]*\/\/+/, "", line); add(line); slashes = 1; next }
                if (line !~ /^[ \t]*\/\*/) { flush(); exit }
                if (slashes) comment++
                slashes = 0
                sub(/^[ \t]*\/\*+/, "", line)
                inside = 1
            } else {
                sub(/^[ \t]*\*+( |$)/, "", line)
            }
            if (line ~ /\*\//) { sub(/\*\/.*/, "", line); add(line); flush(); inside = 0; comment++; next }
            add(line)
        }
        END { flush() }
    ' "$1"
}
# The paragraphs of a file of text, the same way, all of them comment 0.
text_paragraphs() {
    awk '
        function flush() { if (para != "") print 0 "\t" para; para = "" }
        /^[ \t]*$/ { flush(); next }
        { text = $0; gsub(/[ \t]+/, " ", text); sub(/^ /, "", text); sub(/ $/, "", text)
          para = para == "" ? text : para " " text }
        END { flush() }
    ' "$1"
}
# The paragraphs a section quotes, the same way.
quotes() {
    awk '
        function flush() { if (para != "") print para; para = ""; quoting = 0 }
        function add(text) {
            gsub(/[ \t]+/, " ", text); sub(/^ /, "", text); sub(/ $/, "", text)
            para = para == "" ? text : para " " text
        }
        /^#/ { next }
        /^   [^ ]/ { add($0); quoting = 1; next }
        quoting && /^    / { add($0); next }
        { flush() }
        END { flush() }
    ' "$1"
}

failures=0
problem() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Each section the table names, and each section that quotes anything.
sections=$( {
    printf '%s\n' "$rows" | awk '{ print $1 }'
    for file in "$packaging"/notices/*.txt; do
        [ -n "$(quotes "$file")" ] && basename "$file" .txt
    done
} | sort -u)
for section in $sections; do
    notice=$packaging/notices/$section.txt
    [ -r "$notice" ] || { problem "$table names section $section, which has no $notice"; continue; }
    quotes "$notice" >"$work/quoted"
    : >"$work/source-paragraphs"
    for row in $(printf '%s\n' "$rows" | awk -v s="$section" '$1 == s { print NR }'); do
        line=$(printf '%s\n' "$rows" | sed -n "${row}p")
        source=$(echo "$line" | awk '{ print $2 }') file=$(echo "$line" | awk '{ print $3 }')
        wanted=$(echo "$line" | sed 's/^[^ ]*  *[^ ]*  *[^ ]*  *//')
        if [ "$source" = installed ]; then
            path=$file source=${file%/*} file=${file##*/}
        else
            path=$work/$source/$file
            [ -r "$path" ] || { problem "section $section quotes $source/$file, which $(tarball_of "$source") does not hold"; continue; }
        fi
        case $(sed -n '/[^[:space:]]/{p;q;}' "$path") in
            [[:space:]]*/[/*]* | /[/*]*) paragraphs "$path" >"$work/paragraphs" ;;
            *) text_paragraphs "$path" >"$work/paragraphs" ;;
        esac
        cut -f 2- "$work/paragraphs" >>"$work/source-paragraphs"
        [ "$wanted" = - ] && continue
        # (. is every paragraph of the first comment.)
        awk -F '\t' -v re="$wanted" 're == "." ? $1 == 0 : $2 ~ re { print $2 }' "$work/paragraphs" >"$work/wanted"
        [ -s "$work/wanted" ] || problem "no paragraph of $source/$file's opening comments matches /$wanted/ (tests/notice-sources.txt)"
        while IFS= read -r paragraph; do
            grep -qxF -e "$paragraph" "$work/quoted" ||
                problem "section $section does not quote this paragraph of $source/$file whole: $paragraph"
        done <"$work/wanted"
    done
    while IFS= read -r paragraph; do
        grep -qF -e "$paragraph" "$work/source-paragraphs" ||
            problem "section $section quotes words that none of its files (tests/notice-sources.txt) has: $paragraph"
    done <"$work/quoted"
    # Each copyright holder it names for the Debian copyright file, with
    # years, is one that a copyright notice of its files names.
    sed -n 's/^#debian-copyright [0-9][0-9, -]* \(.*\)$/\1/p' "$notice" | while IFS= read -r holder; do
        grep 'Copyright' "$work/source-paragraphs" | grep -qF -e "$holder" ||
            echo "section $section names $holder as a copyright holder, but no copyright notice of its files (tests/notice-sources.txt) does"
    done >"$work/holders"
    while IFS= read -r message; do problem "$message"; done <"$work/holders"
done

# The licence texts whose upstream files are in these sources.
checked=0
while read -r license digest upstream _; do
    case $license in '#'*|'') continue ;; esac
    for source in $sources; do
        case $upstream in
            "$source"/*)
                if cmp -s "$packaging/licenses/$license" "$work/$upstream"; then
                    checked=$((checked + 1))
                else
                    problem "packaging/licenses/$license is not $upstream, whose text it claims to be (sha256 $digest in REFERENCES)"
                fi
                ;;
        esac
    done
done <"$packaging/licenses/REFERENCES"
[ "$checked" -gt 0 ] || problem "REFERENCES names no licence text from $(echo "$sources" | tr "\n" " ")"

[ "$failures" -eq 0 ] || fail "$failures of the notices' quotes and licence texts do not match their sources"
echo "ok: every quote of the notices, and $checked licence texts, match $(echo "$sources" | tr "\n" " ")"
