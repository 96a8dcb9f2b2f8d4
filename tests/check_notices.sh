#!/bin/sh
# Runs the notices' one script (packaging/notices/notices.cmake) on a small
# link map, with the notices' sources copied to a scratch folder and, but
# for the clean case, one fault put into the map or the sources: the script
# must stop, and say why. The maps name the C++ library and libgcc of the
# build's own link, and the start files of Debian's glibc as this machine's
# libc6-dev installed them (whatever start files the build's target took),
# so that Debian's package database knows where they all came from; and
# they are read as for the target whose start files owe their source, the
# one coverage.txt names on its glibc-start-source lines, whatever the
# build's target is.
#
#   check_notices.sh FAULT CMAKE PACKAGING_DIR WORK BUILD_MAP LIBGCC
#
# FAULT is one of the cases below (tests/CMakeLists.txt lists them). WORK is
# made afresh. LIBGCC is the toolchain's libgcc.a, whose every member
# soft-fp-members classifies (tests/CMakeLists.txt leaves the soft-fp cases
# out where it has no soft-fp member).
#
# Exit status: 0 when the script did what the case expects, 1 otherwise.

export LC_ALL=C

fault=$1 cmake=$2 packaging=$3 work=$4 build_map=$5 libgcc=$6
here=$(dirname "$0")
. "$here/verdict.sh"

[ -r "$build_map" ] || fail "no link map at '$build_map'"
rm -rf "$work"
mkdir -p "$work" || exit 1
cp -R "$packaging" "$work/packaging" || exit 1
notices_dir=$work/packaging/notices
licenses_dir=$work/packaging/licenses

# The build's own C++ library and libgcc, as the map names them.
libstdcxx=$(sed -n 's/^\([^ ]*\/libstdc++\.a\)(.*/\1/p' "$build_map" | head -n 1)
[ -n "$libstdcxx" ] || skip "the build's link map names no libstdc++.a"
[ -r "$libgcc" ] || skip "no libgcc.a at '$libgcc'"
# Debian's glibc start file, as this machine's libc6-dev holds it.
command -v dpkg-query >/dev/null 2>&1 || skip "no dpkg-query, which says where the start files came from"
scrt1=$(dpkg-query -L "libc6-dev:$(dpkg --print-architecture)" 2>/dev/null | grep '/Scrt1\.o$' | head -n 1)
[ -n "$scrt1" ] || skip "this machine's libc6-dev holds no Scrt1.o"
libc_dir=$(dirname "$scrt1")

