#!/bin/sh
# Checks what Windows reads from the executable's resources: the version
# resource that Explorer's Properties > Details shows, and the application
# manifest that the loader reads.
#
#   check_resources.sh --program=EXE --version=X.Y.Z --description=TEXT
#                      --license=LICENSE [--cannot-run=REASON]
#                      -- [EMULATOR] READ_RESOURCES
#
# Exit status: 0 passed, 1 failed, 77 skipped (unless CI=true).

program='' version='' description='' license='' cannot_run=''
while [ $# -gt 0 ]; do
    case $1 in
        --program=*) program=${1#*=} ;;
        --version=*) version=${1#*=} ;;
        --description=*) description=${1#*=} ;;
        --license=*) license=${1#*=} ;;
        --cannot-run=*) cannot_run=${1#*=} ;;
        --) shift; break ;;
        *) echo "check_resources.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

. "$(dirname "$0")/verdict.sh"

[ -z "$cannot_run" ] || skip "$cannot_run"
[ $# -ge 1 ] || { echo "check_resources.sh: need the helper after --" >&2; exit 2; }
if [ -z "$version" ] || [ -z "$description" ]; then
    echo "check_resources.sh: need --version and --description" >&2
    exit 2
fi
[ -f "$program" ] || fail "no program at '$program'"
[ -r "$license" ] || fail "cannot read the licence '$license'"
copyright=$(grep -m 1 '^Copyright ' "$license") || fail "$license has no Copyright line"

work=$(mktemp -d "${TMPDIR:-/tmp}/assignops-resources.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# Run from the program's own folder, so that the helper gets a plain file
# name whatever the emulator makes of paths.
(cd "$(dirname "$program")" && "$@" "$(basename "$program")") >"$work/raw" 2>&1
status=$?
tr -d '\r' <"$work/raw" >"$work/read"
[ "$status" = 0 ] || { cat "$work/read"; fail "the helper could not read the resources (status $status)"; }

cat >"$work/expected" <<END
FILEVERSION $version.0
PRODUCTVERSION $version.0
FILETYPE app
FileDescription: $description
FileVersion: $version
InternalName: assignops
LegalCopyright: $copyright
OriginalFilename: assignops.exe
ProductName: assignops
ProductVersion: $version
manifest:
END
lines=$(wc -l <"$work/expected")
head -n "$lines" "$work/read" >"$work/version"
if cmp -s "$work/expected" "$work/version"; then
    echo "ok: the version resource"
else
    diff "$work/expected" "$work/version"
    fail "the version resource differs from the project's"
fi

tail -n +"$((lines + 1))" "$work/read" >"$work/manifest"
status=0
has() {
    if grep -q "$2" "$work/manifest"; then
        echo "ok: the manifest $1"
    else
        echo "FAIL: the manifest does not $1"
        status=1
    fi
}
has "asks for no elevation" '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>'
has "declares Windows Vista" '<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>'
has "declares Windows 7" '<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>'
has "declares Windows 8" '<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>'
has "declares Windows 8.1" '<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>'
has "declares Windows 10 and 11" '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'
if grep -qi 'activeCodePage' "$work/manifest"; then
    echo "FAIL: the manifest changes the code page the output is written in"
    status=1
fi
exit $status
