#!/bin/sh
# Makes one package from the build tree as it stands (packaging never
# builds), checks its checksum file, unpacks it the way a user would and runs
# the program from inside it.
#
#   make_and_check_package.sh --cmake=CMAKE --cpack=CPACK --config=CPACK_CONFIG
#                    [--build-config=CONFIG] --generator=TGZ|DEB|ZIP --work=DIR
#                    --documents=LIST
#                    [--notices=NOTICES [--copyright=COPYRIGHT] [--built-using=FACTS]]
#                    [--readelf=READELF --library-root=DIR]
#                    [--objdump=OBJDUMP] [--program=NAME] [--release-table=README]
#                    -- RUN_CASE_ARGUMENTS...
#
# RUN_CASE_ARGUMENTS end with "--" and the emulator, if any; the unpacked
# program is added after them.
# --notices checks that the notices inside the package are the ones the
# build wrote after linking the program (and --copyright the .deb's
# copyright file); --built-using that the .deb's Built-Using field names
# the sources the build found the program's licences ask for (FACTS, the
# build's linked-facts.cmake).
# --readelf checks a Linux program: a package that says which C library it
# needs (the tarball's name, the .deb's Depends) names the one of the
# program's newest GLIBC_ symbol version, and the program runs in a root
# that holds only that library's files, taken from --library-root.
# --objdump checks that a Windows program's header holds no time.
# --program names what a zip holds to run (default assignops.exe; the web
# zip's is its page, assignops.html).
# --release-table, for a release's build, checks that README (README.md)
# has a row for the package in its table of the packages a release holds.

# The output of readelf, dpkg and the link map is read as the C locale
# writes it, whatever the caller's; in its UTF-8 form, so that the tools
# can still read a path with a letter outside ASCII.
export LC_ALL=C.UTF-8

# shellcheck source=tests/verdict.sh
. "$(dirname "$0")/verdict.sh"
# The program runs here (and in check_bare_root.sh) too, and must not
# reach the caller's terminal either.
leave_terminal "$0" "$@"

cmake='' cpack='' config='' build_config='' generator='' work='' documents_list=''
notices_built='' copyright_built='' facts='' readelf='' library_root='' objdump='' program_name=assignops.exe
release_table=''
while [ $# -gt 0 ]; do
    case $1 in
        --cmake=*) cmake=${1#*=} ;;
        --cpack=*) cpack=${1#*=} ;;
        --config=*) config=${1#*=} ;;
        --build-config=*) build_config=${1#*=} ;;
        --generator=*) generator=${1#*=} ;;
        --work=*) work=${1#*=} ;;
        --documents=*) documents_list=${1#*=} ;;
        --notices=*) notices_built=${1#*=} ;;
        --copyright=*) copyright_built=${1#*=} ;;
        --built-using=*) facts=${1#*=} ;;
        --readelf=*) readelf=${1#*=} ;;
        --library-root=*) library_root=${1#*=} ;;
        --objdump=*) objdump=${1#*=} ;;
        --program=*) program_name=${1#*=} ;;
        --release-table=*) release_table=${1#*=} ;;
        --) shift; break ;;
        *) echo "make_and_check_package.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

here=$(dirname "$0")

case $generator in
    TGZ) extension=tar.gz ;;
    DEB) extension=deb; needs dpkg-deb "dpkg" ;;
    ZIP) extension=zip ;;
    *) echo "make_and_check_package.sh: unknown generator '$generator'" >&2; exit 2 ;;
esac
[ -x "$cmake" ] || fail "no cmake at '$cmake'"
[ -x "$cpack" ] || fail "no cpack at '$cpack'"
[ -r "$config" ] || fail "no CPack configuration at '$config'"
[ -n "$work" ] || { echo "make_and_check_package.sh: need --work=DIR" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work/unpacked" || exit 1
"$cpack" -G "$generator" --config "$config" ${build_config:+-C "$build_config"} -B "$work" \
    >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    fail "cpack failed"
}