# The clean map: the start files of the target whose start.S owes its
# source, libgcc's soft-fp and unwinder, and libiberty's demangler.
# (The soft-fp cases link every member of libgcc.a, and file under
# gcc-runtime each that no soft-fp line of coverage.txt matches and that no
# line names: what the soft-fp lines leave, and only that.)
every_libgcc_member() {
    ar t "$libgcc" | sed "s|^|$libgcc(|; s|\$|)|" >"$work/map"
    echo "LOAD $libc_dir/crti.o" >>"$work/map"
    patterns=$(sed -n 's/^libgcc\.a(\([^)]*\))[[:space:]]*soft-fp$/\1/p' "$notices_dir/coverage.txt")
    named=$(awk '/^[^ \t]/ { inside = $1 == "libgcc.a(...)" } inside && /^[ \t]/ { for (i = 1; i <= NF; i++) print $i }
        /^libgcc\.a\([^*?[]*\)[ \t]/ { sub(/^libgcc\.a\(/, "", $1); sub(/\)$/, "", $1); print $1 }' "$notices_dir/coverage.txt")
    for member in $(ar t "$libgcc" | sort -u); do
        matched=no
        for pattern in $patterns; do
            # shellcheck disable=SC2254
            case $member in $pattern) matched=yes ;; esac
        done
        [ "$matched" = yes ] || printf '%s\n' "$named" | grep -qxF "$member" ||
            echo "libgcc.a($member) gcc-runtime" >>"$notices_dir/coverage.txt"
    done
}
target=$(awk '!/^#/ && $2 == "glibc-start-source" && NF >= 3 { print $3; exit }' "$notices_dir/coverage.txt")
[ -n "$target" ] || fail "coverage.txt names no target on a glibc-start-source line, whose start files owe their source: the owed-source cases have nothing to check"
{
    echo "$libstdcxx(cp-demangle.o)"
    echo "$libstdcxx(c++locale.o)"
    echo "$libgcc(eqtf2.o)            $libstdcxx(c++locale.o) (__eqtf2)"
    echo "$(dirname "$libgcc")/libgcc_eh.a(unwind-dw2.o)"
    echo "LOAD $scrt1"
    echo "LOAD $libc_dir/crti.o"
    echo "LOAD $libc_dir/crtn.o"
} >"$work/map"

# load_from FILE: the map loads the start file from FILE instead (compared
# and written as they are: a path may hold a & or a |, which sed would read).
load_from() {
    FROM="LOAD $scrt1" TO="LOAD $1" awk '$0 == ENVIRON["FROM"] { $0 = ENVIRON["TO"] } { print }' \
        "$work/map" >"$work/map.new" && mv "$work/map.new" "$work/map"
}

expected=
soft_fp_check=no
release=FALSE
case $fault in
    clean) ;;
    soft-fp-members)
        # Every member of the toolchain's libgcc.a, as if the link took all.
        every_libgcc_member
        soft_fp_check=yes
        ;;
    soft-fp-line-removed)
        sed -i '/ soft-fp$/d' "$notices_dir/coverage.txt"
        every_libgcc_member
        soft_fp_check=yes
        expected='in section gcc-runtime, though built from soft-fp'
        ;;
    exception-licence-dropped)
        sed -i 's/^#licenses GPL-3 GCC-exception-3.1$/#licenses GPL-3/' "$notices_dir/gcc-runtime.txt"
        expected='says that the text of "GCC RUNTIME LIBRARY EXCEPTION" follows'
        ;;
    file-list-dropped)
        sed -i '/@assignops_section_origins@/d' "$notices_dir/gcc-runtime.txt"
        expected='section gcc-runtime does not list the files it covers'
        ;;
    wrong-section)
        echo "$libc_dir/libc.a(filedoalloc.o)" >>"$work/map"
        echo 'libc.a(filedoalloc.o)           gcc-runtime' >>"$notices_dir/coverage.txt"
        expected="built from Debian's source package glibc, into section gcc-runtime"
        ;;
    restricting-sentence)
        echo "This exception does not apply to programs sold for profit." >>"$licenses_dir/GCC-exception-3.1"
        expected="GCC-exception-3.1 is not upstream's gcc-12.2.0/COPYING.RUNTIME"
        ;;
    shuffled-lines)
        # (Its title kept first.)
        { head -n 3 "$licenses_dir/LGPL-2.1"; sed '1,3d' "$licenses_dir/LGPL-2.1" | tac; } >"$work/shuffled" &&
            mv "$work/shuffled" "$licenses_dir/LGPL-2.1"
        expected="LGPL-2.1 is not upstream's glibc-2.36/COPYING.LIB"
        ;;
    exception-emptied)
        : >"$licenses_dir/GCC-exception-3.1"
        expected="GCC-exception-3.1 is not upstream's"
        ;;
    gay-notice-removed)
        echo "/usr/i686-w64-mingw32/lib/libmingwex.a(lib32_libmingwex_a-strtodnrp.o)" >>"$work/map"
        sed -i '/^Copyright (C) 2004 by David M. Gay\.$/d' "$licenses_dir/COPYING.MinGW-w64-runtime.txt"
        expected="COPYING.MinGW-w64-runtime.txt is not upstream's"
        ;;
    copyright-licence-expat)
        sed -i 's/^#debian-license .*/#debian-license Expat/' "$notices_dir/gcc-runtime.txt"
        expected="copyright paragraph calls its licence Expat, which is none of its licences"
        ;;
    copyright-notice-dropped)
        sed -i '/^   /d' "$notices_dir/libiberty.txt"
        expected="section libiberty quotes no notice for its copyright paragraph"
        ;;
    version-not-installed)
        sed -i 's/in glibc 2\.36;/in glibc 2.35;/' "$notices_dir/glibc-start-source.txt"
        expected="section glibc-start-source names glibc 2.35, but its files came from glibc"
        ;;
    ambiguous-lines)
        echo 'libgcc.a(eqtf2.o)               gcc-runtime' >>"$notices_dir/coverage.txt"
        echo 'libgcc.a(eqtf2.o)               soft-fp' >>"$notices_dir/coverage.txt"
        expected='libgcc.a(eqtf2.o) matches more than one line of coverage.txt'
        ;;
    uncovered-file)
        echo "./libq.a(foo.o)               CMakeFiles/assignops.dir/main.cpp.o (q)" >>"$work/map"
        expected='the link took in libq.a(foo.o), which no line'
        ;;
    floating-from-chars)
        # std::from_chars for a double: fast_float's code, under MIT.
        echo "$libstdcxx(floating_from_chars.o)" >>"$work/map"
        expected='the link took in libstdc++.a(floating_from_chars.o), which no line'
        ;;
    regcomp)
        # regcomp() in the web page: musl's TRE code, under BSD-2-Clause.
        echo "/usr/share/emscripten/cache/sysroot/lib/wasm32-emscripten/libc-optz.a(regcomp.o)" >>"$work/map"
        expected='the link took in libc-optz.a(regcomp.o), which no line'
        ;;
    catch-all-line)
        echo 'libstdc++.a(*)                  gcc-runtime' >>"$notices_dir/coverage.txt"
        expected='coverage.txt files every member of an archive under one section (libstdc++.a(*)'
        ;;
    unwinder-under-libiberty)
        echo "$(dirname "$libgcc")/libgcc_eh.a(unwind-dw2-fde-dip.o)" >>"$work/map"
        sed -i 's/ unwind-dw2-fde-dip\.o / /' "$notices_dir/coverage.txt"
        echo 'libgcc_eh.a(unwind-dw2-fde-dip.o) libiberty' >>"$notices_dir/coverage.txt"
        expected='puts libgcc_eh.a(unwind-dw2-fde-dip.o) in section libiberty, whose files are built from libiberty/cp-demangle.c only'
        ;;
    stack-protector)
        # A Windows program with a char array takes in libssp (and its
        # random guard, from ADVAPI32.dll), which is GCC's runtime.
        libssp=$(find /usr/lib/gcc -path "*-w64-mingw32/*/libssp.a" 2>/dev/null | sort | head -n 1)
        [ -n "$libssp" ] || skip "no MinGW-w64 libssp.a here"
        echo "$libssp(ssp.o)" >>"$work/map"
        echo "$(dirname "$libssp")/libssp_nonshared.a(libssp_nonshared_la-ssp-local.o)" >>"$work/map"
        ;;
    holder-dropped)
        sed -i '/^#debian-copyright 1994 Hewlett-Packard Company$/d' "$notices_dir/gcc-runtime.txt"
        expected='section gcc-runtime carries the copyright notice of Hewlett-Packard Company, which none of its #debian-copyright lines names'
        ;;
    copyright-line-dropped)
        sed -i '/^Copyright (C) 1995-2022 Free Software Foundation, Inc\.$/d' "$notices_dir/glibc-start-source.txt"
        expected='section glibc-start-source names Free Software Foundation, Inc as a copyright holder'
        ;;
    ncsa-under-llvm-runtime)
        # The licence header of Emscripten's installed source decides.
        emscripten_lib=/usr/share/emscripten/cache/sysroot/lib/wasm32-emscripten
        [ -r "$emscripten_lib/libsanitizer_common_rt.a" ] || skip "no Emscripten sanitizer runtime here"
        echo "$emscripten_lib/libsanitizer_common_rt.a(sanitizer_stacktrace_emscripten.o)" >>"$work/map"
        sed -i 's/^\(libsanitizer_common_rt\.a(sanitizer_stacktrace_emscripten\.o)  *\)llvm-ncsa$/\1llvm-runtime/' "$notices_dir/coverage.txt"
        expected='puts libsanitizer_common_rt.a(sanitizer_stacktrace_emscripten.o) in section llvm-runtime, but its source puts it in section llvm-ncsa'
        ;;
    musl-text-swapped)
        # What musl's files owe is read from musl's COPYRIGHT above them.
        emscripten_lib=/usr/share/emscripten/cache/sysroot/lib/wasm32-emscripten
        [ -r "$emscripten_lib/libc-optz.a" ] || skip "no Emscripten C library here"
        echo "$emscripten_lib/libc-optz.a(fflush.o)" >>"$work/map"
        sed -i 's/^#licenses musl-COPYRIGHT$/#licenses emscripten-LICENSE/' "$notices_dir/musl.txt"
        expected='the notices do not carry musl-COPYRIGHT, which section musl owes'
        ;;
    owed-source-unknown)
        # A release with start files that no Debian package installed.
        cp "$scrt1" "$work/Scrt1.o" || exit 1
        load_from "$work/Scrt1.o"
        release=TRUE
        expected="the files of section glibc-start-source must ship with their source"
        ;;
    owed-source-builders)
        # The same start files in a build of someone's own: it is made, and
        # says whose they are.
        cp "$scrt1" "$work/Scrt1.o" || exit 1
        load_from "$work/Scrt1.o"
        ;;
    *) echo "check_notices.sh: unknown fault $fault" >&2; exit 2 ;;
