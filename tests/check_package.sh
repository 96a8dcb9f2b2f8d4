#!/bin/sh
# Makes one package from the build tree as it stands (packaging never
# builds), checks its checksum file, unpacks it the way a user would and runs
# the program from inside it.
#
#   check_package.sh --cmake=CMAKE --cpack=CPACK --config=CPACK_CONFIG --generator=TGZ|DEB|ZIP
#                    --work=DIR [--self-contained] -- RUN_CASE_ARGUMENTS...
#
# RUN_CASE_ARGUMENTS end with "--" and the emulator, if any; the unpacked
# program is added after them. --self-contained also checks that the program
# needs nothing from the machine: no dynamic linker, no shared library, not
# even a file system around it.

cmake= cpack= config= generator= work= self_contained=false
while [ $# -gt 0 ]; do
    case $1 in
        --cmake=*) cmake=${1#*=} ;;
        --cpack=*) cpack=${1#*=} ;;
        --config=*) config=${1#*=} ;;
        --generator=*) generator=${1#*=} ;;
        --work=*) work=${1#*=} ;;
        --self-contained) self_contained=true ;;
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
"$cpack" -G "$generator" --config "$config" -B "$work" >"$work/cpack.log" 2>&1 || {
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

documents="README.md LICENSE"
case $generator in
    TGZ)
        tar -xzf "$package" -C "$work/unpacked" || fail "cannot unpack $name"
        top=$work/unpacked/${name%.tar.gz}
        program=$top/bin/assignops
        docs=$top/share/doc/assignops
        manual=$top/share/man/man1/assignops.1
        ;;
    DEB)
        dpkg-deb -x "$package" "$work/unpacked" || fail "cannot unpack $name"
        program=$work/unpacked/usr/bin/assignops
        docs=$work/unpacked/usr/share/doc/assignops
        manual=$work/unpacked/usr/share/man/man1/assignops.1
        for field in Package Version Architecture Maintainer Section Description; do
            [ -n "$(dpkg-deb -f "$package" "$field")" ] || fail "$name has no $field field"
        done
        dpkg-deb -f "$package" Package Version Architecture Maintainer
        if [ "$self_contained" = true ] && [ -n "$(dpkg-deb -f "$package" Depends)" ]; then
            fail "$name depends on $(dpkg-deb -f "$package" Depends), but the program needs nothing"
        fi
        ;;
    ZIP)
        # Explorer's "Extract All" makes a folder named after the zip and
        # puts the zip's contents straight into it.
        top=$work/unpacked/${name%.zip}
        mkdir -p "$top" && (cd "$top" && "$cmake" -E tar xf "$package") || fail "cannot unpack $name"
        program=$top/assignops.exe
        docs=$top
        manual=
        ;;
esac
[ -f "$program" ] || { (cd "$work/unpacked" && find . -type f); fail "$name has no program at ${program#"$work/unpacked/"}"; }
for document in $documents; do
    [ -f "$docs/$document" ] || fail "$name has no $document beside ${docs#"$work/unpacked/"}"
done
[ -z "$manual" ] || [ -f "$manual" ] || fail "$name has no manual page ${manual#"$work/unpacked/"}"

if [ "$self_contained" = true ]; then
    sh "$here/check_self_contained.sh" "$program" "$here/expected_output.txt" || exit
fi

exec sh "$here/run_case.sh" "$@" "$program"