package=
for candidate in "$work"/*."$extension"; do
    [ -f "$candidate" ] || continue
    [ -z "$package" ] || fail "more than one .$extension package: $package $candidate"
    package=$candidate
done
[ -n "$package" ] || { cat "$work/cpack.log"; fail "cpack made no .$extension package"; }
name=$(basename "$package")
echo "package: $name"

# A release's package is a row of README.md's table of the packages a
# release holds, with VERSION for the version.
if [ -n "$release_table" ]; then
    version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$config")
    [ -n "$version" ] || fail "$config sets no CPACK_PACKAGE_VERSION"
    row=$(printf '%s\n' "$name" | awk -v version="$version" '{ i = index($0, version); print substr($0, 1, i - 1) "VERSION" substr($0, i + length(version)) }')
    grep -qF "| \`$row\`" "$release_table" ||
        fail "$release_table's table of packages has no row for $row, which this release build makes: add one (what it needs, how to use it)"
    echo "ok: $release_table's table of packages names $row"
fi

# The checksum file beside it is what a user checks a download with.
[ -r "$package.sha256" ] || fail "no $name.sha256 beside the package"
needs sha256sum "coreutils"
(cd "$work" && sha256sum -c "$name.sha256") || fail "$name.sha256 does not match the package"

# The documents beside the program, as the build lists them: the README,
# the licence, the notices of what was linked into it, the list of changes,
# and the source that is the lesson with the platform files it includes.
[ -r "$documents_list" ] || fail "no list of the package's documents at '$documents_list'"
documents=$(sed -n 's/^\([^:]*\)$/\1/p' "$documents_list" | tr '\n' ' ')
case $generator in
    TGZ)
        tar -xzf "$package" -C "$work/unpacked" || fail "cannot unpack $name"
        top=$work/unpacked/${name%.tar.gz}
        program=$top/bin/assignops
        docs=$top/share/doc/assignops
        manual=$top/share/man/man1/assignops.1.gz
        ;;
    DEB)
        dpkg-deb -x "$package" "$work/unpacked" || fail "cannot unpack $name"
        program=$work/unpacked/usr/bin/assignops
        docs=$work/unpacked/usr/share/doc/assignops
        manual=$work/unpacked/usr/share/man/man1/assignops.1.gz
        # What Debian keeps beside every package's files.
        documents="$documents $(sed -n 's/^deb://p' "$documents_list" | tr '\n' ' ')"
        for field in Package Version Architecture Maintainer Section Description; do
            [ -n "$(dpkg-deb -f "$package" "$field")" ] || fail "$name has no $field field"
        done
        dpkg-deb -f "$package" Package Version Architecture Maintainer Depends Built-Using
        depends=$(dpkg-deb -f "$package" Depends)
        ;;
    ZIP)
        # Its documents are text that Notepad opens.
        (cd "$work/unpacked" && "$cmake" -E tar xf "$package") || fail "cannot unpack $name"
        top=$work/unpacked/${name%.zip}
        program=$top/$program_name
        docs=$top
        manual=
        ;;
esac
[ -f "$program" ] || { (cd "$work/unpacked" && find . -type f); fail "$name has no program at ${program#"$work/unpacked/"}"; }
# An archive unpacks into one folder named after it, as unzip, tar and
# "Extract here" leave it, and spills nothing beside it.
if [ -n "${top:-}" ]; then
    for entry in "$work"/unpacked/* "$work"/unpacked/.[!.]*; do
        [ ! -e "$entry" ] || [ "$entry" = "$top" ] ||
            fail "$name holds ${entry#"$work/unpacked/"} outside its folder $(basename "$top")/"
    done
fi
# (page: names another page beside the web zip's program; data: a document
# that is not text, the bill of materials.)
pages=$(sed -n 's/^page://p; s/^data://p' "$documents_list" | tr '\n' ' ')
for document in $documents $pages; do
    [ -f "$docs/$document" ] || fail "$name has no $document beside ${docs#"$work/unpacked/"}"
done
# And nothing else lies beside them but, in the zip, the program.
for file in "$docs"/* "$docs"/.[!.]*; do
    [ -e "$file" ] || continue
    case " $documents $pages $(basename "$program") " in
        *" $(basename "$file") "*) ;;
        *) fail "$name holds ${file#"$work/unpacked/"}, which is not one of its documents" ;;
    esac
done
[ -z "$manual" ] || [ -f "$manual" ] || fail "$name has no compressed manual page ${manual#"$work/unpacked/"}"

source_dir=$here/..
if [ "$generator" = ZIP ]; then
    cr=$(printf '\r')
    for document in $documents; do
        if grep -q -v "$cr\$" "$docs/$document"; then
            fail "$name: $document has a line that does not end in CR LF, which old Notepads show as one long line"
        fi
    done
    if [ -n "$objdump" ]; then
        TZ=UTC0 "$objdump" -p "$program" | grep -Eq '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970$' ||
            fail "the packaged $(basename "$program") has a time in its header: $(TZ=UTC0 "$objdump" -p "$program" | grep '^Time/Date')"
        echo "ok: the packaged program's header holds no time"
    fi
fi
# Each document copied from the source tree is that file, the lesson's
# among them (in the zip, but for its line ends).
sources_list=$(dirname "$documents_list")/package-sources.txt
[ -r "$sources_list" ] || fail "no list of the documents' sources at '$sources_list'"
while read -r document source; do
    if [ "$generator" = ZIP ]; then
        tr -d '\r' <"$docs/$document" | cmp -s - "$source_dir/$source"
    else
        cmp -s "$docs/$document" "$source_dir/$source"
    fi || fail "$name: $document is not the source tree's $source"
done <"$sources_list"

# The notices that ship are the ones the build wrote from the link (which
# checked them against their sources as it wrote them).
if [ -n "$notices_built" ]; then
    notices=$docs/$(basename "$notices_built")
    cmp "$notices" "$notices_built" ||
        fail "$name: its $(basename "$notices_built") is not the one the build wrote after the link"
    echo "ok: $name holds the notices the build wrote from the link"
    if [ "$generator" = DEB ] && [ -n "$copyright_built" ]; then
        cmp "$docs/copyright" "$copyright_built" ||
            fail "$name: its copyright file is not the one the build wrote after the link"
    fi
fi
if [ "$generator" = DEB ] && [ -n "$facts" ]; then
    owed=$(sed -n 's/^set(ASSIGNOPS_BUILT_USING "\(.*\)")$/\1/p' "$facts")
    built_using=$(dpkg-deb -f "$package" Built-Using)
    [ "$built_using" = "$owed" ] ||
        fail "$name: Built-Using is '$built_using', but the program contains code whose source is owed of: '$owed'"
    case $built_using in
        *gcc*) fail "$name: Built-Using names GCC, whose runtime's exception asks for no source" ;;
    esac
    echo "ok: $name's Built-Using is '$built_using'"
    # Every source linked in statically, for whoever tracks its fixes.
    static=$(sed -n 's/^set(ASSIGNOPS_STATIC_BUILT_USING "\(.*\)")$/\1/p' "$facts")
    static_built_using=$(dpkg-deb -f "$package" Static-Built-Using)
    [ "$static_built_using" = "$static" ] ||
        fail "$name: Static-Built-Using is '$static_built_using', but the program links in statically: '$static'"
    echo "ok: $name's Static-Built-Using is '$static_built_using'"
fi

# The bill of materials it holds is the one the build wrote, and the same
# document lies beside the package.
data=$(sed -n 's/^data://p' "$documents_list" | tr '\n' ' ')
for document in $data; do
    cmp -s "$docs/$document" "$(dirname "$documents_list")/$document" ||
        fail "$name: its $document is not the one the build wrote"
    cmp -s "$docs/$document" "$work/$name.spdx.json" ||
        fail "$name: $name.spdx.json beside it is missing or not the $document it holds"
    echo "ok: $name holds $document, and $name.spdx.json beside it is the same"
done

# What a Linux package says the program needs, against the program itself.
if [ -n "$readelf" ]; then
    glibc=$("$readelf" --wide --version-info "$program" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' |
        sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1)
    [ -n "$glibc" ] || fail "the packaged program asks for no GLIBC_ symbol version"
    case $generator in
        TGZ)
            case $name in
                *-glibc"$glibc".tar.gz) echo "ok: $name names glibc $glibc, the newest the program asks for" ;;
                *) fail "$name does not say that it needs glibc $glibc (as -glibc$glibc)" ;;
            esac
            # And the README tells the user the same.
            for claim in "-glibc$glibc.tar.gz" "libc6 (>= $glibc)"; do
                grep -qF -- "$claim" "$source_dir/README.md" ||
                    fail "README.md does not say what the packages need: $claim"
            done
            ;;
        DEB)
            [ "$depends" = "libc6 (>= $glibc)" ] ||
                fail "$name depends on '$depends'; the program needs libc6 (>= $glibc) and nothing else"
            echo "ok: $name depends on libc6 (>= $glibc), the newest glibc the program asks for"
            ;;
    esac
fi

readme=$docs/README.md
[ "$generator" != ZIP ] || readme=$docs/README.txt

# What the README quotes Debian's hardening-check as saying of the program,
# it says, and it ends as the README says.
heading="## What Debian's hardening-check says"
if grep -qxF "$heading" "$readme"; then
    needs hardening-check "devscripts"
    said=$(hardening-check "$program" 2>"$work/hardening-check.err")
    checked=$?
    said=$(printf '%s\n' "$said" | sed 1d)
    quoted=$(awk -v heading="$heading" '$0 == heading { on = 1; next }
        on && /^    / { print substr($0, 5); seen = 1; next }
        on && seen { exit }' "$readme")
    if [ "$said" != "$quoted" ]; then
        printf '%s\n' "$quoted" >"$work/hardening-check.quoted"
        printf '%s\n' "$said" >"$work/hardening-check.said"
        diff -u "$work/hardening-check.quoted" "$work/hardening-check.said"
        fail "$name: hardening-check does not say what its README (doc/package-README.md) quotes it as saying"
    fi
    grep -qF "ends with status $checked" "$readme" ||
        fail "$name: hardening-check ends with status $checked, which its README does not say"
    echo "ok: hardening-check says what $name's README quotes, and ends with status $checked"
fi

# The README says what is in the folder: it names each document beside it.
for document in $documents; do
    case $document in README.* | copyright | changelog.gz) continue ;; esac
    tr -d '\r' <"$readme" | grep -qF "\`$document\`" ||
        fail "$name: $(basename "$readme") does not say that $document is in the folder"
done

# And it names no file of the lesson's that the package does not hold (a
# sentence written for another platform's package: console_posix.cpp in the
# zip), and sends the reader to the manual page only where there is one.
for file in "$source_dir"/platform/*; do
    file=$(basename "$file")
    tr -d '\r' <"$readme" | grep -qF "\`$file\`" || continue
    [ -f "$docs/$file" ] ||
        fail "$name: $(basename "$readme") names $file, which $name does not hold"
done
# Nor does it call a document by the name another platform's package gives
# it (LICENSE for the zip's LICENSE.txt).
for document in $documents; do
    case $document in *.cpp | *.h) continue ;; esac
    stem=${document%.*}
    for other in "$stem" "$stem.txt" "$stem.md"; do
        if [ "$other" != "$document" ] && [ ! -f "$docs/$other" ] &&
            tr -d '\r' <"$readme" | grep -qF "\`$other\`"; then
            fail "$name: $(basename "$readme") names $other, but $name calls it $document"
        fi
    done
done
if tr -d '\r' <"$readme" | grep -q '\bman assignops\b' && { [ -z "$manual" ] || [ ! -f "$manual" ]; }; then
    fail "$name: $(basename "$readme") says \"man assignops\", but $name holds no manual page"
fi

# The README shows the user exactly what the program prints.
sh "$here/check_shows_the_output.sh" "$here/expected_output.txt" --indent='    ' "$readme" ||
    fail "$name: $(basename "$readme") does not show the program's output"

# The packaged program, run the way a user runs it.
sh "$here/run_case.sh" --work="$work/run" "$@" "$program"
status=$?
[ "$status" -eq 0 ] || exit "$status"

if [ -n "$readelf" ]; then
    # The emulator, if any: the words after run_case.sh's own "--".
    emulator_seen=false
    for word in "$@"; do
        shift
        if [ "$emulator_seen" = true ]; then
            set -- "$@" "$word"
        elif [ "$word" = -- ]; then
            emulator_seen=true
        fi
    done
    exec sh "$here/check_bare_root.sh" "$readelf" "$program" "$here/expected_output.txt" \
        "$library_root" "$@"
fi