esac

"$cmake" -DMAP="$work/map" -DPROGRAM=none -DREADELF= -DDPKG_QUERY="$(command -v dpkg-query)" \
    -DNOTICES="$work/THIRD-PARTY-NOTICES" -DWINDOWS=FALSE \
    -DCOPYRIGHT_IN="$work/packaging/debian/copyright.in" -DCOPYRIGHT="$work/copyright" \
    -DFACTS="$work/facts.cmake" -DVERSION=0 -DLICENSE_NAME=LICENSE -DTARGET="$target" -DRELEASE="$release" \
    -P "$notices_dir/notices.cmake" >"$work/out" 2>&1
status=$?

# The members a section lists in the notices, one a line.
members_of() {
    awk -v name="$1" '
        previous ~ /^[a-z0-9-]+: / && /^-+$/ { heading = previous; sub(/:.*/, "", heading); inside = heading == name }
        /^=+$/ { inside = 0 }
        inside && listing && !/^      / { listing = 0 }
        inside && /^ +[0-9]+ members?:/ { listing = 1; sub(/^.*members?:/, "") }
        inside && listing { n = split($0, words, " "); for (i = 1; i <= n; i++) print words[i] }
        { previous = $0 }
    ' "$work/THIRD-PARTY-NOTICES" | sort -u
}

