#!/bin/sh
# Checks third-party notices as they ship against the link map of the
# program they ship with:
# - every file the link took in from a library matches exactly one line of
#   the coverage table (a line naming the file exactly wins over patterns;
#   two of one kind are a fault, however they are ordered);
# - the notices hold that line's section, and the section's text names what
#   the line covers: the member when the line names one, else the archive
#   or object file;
# - the notices hold the section's own text (the notices it quotes from
#   upstream among it) and, whole, the licence texts it needs;
# - the notices hold no section that nothing linked in needs;
# - the Debian copyright file, when given, has the Files paragraph of each
#   section that has one, and no other.
#
#   check_notices.sh MAP TABLE SECTIONS_DIR NOTICES [COPYRIGHT]
#
# SECTIONS_DIR holds the sections (NAME.txt) with the licences each needs;
# the licence texts themselves are in SECTIONS_DIR/../licenses.
#
# Exit status: 0 passed, 1 failed.

# The output of readelf, dpkg and the link map is read as the C locale
# writes it, whatever the caller's.
export LC_ALL=C

map=$1 table=$2 sections_dir=$3 notices=$4 copyright=${5:-}

. "$(dirname "$0")/verdict.sh"

for file in "$map" "$table" "$notices" ${copyright:+"$copyright"}; do
    [ -r "$file" ] || fail "cannot read '$file'"
done
[ -d "$sections_dir" ] || fail "no sections at '$sections_dir'"

work=$(mktemp -d "${TMPDIR:-/tmp}/assignops-notices.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

# ARCHIVE(MEMBER) for each archive member, then each object file loaded,
# but the build's own (under CMakeFiles/, where CMake may also gather them
# into an archive), by their base names. A member's line may go on with
# the file that asked for it: only its first field counts.
# The map's headings are in the language of whoever linked, so they are not
# read: a line that begins with ARCHIVE(MEMBER) is only ever one of the
# members included, and LOAD is a word of the linker's own language.
awk '
    /^[^ \t]/ && $1 ~ /\.[aA]\(.+\)$/ && $1 !~ /^CMakeFiles\// { item = $1; sub(/.*\//, "", item); print item; next }
    /^LOAD / && $2 ~ /\.o(bj)?$/ && $2 !~ /^CMakeFiles\// { item = $2; sub(/.*\//, "", item); print item }
' "$map" | sort -u >"$work/linked"
[ -s "$work/linked" ] || fail "$map names nothing linked in; is it a link map?"

tr -d '\r' <"$notices" >"$work/notices"

# The text of section NAME: from its heading to the next heading or licence.
section_text() {
    awk -v name="$1" '
        previous ~ /^[a-z0-9-]+: / && /^-+$/ {
            heading = previous; sub(/:.*/, "", heading)
            inside = heading == name
        }
        /^=+$/ { inside = 0 }
        inside { print }
        { previous = $0 }
    ' "$work/notices"
}

failures=0
problem() {
    echo "not right: $*"
    failures=$((failures + 1))
}

: >"$work/used"
count=0
while read -r item; do
    count=$((count + 1))
    exact='' wild=''
    while read -r pattern name; do
        case $pattern in "" | "#"*) continue ;; esac
        # shellcheck disable=SC2254 # the table's patterns are patterns
        case $item in
            $pattern)
                case $pattern in
                    *[*?[]*) wild="$wild $pattern=$name" ;;
                    *) exact="$exact $pattern=$name" ;;
                esac
                ;;
        esac
    done <"$table"
    chosen=
    for kind in "$exact" "$wild"; do
        # shellcheck disable=SC2086 # words on purpose
        set -- $kind
        if [ $# -gt 1 ]; then
            problem "$item matches more than one line of $(basename "$table"):$kind"
            chosen=none
            break
        elif [ $# -eq 1 ]; then
            chosen=$1
            break
        fi
    done
    [ "$chosen" != none ] || continue
    [ -n "$chosen" ] || { problem "$item: no line of $(basename "$table") covers it"; continue; }
    pattern=${chosen%=*} section=${chosen##*=}
    echo "$section" >>"$work/used"
    text=$(section_text "$section")
    [ -n "$text" ] || { problem "$item: the notices have no section $section"; continue; }
    # What the section's text must name.
    case $pattern in
        *"("*[*?[]*")") named=${pattern%%"("*} ;;
        *"("*")") named=${pattern#*"("} named=${named%")"} ;;
        *) named=$pattern ;;
    esac
    printf '%s\n' "$text" | grep -qF "$named" ||
        problem "$item: section $section does not name $named"
done <"$work/linked"
sort -u "$work/used" -o "$work/used"

# Every section in the notices must be needed, and have its licences.
awk 'previous ~ /^[a-z0-9-]+: / && /^-+$/ { sub(/:.*/, "", previous); print previous } { previous = $0 }' \
    "$work/notices" | sort >"$work/present"
for section in $(comm -13 "$work/used" "$work/present"); do
    problem "the notices have a section $section, but nothing linked in needs it"
done
licenses_dir=$sections_dir/../licenses
while read -r section; do
    [ -r "$sections_dir/$section.txt" ] || { problem "no section file $section.txt"; continue; }
    # The section's own text, every line of it that the build does not fill
    # in: the notices and exceptions quoted from upstream among them.
    section_text "$section" >"$work/section"
    grep -v -e '^#' -e "^$section: " -e '@[A-Za-z0-9_]*@' -e '^[[:space:]]*$' \
        "$sections_dir/$section.txt" >"$work/required"
    missing=$(grep -c -v -x -F -f "$work/section" "$work/required")
    [ "$missing" -eq 0 ] ||
        problem "section $section lacks $missing lines of its text, the first: $(grep -m 1 -v -x -F -f "$work/section" "$work/required")"
    # And the licence texts it names, whole.
    # shellcheck disable=SC2013 # the licences are words on one line
    for license in $(sed -n 's/^#licenses//p' "$sections_dir/$section.txt"); do
        tr -d '\r' <"$licenses_dir/$license" | grep -v '^[[:space:]]*$' >"$work/required"
        missing=$(grep -c -v -x -F -f "$work/notices" "$work/required")
        [ "$missing" -eq 0 ] ||
            problem "section $section needs the text of $license, of which the notices lack $missing lines"
    done
    if [ -n "$copyright" ]; then
        files_line=$(sed -n 's/^#debian \(Files: .*\)$/\1/p' "$sections_dir/$section.txt")
        [ -z "$files_line" ] || grep -qxF "$files_line" "$copyright" ||
            problem "$(basename "$copyright") has no paragraph for section $section ($files_line)"
    fi
done <"$work/used"
if [ -n "$copyright" ]; then
    for file in "$sections_dir"/*.txt; do
        section=$(basename "$file" .txt)
        grep -qx "$section" "$work/used" && continue
        files_line=$(sed -n 's/^#debian \(Files: .*\)$/\1/p' "$file")
        [ -n "$files_line" ] && grep -qxF "$files_line" "$copyright" &&
            problem "$(basename "$copyright") has a paragraph for $section, which nothing linked in needs"
    done
fi

[ "$failures" -eq 0 ] || fail "$failures problems with $notices"
echo "ok: $(basename "$notices") covers all $count files linked in, in sections: $(tr '\n' ' ' <"$work/used")"
