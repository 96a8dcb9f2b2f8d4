#!/bin/sh
# Makes one package from the build tree as it stands (packaging never
# builds), checks its checksum file, unpacks it the way a user would and runs
# the program from inside it.
#
#   check_package.sh --cmake=CMAKE --cpack=CPACK --config=CPACK_CONFIG
#                    [--build-config=CONFIG] --generator=TGZ|DEB|ZIP --work=DIR
#                    [--self-contained] [--emulator=EMULATOR] [--libc=VERSION]
#                    [--objdump=OBJDUMP] -- RUN_CASE_ARGUMENTS...
#
# RUN_CASE_ARGUMENTS end with "--" and the emulator, if any; the unpacked
# program is added after them. --self-contained also checks that the program
# needs nothing from the machine: no dynamic linker, no shared library, not
# even a file system around it. Without it, a .deb must depend on a C
# library no later than --libc, the one the program was linked against.
# --objdump checks that a Windows program's header holds no time.

cmake= cpack= config= build_config= generator= work= self_contained=false
emulator= libc= objdump=
while [ $# -gt 0 ]; do
    case $1 in
        --cmake=*) cmake=${1#*=} ;;
        --cpack=*) cpack=${1#*=} ;;
        --config=*) config=${1#*=} ;;
        --build-config=*) build_config=${1#*=} ;;
        --generator=*) generator=${1#*=} ;;
        --work=*) work=${1#*=} ;;
        --self-contained) self_contained=true ;;
        --emulator=*) emulator=${1#*=} ;;
        --libc=*) libc=${1#*=} ;;
        --objdump=*) objdump=${1#*=} ;;
        --) shift; break ;;
        *) echo "check_package.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

here=$(dirname "$0")
. "$here/verdict.sh"

case $generator in
    TGZ) extension=tar.gz ;;
    DEB) extension=deb; needs dpkg-deb "dpkg" ;;
    ZIP) extension=zip ;;
    *) echo "check_package.sh: unknown generator '$generator'" >&2; exit 2 ;;
esac
[ -x "$cmake" ] || fail "no cmake at '$cmake'"
[ -x "$cpack" ] || fail "no cpack at '$cpack'"
[ -r "$config" ] || fail "no CPack configuration at '$config'"
[ -n "$work" ] || { echo "check_package.sh: need --work=DIR" >&2; exit 2; }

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

# The checksum file beside it is what a user checks a download with.
[ -r "$package.sha256" ] || fail "no $name.sha256 beside the package"
needs sha256sum "coreutils"
(cd "$work" && sha256sum -c "$name.sha256") || fail "$name.sha256 does not match the package"

# The documents beside the program: the README, the licence, the notices
# of what was linked into it, the list of changes, and the source that is
# the lesson.
documents="README.md LICENSE THIRD-PARTY-NOTICES NEWS main.cpp"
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
        documents="$documents copyright changelog.gz ../../lintian/overrides/assignops"
        for field in Package Version Architecture Maintainer Section Description; do
            [ -n "$(dpkg-deb -f "$package" "$field")" ] || fail "$name has no $field field"
        done
        dpkg-deb -f "$package" Package Version Architecture Maintainer Depends Built-Using
        depends=$(dpkg-deb -f "$package" Depends)
        if [ "$self_contained" = true ]; then
            [ -z "$depends" ] || fail "$name depends on $depends, but the program needs nothing"
            dpkg-deb -f "$package" Built-Using | grep -q 'glibc (= ' ||
                fail "$name contains the C library, but its Built-Using does not name glibc's source"
        else
            # The program needs the machine's C library: at least the one
            # it was linked against will do.
            [ -n "$libc" ] || { echo "check_package.sh: a program that is not self-contained needs --libc" >&2; exit 2; }
            needs dpkg "dpkg"
            version=$(printf '%s\n' "$depends" | tr ',' '\n' | sed -n 's/^ *libc6 (>= \([^)]*\)) *$/\1/p')
            [ -n "$version" ] || fail "$name needs the C library, but does not depend on libc6 (>= VERSION): Depends: $depends"
            dpkg --compare-versions "$version" le "$libc" ||
                fail "$name depends on libc6 (>= $version), later than glibc $libc that it was linked against"
        fi
        ;;
    ZIP)
        # Explorer's "Extract All" makes a folder named after the zip and
        # puts the zip's contents straight into it. Its documents are text
        # that Notepad opens.
        top=$work/unpacked/${name%.zip}
        mkdir -p "$top" && (cd "$top" && "$cmake" -E tar xf "$package") || fail "cannot unpack $name"
        program=$top/assignops.exe
        docs=$top
        manual=
        documents="README.txt LICENSE.txt NEWS.txt THIRD-PARTY-NOTICES.txt main.cpp"
        ;;
esac
[ -f "$program" ] || { (cd "$work/unpacked" && find . -type f); fail "$name has no program at ${program#"$work/unpacked/"}"; }
for document in $documents; do
    [ -f "$docs/$document" ] || fail "$name has no $document beside ${docs#"$work/unpacked/"}"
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
    tr -d '\r' <"$docs/main.cpp" | cmp -s - "$source_dir/main.cpp" ||
        fail "$name: main.cpp is not the program's source"
    if [ -n "$objdump" ]; then
        TZ=UTC0 "$objdump" -p "$program" | grep -Eq '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970$' ||
            fail "the packaged $(basename "$program") has a time in its header: $(TZ=UTC0 "$objdump" -p "$program" | grep '^Time/Date')"
        echo "ok: the packaged program's header holds no time"
    fi
else
    cmp -s "$docs/main.cpp" "$source_dir/main.cpp" || fail "$name: main.cpp is not the program's source"
    grep -q '^glibc: the GNU C Library$' "$docs/THIRD-PARTY-NOTICES" ||
        fail "$name: THIRD-PARTY-NOTICES does not cover the C library"
fi

# The packaged program, run the way a user runs it.
sh "$here/run_case.sh" "$@" "$program"
status=$?
[ "$status" -eq 0 ] || exit "$status"

if [ "$self_contained" = true ]; then
    exec sh "$here/check_self_contained.sh" "$program" "$here/expected_output.txt" $emulator
fi