if [ "$status" -eq 0 ] && [ "$soft_fp_check" = yes ]; then
    # Each member built from soft-fp/*.c is in section soft-fp, and no other.
    ar t "$libgcc" | sed 's/\.o$//' | grep -x -F -f "$here/soft-fp-sources.txt" | sed 's/$/.o/' | sort -u >"$work/soft-fp.expected"
    [ -s "$work/soft-fp.expected" ] ||
        fail "$libgcc has no member built from soft-fp/*.c: the soft-fp case has nothing to check"
    members_of soft-fp >"$work/soft-fp.listed"
    members_of gcc-runtime >"$work/gcc-runtime.listed"
    for member in $(comm -23 "$work/soft-fp.expected" "$work/soft-fp.listed"); do
        if grep -qxF "$member" "$work/gcc-runtime.listed"; then
            echo "$member is in section gcc-runtime, though built from soft-fp/${member%.o}.c" >>"$work/out"
        else
            echo "$member, built from soft-fp/${member%.o}.c, is not in section soft-fp" >>"$work/out"
        fi
        status=1
    done
    for member in $(comm -13 "$work/soft-fp.expected" "$work/soft-fp.listed"); do
        echo "$member is in section soft-fp, but no soft-fp/*.c is its source" >>"$work/out"
        status=1
    done
    [ "$status" -ne 0 ] || echo "ok: the $(wc -l <"$work/soft-fp.expected") soft-fp members of $libgcc are in section soft-fp, and only they"
fi
cat "$work/out"

if [ "$fault" = clean ]; then
    [ "$status" -eq 0 ] || fail "the notices script failed on a clean link map"
    # What the clean map must give, read back from what the script wrote.
    owed_version=$(dpkg-query -W -f='${source:Version}' "$(dpkg-query -S "$scrt1" | sed 's/: .*//')")
    grep -qxF "set(ASSIGNOPS_BUILT_USING \"glibc (= $owed_version)\")" "$work/facts.cmake" ||
        fail "Built-Using is not glibc (= $owed_version) alone: $(grep BUILT_USING "$work/facts.cmake")"
    [ "$(members_of soft-fp)" = eqtf2.o ] || fail "section soft-fp does not list eqtf2.o alone"
    [ "$(members_of libiberty)" = cp-demangle.o ] || fail "section libiberty does not list cp-demangle.o alone"
    awk '/^glibc-start-source: /, /^=+$/' "$work/THIRD-PARTY-NOTICES" | grep -qF "$scrt1" ||
        fail "section glibc-start-source does not list $scrt1"
    grep -qF "glibc-$owed_version.tar.xz and glibc-$owed_version-debian.tar.xz" "$work/THIRD-PARTY-NOTICES" ||
        fail "the notices do not say where glibc $owed_version's source is"
    grep -qx 'License: LGPL-2.1+' "$work/copyright" || fail "the copyright file has no LGPL-2.1+ paragraph for start.S"
    grep -qx ' GCC RUNTIME LIBRARY EXCEPTION' "$work/copyright" || fail "the copyright file does not hold the GCC exception"
    grep -qx 'Files: packaging/notices/glibc-start-source.txt' "$work/copyright" ||
        fail "the copyright file has no Files paragraph for section glibc-start-source"
    # The last licence text ends the notices as it is, to its last blank line.
    last=$licenses_dir/GCC-exception-3.1
    tail -c "$(wc -c <"$last")" "$work/THIRD-PARTY-NOTICES" | cmp -s - "$last" ||
        fail "the notices do not end with $last as it is, byte for byte"
    echo "ok: the notices of the clean map are as expected"
    exit 0
fi
if [ "$fault" = owed-source-builders ]; then
    [ "$status" -eq 0 ] || fail "start files of the builder's own stopped a build that is no release"
    section=$(awk '/^glibc-start-source: /, /^=+$/' "$work/THIRD-PARTY-NOTICES")
    printf '%s\n' "$section" | grep -qxF "    $work/Scrt1.o" || fail "section glibc-start-source does not list $work/Scrt1.o alone as it is"
    printf '%s\n' "$section" | tr -s ' \n' ' ' | grep -qF "supplied by whoever built this program; they are not Debian's" ||
        fail "section glibc-start-source does not say that the start files are the builder's"
    if printf '%s\n' "$section" | grep -qF 'carries, beside its packages'; then
        fail "section glibc-start-source says the release carries the source of start files it knows nothing of"
    fi
    grep -qxF 'set(ASSIGNOPS_BUILT_USING "")' "$work/facts.cmake" ||
        fail "Built-Using names a source for start files that no package installed: $(grep BUILT_USING "$work/facts.cmake")"
    echo "ok: the builder's own start files are noticed as theirs"
    exit 0
fi
if [ "$fault" = stack-protector ]; then
    [ "$status" -eq 0 ] || fail "libssp's members stopped the notices"
    for member in ssp.o libssp_nonshared_la-ssp-local.o; do
        members_of gcc-runtime | grep -qxF "$member" || fail "section gcc-runtime does not list libssp's $member"
    done
    echo "ok: libssp's members are in section gcc-runtime"
    exit 0
fi
if [ -z "$expected" ]; then
    [ "$status" -eq 0 ] || fail "the notices script failed on a clean link map"
    exit 0
fi
[ "$status" -ne 0 ] || fail "the notices script passed the fault $fault"
tr -s ' \n' ' ' <"$work/out" | grep -qF "$expected" || fail "the notices script failed, but not with: $expected"
echo "ok: the fault $fault is caught"
