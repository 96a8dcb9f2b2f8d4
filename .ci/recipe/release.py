"""Makes a release of the commit checked out here, or of the source tarball
unpacked here: every release preset (the package presets) built in a fresh
build folder of its own, tested and packaged, the source tarball (the tracked
files and RELEASE-COMMIT, which says which commit they are and who answers
for them), a record of the build's toolchain and environment
(assignops-VERSION.buildinfo) and one SHA256SUMS, all in one folder.

  .ci/release [--sign KEY] [--against FOLDER [--no-tests]] [OUTPUT]   (OUTPUT: build/release)
  .ci/release --compare OURS THEIRS                      (two release folders)
  .ci/release --help

--sign KEY signs SHA256SUMS with the OpenPGP key KEY of the caller's GnuPG
keyring (GNUPGHOME, if set, names it): SHA256SUMS.asc, a detached signature.
Without it the release says that it is unsigned. Check a signed release
with: gpg --verify SHA256SUMS.asc SHA256SUMS && sha256sum -c SHA256SUMS

OUTPUT must be empty, new, or a folder an earlier release made that holds
nothing else (the recipe's stamp, .made-by-ci-release, SHA256SUMS, its
SHA256SUMS.asc if the stamp says it was signed, and the files SHA256SUMS
names, with their .sha256); any other folder is left as it is. A symlink is
followed, and stays. The release is made in a fresh folder beside OUTPUT and
put in its place, by a rename, only once it is whole and its sums check:
until then OUTPUT stays exactly as it was.

Locks: one release runs at a time in a checkout and into an OUTPUT; a second
one stops at once, naming the first. The locks are flock(2) locks on the two
folders, which end with the process that holds them, however it ends: a run
killed outright blocks no other, and the next run into its OUTPUT removes
what it left beside it.

Endings: it stops at the first failure, or at Ctrl-C, SIGTERM or SIGHUP,
and then ends every process it started (each step runs in a session of its
own, and the run is the subreaper of what leaves one, Wine's server and the
browsers included), removes its build folders and its temporary folder
(every step's TMPDIR), and says in one line on stderr what happened and that
nothing was released. Wine's server is given a minute to end, and then
ended. A second signal while it cleans up is ignored. After
a failure the failing step's log and the folders its failed tests kept are
in build/release-failed, and it says why the step failed. A step that runs
longer than ASSIGNOPS_RELEASE_STEP_LIMIT seconds (7200) is stopped as hung.
Status: 0 made (and, with --against, the same bytes), 1 failed or differs,
and 128 + the signal's number when stopped by one.
A release made says at its end how many seconds each step took, and each
test step's slowest tests (bench/release_steps.py sets releases side by side).

Anyone who runs it on the same commit, with the same Debian package
versions, gets the same bytes. --against FOLDER rebuilds a downloaded
release (its SHA256SUMS and .buildinfo in FOLDER): it first checks the
download's signature where there is one (SHA256SUMS.asc, against the keys
of the caller's keyring), then builds with its contact and home page,
compares every sum and names the package versions that differ from the ones
it was built with; --compare compares two release folders so, without
building. --no-tests, with --against, builds and runs no preset's tests
(BUILD_TESTING=OFF): the rebuild only makes the bytes to compare, and the
release it is compared with ran them on the same bytes. Such a rebuild is
no release of its own: its stamp says that its tests did not run.

Every release preset's tests run before it is packaged (in a release; a
rebuild with --no-tests runs none), in the C.UTF-8 locale, since they read
what readelf and other tools print; a preset whose tests cannot all run
here is not packaged, and the release names what to install. The builds see only SOURCE_DATE_EPOCH
(the commit's time), PATH, HOME, TMPDIR (a folder of the run's own), the
time zone and locale variables and ASSIGNOPS_SHARED_NOTICE_SOURCES (a
folder in TMPDIR, where the notices take the toolchain's sources out once
for all the builds), whatever else is set here (CXXFLAGS,
CMAKE_GENERATOR, ...). ASSIGNOPS_STRICT_WARNINGS=yes (CI sets it) configures
each release preset with -DASSIGNOPS_STRICT_WARNINGS=ON (and web's with its
page's audit required): the same build with the strict warnings as errors,
which changes no byte of what ships, so that CI runs each target's suite
once. ASSIGNOPS_CONTACT ("Name
<address>") and ASSIGNOPS_HOMEPAGE (an http or https URL) name who answers
for the release and where; without them the .deb names no maintainer's
address, which Debian's lintian rejects. Every value and path from outside
is checked as it is, before anything is built, and refused in a sentence
that names it; so is a checkout whose tracked files differ from its commit.

For the recipe's checks alone, ASSIGNOPS_RELEASE_TEST_FAULT="STEP:HOW" puts a
fault into the step STEP (as its "release: STEP" line names it): fail (the
step fails), hang (it hangs, in two processes, one of them outside the
step's session), stuck (the same, deaf to SIGINT, SIGTERM and SIGHUP,
and killed 8 s after it is asked to end, not 25 s) or
fill (the file systems of the build folders and of OUTPUT are filled before
the step).
"""

import argparse
import contextlib
import glob
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import traceback
import zipfile

from processes import GRACE, SIGNALS, Stopped, become_subreaper, end_all, end_wine, ignore_signals, lock, \
    lock_holder, reap_orphans, stop_on_signals

STAMP = ".made-by-ci-release"
# In the work folder: the run's TMPDIR, for the next run to remove should this one be killed.
TEMPORARY_RECORD = "temporary"
SIGNED = "SHA256SUMS.asc signs SHA256SUMS"
HANG = "(setsid sleep 100000 </dev/null >/dev/null 2>&1 &); exec sleep 100000"
FAULTS = {"fail": 'echo "release: a fault put into this step for the checks" >&2; exit 1', "hang": HANG,
          "stuck": "trap '' INT TERM HUP; " + HANG}
# A stuck fault's processes, deaf to SIGTERM, are killed once the grace
# ends; having nothing to clean, they need none of the browsers' time, and
# the checks spend the grace twice. A release with no fault gets it whole.
STUCK_GRACE = 8.0


class Failure(Exception):
    """The run ends with this reason."""


class StepFailed(Exception):
    pass


def shown(value):
    """VALUE as a shell would quote it, so that a message shows a line break
    or a tab in it as what it is."""
    if not re.search(r"[\x00-\x1f\x7f-\x9f]", value):
        return shlex.quote(value)
    escaped = "".join(
        {"\n": "\\n", "\t": "\\t", "\r": "\\r", "\\": "\\\\", "'": "\\'"}.get(c)
        or (c if c.isprintable() else "\\x%02x" % ord(c) if ord(c) < 256 else "\\u%04x" % ord(c))
        for c in value)
    return "$'%s'" % escaped


def has_control(value):
    return re.search(r"[\x00-\x1f\x7f-\x9f\u061c\u200b-\u200f\u202a-\u202e\u2066-\u2069\ufeff]", value)


def quoted(value):
    """VALUE in double quotes as a shell reads it back."""
    return '"%s"' % re.sub(r'([\\"$`])', r"\\\1", value)


def unquoted(text):
    """The value TEXT stands for, written as quoted() writes it; None if it is not so."""
    match = re.fullmatch(r'"((?:[^"\\$`]|\\["\\$`])*)"', text, re.S)
    return None if match is None else re.sub(r"\\(.)", r"\1", match.group(1), flags=re.S)


def read(path, errors="replace"):
    with open(path, encoding="utf-8", errors=errors) as text:
        return text.read()


def under(folder, pattern):
    return sorted(glob.glob(os.path.join(glob.escape(folder), pattern)))


def output(command, stderr=subprocess.DEVNULL, **keywords):
    """COMMAND's run, its standard output (and STDERR) as text."""
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr, text=True,
                          errors="replace", **keywords)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_sum(folder, name):
    with open(os.path.join(folder, name + ".sha256"), "w") as out:
        out.write("%s  %s\n" % (sha256(os.path.join(folder, name)), name))


def cmake_message(text):
    """What a CMake FATAL_ERROR says, on one line."""
    lines = []
    for line in text.splitlines():
        if line.startswith("Call Stack"):
            break
        if line.startswith("  ") and not line.strip().startswith("assignops_check"):
            lines.append(line.strip())
    return " ".join(lines).strip()


def parse(argv):
    parser = argparse.ArgumentParser(
        prog=".ci/release", description=__doc__.split("\n\n")[0],
        epilog="\n\n".join(__doc__.split("\n\n")[1:]), formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--against", metavar="FOLDER", help="rebuild the release in FOLDER and compare")
    parser.add_argument("--no-tests", action="store_true", help="with --against: build and run no tests")
    parser.add_argument("--compare", nargs=2, metavar=("OURS", "THEIRS"), help="compare two release folders")
    parser.add_argument("--sign", metavar="KEY", help="sign SHA256SUMS with this key of GnuPG's keyring")
    parser.add_argument("output", nargs="?", metavar="OUTPUT", help="the release's folder (build/release)")

    def error(message):
        print("release: %s (.ci/release --help says what it takes)" % message, file=sys.stderr)
        sys.exit(1)
    parser.error = error
    options = parser.parse_args(argv)
    if options.compare and (options.against or options.output or options.no_tests or options.sign):
        error("--compare OURS THEIRS takes nothing else")
    if options.no_tests and not options.against:
        error("--no-tests makes a rebuild that is only compared with a release, so it needs --against FOLDER")
    return options


def notices_names(folders):
    """The Debian packages whose files the notices of the releases' archives name."""
    named = set()
    for archive in [a for f in folders for a in under(f, "*.tar.gz") + under(f, "*.zip")]:
        try:
            if archive.endswith("-Source.tar.gz"):
                continue
            if archive.endswith(".tar.gz"):
                with tarfile.open(archive) as tar:
                    texts = [tar.extractfile(member).read() for member in tar.getmembers()
                             if member.isfile() and member.name.endswith("/THIRD-PARTY-NOTICES")]
            else:
                with zipfile.ZipFile(archive) as packed:
                    texts = [packed.read(name) for name in packed.namelist()
                             if name.endswith("/THIRD-PARTY-NOTICES.txt")]
        except (OSError, tarfile.TarError, zipfile.BadZipFile):
            continue
        for text in texts:
            named.update(re.findall(r"from Debian package (\S+) ", text.decode(errors="replace")))
    return named


# What ends up in the bytes, beside the packages the notices name: the
# compilers and binutils, which make the programs (emscripten, binaryen and
# LLVM's for the web page), and CMake, dpkg, tar, gzip and zip, which pack
# them. The rest only run the build and its tests (Wine, qemu, make, ...).
IN_THE_BYTES = re.compile(
    r"((g\+\+|gcc|cpp)(-[0-9]+)?(-.*)?|lib(stdc\+\+|gcc|gcc-s)[0-9-].*|binutils(-.*)?|mingw-w64(-.*)?|.*-cross"
    r"|cmake|cmake-data|dpkg|tar|gzip|zip|emscripten|binaryen|(clang|lld|llvm)(-[0-9]+)?|lib(clang|llvm|lld)[0-9.-]*.*)")


def buildinfo_versions(records):
    """The package versions the first of RECORDS (.buildinfo files) names."""
    found = re.search(r"^Installed-Build-Depends:\n((?: .*\n?)*)", read(records[0]), re.M) if records else None
    return dict(re.findall(r"^ (\S+) \(= (.*)\),?$", found.group(1), re.M)) if found else {}


def compare(ours, theirs, source_checked=None, untested=False):
    for folder in (ours, theirs):
        if not os.path.isfile(os.path.join(folder, "SHA256SUMS")):
            raise Failure("%s holds no SHA256SUMS" % folder)
    status = 0
    for line in read(os.path.join(theirs, "SHA256SUMS")).splitlines():
        fields = line.split(None, 1)
        if len(fields) < 2:
            continue
        digest, name = fields[0], fields[1].strip()
        if name == source_checked:
            print("same         %s (the source this rebuild started from)" % name)
        elif not os.path.isfile(os.path.join(ours, name)):
            print("not rebuilt  %s" % name)
        elif sha256(os.path.join(ours, name)) == digest:
            print("same         %s" % name)
        else:
            print("DIFFERS      %s" % name)
            status = status or not name.endswith(".buildinfo")
    records = [under(folder, "*.buildinfo")[:1] for folder in (ours, theirs)]
    ours_versions, theirs_versions = buildinfo_versions(records[0]), buildinfo_versions(records[1])
    differing = [(p, theirs_versions.get(p, "none"), ours_versions.get(p, "none"))
                 for p in sorted(set(ours_versions) | set(theirs_versions))
                 if theirs_versions.get(p, "none") != ours_versions.get(p, "none")]
    if differing:
        named = notices_names((ours, theirs))

        def in_bytes(package):
            name = package.split(":")[0]
            return name in named or IN_THE_BYTES.fullmatch(name) is not None
        print("package versions that differ (package, the release's, this build's):")
        for group, heading in (
                (True, "in the bytes (named by the notices, or the compilers, binutils and packers): install the release's"),
                (False, "not in the bytes (they only run the build and its tests):")):
            rows = ["    %-40s %-28s %s" % row for row in differing if in_bytes(row[0]) == group]
            if rows:
                print("  " + heading)
                print("\n".join(rows))
        for record in records[1] + records[0]:
            for line in read(record).splitlines():
                if line.startswith("Build-System:"):
                    print("  " + line)
    else:
        print("every package version is the release's")
    if status == 0:
        print("the rebuild gave the release's bytes")
    elif untested:
        print("the rebuild differs from the release; what differs was never tested (--no-tests)", file=sys.stderr)
    else:
        print("the rebuild differs from the release", file=sys.stderr)
    return int(status)


def verify_signature(folder):
    """Whether FOLDER's SHA256SUMS.asc is a good signature of its SHA256SUMS;
    gpg's own words say by whom, or why not, on one line."""
    result = output(["gpg", "--batch", "--verify", os.path.join(folder, "SHA256SUMS.asc"),
                     os.path.join(folder, "SHA256SUMS")], stderr=subprocess.STDOUT)
    return result.returncode == 0, result.stdout.strip()


class Release:
    stopped_by = failed_step = step_name = full = build = stage = log = temporary = None
    timed_out = finished = made_output = locked_checkout = locked_output = False
    grace = GRACE

    def __init__(self, options):
        self.options = options
        self.step_popens = []
        self.environment = {}
        self.fault_step = self.fault_how = None
        self.step_seconds = []

    def wineprefixes(self):
        return under(self.work, "*/tests/wineprefix")

    # How every run ends: a finished release stays; anything else ends every
    # process the run started, frees the space its build folders took (which
    # needs no space), keeps the failing step's log and what its failed tests
    # kept in build/release-failed, removes the rest, and leaves the output as
    # it was. Signals are ignored from here on.
    def finish(self, reason):
        ignore_signals()
        stuck = end_all(self.step_popens, self.grace)
        if self.locked_checkout:
            end_wine(self.wineprefixes(), self.environment)
            stuck = end_all()
        if stuck:
            print("release: these processes of the run would not end: %s" % " ".join(map(str, stuck)), file=sys.stderr)
        for folder in (self.temporary, self.stage):
            if folder:
                shutil.rmtree(folder, ignore_errors=True)
        if self.locked_checkout and os.path.isdir(self.work):
            self.keep_evidence()
            shutil.rmtree(self.work, ignore_errors=True)
        summary = self.why_the_step_failed() if self.failed_step else None
        if self.made_output and self.locked_output:
            with contextlib.suppress(OSError):
                os.rmdir(self.output)
        if self.stopped_by:
            during = ' during "%s"' % self.step_name if self.step_name else ""
            print("release: stopped by %s%s; every process it started has ended, and nothing was released"
                  % (SIGNALS[self.stopped_by], during), file=sys.stderr)
            return 128 + self.stopped_by
        if self.failed_step:
            print('release: "%s" failed: %s; nothing was released (its log: %s)'
                  % (self.failed_step, summary.removeprefix("release: "), os.path.join(self.evidence, "log")),
                  file=sys.stderr)
        else:
            print("release: %s; nothing was released" % (reason or "failed"), file=sys.stderr)
        return 1

    def keep_evidence(self):
        # The space first: the Wine prefixes (a gigabyte), the packages, and
        # what filled the disk.
        for folder in self.wineprefixes() + under(self.work, "*/packages") + under(self.work, "*/_CPack_Packages"):
            shutil.rmtree(folder, ignore_errors=True)
        with contextlib.suppress(OSError):
            os.remove(os.path.join(self.work, "fill"))
        if not self.log or not os.path.isfile(self.log) or os.path.getsize(self.log) == 0:
            return
        # The last step's log, and the folders its failed tests kept (their
        # own words say where), moved out of the build folders: a rename
        # needs no space.
        shutil.rmtree(self.evidence, ignore_errors=True)
        try:
            os.makedirs(self.evidence)
            os.rename(self.log, os.path.join(self.evidence, "log"))
            with open(os.path.join(self.evidence, STAMP), "w") as stamp:
                stamp.write("made by .ci/release when a release failed; the next release removes it\n")
        except OSError:
            return
        lines = self.evidence_log().splitlines()
        for line in lines:
            match = re.fullmatch(r"evidence kept in (.*)", line) or \
                re.fullmatch(r"\s*[0-9]* - (\S+) \(Failed.*\)", line)
            kept = match and os.path.join(self.build or self.work, "tests", match.group(1))
            # Only what lies in the build folders is the recipe's to move.
            if kept and kept.startswith(self.work + "/") and os.path.isdir(kept):
                with contextlib.suppress(OSError):
                    os.makedirs(os.path.join(self.evidence, "kept"), exist_ok=True)
                    os.rename(kept, os.path.join(self.evidence, "kept", os.path.basename(kept)))
        if self.failed_step:
            said = [line for line in lines
                    if re.search(r"^FAIL: |^SKIP: |^evidence kept in |(CMake|CPack) Error|error:|failed\b|^release: "
                                 r"|\((Failed|Timeout|Not Run)|No space left", line)
                    and not line.startswith("Test project ")]
            for line in said[:40]:
                line = re.sub("evidence kept in %s/[^ ]*/" % re.escape(self.work),
                              "evidence kept in %s/kept/" % self.evidence, line)
                print("    " + line, file=sys.stderr)

    def evidence_log(self):
        try:
            return read(os.path.join(self.evidence, "log"))
        except OSError:
            return ""

    def why_the_step_failed(self):
        if self.timed_out:
            return "it ran for longer than %d seconds, and was stopped as hung" % self.step_limit
        if self.full:
            # Its log could not say so: it is on that file system.
            return "No space left on device: the file system of %s is full" % self.full
        lines = [line for line in self.evidence_log().splitlines() if not line.startswith("Test project ")]
        # The project's own words first, then a test's, then the tools'.
        for pattern in (r"^\s*(release|assignops): ", r"^FAIL: ",
                        r"No space left|(CMake|CPack) Error|error:|failed\b|\((Failed|Timeout|Not Run)"):
            for line in lines:
                if re.search(pattern, line):
                    return line.strip()
        lines = [line for line in lines if line.strip()]
        return lines[-1] if lines else "it failed, and its log says nothing"

    # Steps. Each step's log replaces the last one's, so that a failure
    # keeps its own.
    def step(self, name, command=None, function=None):
        """Runs COMMAND, or FUNCTION (its words, and its commands', go to the
        step's log), as the step NAME."""
        self.step_name = name
        print("release: %s" % name)
        began = time.monotonic()
        open(self.log, "w").close()
        fault = self.fault_how if self.fault_step == name else None
        if fault == "fill":
            # A file system that is full: each that the release writes to.
            for folder in (self.work, self.made):
                with contextlib.suppress(OSError), open(os.path.join(folder, "fill"), "wb") as fill:
                    while True:
                        fill.write(bytes(1 << 20))
        log = open(self.log, "a", buffering=1, encoding="utf-8")
        try:
            if command:
                if self.wait(self.start(["sh", "-c", FAULTS[fault]] if fault in FAULTS else command, log)):
                    self.step_failed()
            else:
                try:
                    if fault == "fail":
                        raise Failure('a fault put into "%s" for the checks' % name)
                    if fault in FAULTS:
                        self.run_in_step(log, ["sh", "-c", FAULTS[fault]])
                    function(log)
                except (Failure, OSError) as problem:
                    with contextlib.suppress(OSError):
                        print("release: %s" % (problem.strerror if isinstance(problem, OSError) else problem), file=log)
                        log.flush()
                    self.step_failed()
        finally:
            with contextlib.suppress(OSError):  # what it could not write, on a full disk
                log.close()
        # What the step left running ends with it; Wine's server, which only
        # a preset's tests start, is let end.
        if name.startswith("test "):
            end_wine([os.path.join(self.build, "tests", "wineprefix")], self.environment)
        end_all(self.step_popens, self.grace)
        self.step_popens = []
        self.step_seconds.append((name, time.monotonic() - began, self.slowest_tests(name)))

    # Where a release's time goes: each step's seconds, and a test step's
    # slowest tests as ctest timed them.
    def slowest_tests(self, name):
        if not name.startswith("test "):
            return ""
        timed = re.findall(r"^\s*[0-9]+/[0-9]+ Test +#[0-9]+: (\S+) \.* *Passed +([0-9.]+) sec", read(self.log), re.M)
        timed.sort(key=lambda test: -float(test[1]))
        return "; slowest: " + ", ".join("%s %s" % test for test in timed[:5]) if timed else ""

    def say_step_seconds(self):
        print("release: seconds per step")
        for name, seconds, detail in self.step_seconds:
            print("  %7.1f  %s%s" % (seconds, name, detail))
        print("  %7.1f  all the steps" % sum(seconds for _, seconds, _ in self.step_seconds))

    def step_failed(self):
        self.failed_step = self.step_name
        for folder in (self.work, self.stage):
            with contextlib.suppress(OSError):
                if os.statvfs(folder).f_bavail * os.statvfs(folder).f_frsize <= 64 * 1024:
                    self.full = folder
        raise StepFailed()

    def start(self, command, stdout, stdin=subprocess.DEVNULL, stderr=subprocess.STDOUT):
        """COMMAND, in the builds' environment, in a session of its own."""
        popen = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=stderr, env=self.environment,
                                 cwd=self.root, start_new_session=True)
        self.step_popens.append(popen)
        return popen

    def wait(self, popen):
        deadline = time.monotonic() + self.step_limit
        while time.monotonic() < deadline:
            try:
                return popen.wait(timeout=0.1)
            except subprocess.TimeoutExpired:
                reap_orphans(self.step_popens)
        ignore_signals()
        self.timed_out = True
        end_all(self.step_popens, self.grace)
        self.step_failed()

    def run_in_step(self, log, command):
        """COMMAND, inside a step; fails the step if it fails."""
        log.flush()
        if self.wait(self.start(command, log)) != 0:
            raise Failure("%s failed" % command[0])

    # The run.
    def run(self):
        # The checkout is the folder above this program's, exactly as it is named.
        self.root = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
        self.caller = os.path.realpath(os.getcwd())
        os.chdir(self.root)
        self.check_paths()
        self.check_limits()
        self.find_commit()
        self.check_packages()
        self.check_against()
        self.check_values()
        self.check_signing()
        self.make_environment()
        self.find_presets()
        self.take_locks()
        self.check_earlier()
        self.make_stage()
        self.build_everything()
        self.put_in_place()
        same = 0 if self.options.against is None else \
            compare(self.output, self.against, self.source_checked, self.options.no_tests)
        self.say_step_seconds()
        return same

    def check_paths(self):
        # A path the build cannot take stops the release here, with the
        # message configure would give: for each target the release builds.
        self.work = os.path.join(self.root, "build", "release-build")
        guard = output(["cmake", "-DRELEASE_BUILDS=" + self.work, "-P", "cmake/path_guard.cmake"],
                       stderr=subprocess.STDOUT)
        if guard.returncode != 0:
            raise Failure(cmake_message(guard.stdout) or "cmake -P cmake/path_guard.cmake failed")
        given = self.options.output
        output_folder = given if given is not None else "build/release"
        for value in (output_folder, self.caller):
            if has_control(value):
                raise Failure("the output folder %s has a control character in its name; name another folder"
                              % shown(value))
        if not output_folder.startswith("/"):
            output_folder = os.path.join(self.caller if given else self.root, output_folder)
        # A symlink is followed: the release goes where it points, and the link stays.
        try:
            os.makedirs(os.path.dirname(output_folder), exist_ok=True)
        except OSError:
            raise Failure("cannot make the folder that holds %s" % output_folder)
        self.output = out = os.path.realpath(output_folder)
        self.parent, self.base = os.path.dirname(out), os.path.basename(out)
        # What a failed release leaves for its maker to read.
        self.evidence = os.path.join(self.root, "build", "release-failed")
        for inside in (self.work, self.evidence):
            if (out + "/").startswith(inside + "/"):
                raise Failure("%s is inside %s or %s, which the recipe removes; name another folder"
                              % (out, self.work, self.evidence))
        if out in (self.root, os.path.join(self.root, "build"), "/") or (self.root + "/").startswith(out + "/"):
            raise Failure("%s holds the checkout or its builds; name another folder" % out)

    def check_limits(self):
        limit = os.environ.get("ASSIGNOPS_RELEASE_STEP_LIMIT", "7200")
        if not re.fullmatch(r"[1-9][0-9]{0,5}", limit):
            raise Failure("ASSIGNOPS_RELEASE_STEP_LIMIT is %s, not a number of seconds" % shown(limit))
        self.step_limit = int(limit)
        fault = os.environ.get("ASSIGNOPS_RELEASE_TEST_FAULT", "")
        if fault:
            match = re.fullmatch(r"([a-z0-9 _.-]+):(fail|hang|stuck|fill)", fault)
            if not match:
                raise Failure("ASSIGNOPS_RELEASE_TEST_FAULT is %s, not STEP:fail, STEP:hang, STEP:stuck or STEP:fill"
                              % shown(fault))
            self.fault_step, self.fault_how = match.groups()
            if self.fault_how == "stuck":
                self.grace = STUCK_GRACE
            print('release: a fault for the checks: the step "%s" will %s' % match.groups())

    def git(self, *arguments):
        return output(["git"] + list(arguments)).stdout

    def find_commit(self):
        # Which commit: the checkout's, or the one the source tarball records.
        self.contact_from = self.homepage_from = "the environment"
        self.contact = os.environ.get("ASSIGNOPS_CONTACT")
        self.homepage = os.environ.get("ASSIGNOPS_HOMEPAGE")
        try:
            toplevel = self.git("rev-parse", "--show-toplevel")
        except FileNotFoundError:
            toplevel = ""
        if toplevel[:-1] == self.root:
            self.origin = "checkout"
            self.commit = self.git("rev-parse", "HEAD").strip()
            self.epoch = self.git("log", "-1", "--format=%ct", "HEAD").strip()
            changed = self.git("status", "--porcelain", "--untracked-files=no").rstrip("\n")
            if changed:
                raise Failure("tracked files differ from commit %s; commit them first:\n%s" % (self.commit, changed))
        elif os.path.isfile("RELEASE-COMMIT"):
            self.origin = "tarball"
            self.read_release_commit()
        else:
            raise Failure("%s is neither a git checkout nor an unpacked source tarball (no RELEASE-COMMIT)" % self.root)
        given = os.environ.get("SOURCE_DATE_EPOCH")
        if given and given != self.epoch:
            print("release: SOURCE_DATE_EPOCH=%s is ignored: a release takes its commit's, %s"
                  % (shown(given), self.epoch))

    def read_release_commit(self):
        # Every line is one it may hold, each once: the source tarball may
        # come from anywhere.
        recorded = {}
        with open("RELEASE-COMMIT", encoding="utf-8", errors="surrogateescape", newline="\n") as lines:
            for line in lines.read().split("\n"):
                if line.startswith("#") or line == "":
                    continue
                match = re.fullmatch(r"(commit|SOURCE_DATE_EPOCH) (.*)|(ASSIGNOPS_CONTACT|ASSIGNOPS_HOMEPAGE)=(.*)",
                                     line, re.S)
                if not match:
                    raise Failure("RELEASE-COMMIT holds a line it cannot hold: %s" % shown(line))
                field, value = (match.group(1), match.group(2)) if match.group(1) else (match.group(3), match.group(4))
                if field in recorded:
                    raise Failure("RELEASE-COMMIT gives %s twice" % field)
                if field.startswith("ASSIGNOPS_"):
                    value = unquoted(match.group(4))
                    if value is None:
                        raise Failure("RELEASE-COMMIT gives %s as %s, which is not a value in double quotes"
                                      % (field, shown(match.group(4))))
                elif not re.fullmatch({"commit": r"[0-9a-f]{40}", "SOURCE_DATE_EPOCH": r"[0-9]{1,11}"}[field], value):
                    raise Failure("RELEASE-COMMIT gives %s as %s, which is not what it must be" % (field, shown(value)))
                recorded[field] = value
        if "commit" not in recorded or "SOURCE_DATE_EPOCH" not in recorded:
            raise Failure("RELEASE-COMMIT names no commit and SOURCE_DATE_EPOCH")
        self.commit, self.epoch = recorded["commit"], recorded["SOURCE_DATE_EPOCH"]
        # Who answers for the release, and where, as it was made: a plain
        # .ci/release here gives the release's bytes. What the caller sets wins.
        if self.contact is None:
            self.contact, self.contact_from = recorded.get("ASSIGNOPS_CONTACT", ""), "RELEASE-COMMIT"
        if self.homepage is None:
            self.homepage, self.homepage_from = recorded.get("ASSIGNOPS_HOMEPAGE", ""), "RELEASE-COMMIT"

    def check_packages(self):
        # The packages it needs, from the one list of them; a missing one
        # stops it before anything is built.
        self.needed, missing = [], []
        for line in read(".ci/packages").splitlines():
            fields = line.split()
            if line.startswith("#") or len(fields) < 3 or "release" not in fields[2:]:
                continue
            package, tool = fields[:2]
            self.needed.append(package)
            if tool == "git" and self.origin != "checkout":
                continue
            if tool == "-":
                # No command shows it: dpkg knows (wine32 is the i386 one).
                present = output(["dpkg-query", "-W", "-f=${db:Status-Abbrev}\n", package]).stdout.startswith("ii")
            else:
                present = shutil.which(tool) is not None
            if not present:
                missing.append(package)
        if missing:
            install = "sudo apt-get update && sudo apt-get install --no-install-recommends " + " ".join(missing)
            if "wine32:i386" in missing or "wine32" in missing:
                install = "sudo dpkg --add-architecture i386 && " + install
            raise Failure("these Debian packages are missing: %s; every release preset is built and tested, "
                          "so install them first: %s" % (" ".join(missing), install))

    def check_against(self):
        self.source_checked = None
        if self.options.against is None:
            return
        if not os.path.isdir(self.options.against):
            raise Failure("no folder %s" % self.options.against)
        self.against = against = os.path.realpath(self.options.against)
        records = under(against, "*.buildinfo")
        if not records or not os.path.isfile(os.path.join(against, "SHA256SUMS")):
            raise Failure("%s holds no .buildinfo and SHA256SUMS" % against)
        # A signed download is rebuilt only once its signature checks.
        if os.path.exists(os.path.join(against, "SHA256SUMS.asc")):
            good, said = verify_signature(against)
            if not good:
                raise Failure("the signature %s/SHA256SUMS.asc does not verify against the keys of your keyring "
                              "(import the key of whoever signed it, and check its fingerprint), so the download "
                              "is not rebuilt: %s" % (against, " ".join(said.split())))
            print("release: %s/SHA256SUMS.asc is a good signature: %s" % (against, " ".join(said.split())))
        else:
            print("release: %s holds no SHA256SUMS.asc: its sums are not signed, and prove only that the "
                  "rebuild matches them" % against)
        text = read(records[0], errors="surrogateescape")
        for field in ("CONTACT", "HOMEPAGE"):
            match = re.search(r"^ ASSIGNOPS_%s=(.*)$" % field, text, re.M)
            raw = match.group(1) if match else ""
            value = unquoted(raw)
            if value is None:
                raise Failure("%s gives ASSIGNOPS_%s as %s, which is not a value in double quotes"
                              % (records[0], field, shown(raw)))
            setattr(self, field.lower(), value)
            setattr(self, field.lower() + "_from", records[0])
        if self.origin == "tarball":
            self.check_source_tarball(against)

    def check_source_tarball(self, against):
        # The tarball this tree was unpacked from, beside the download's sums
        # or beside the tree: its sum must be the release's, and every file it
        # holds must be this tree's.
        listed = re.findall(r"^([0-9a-f]{64})  (assignops-[^/\n]*-Source\.tar\.gz)$",
                            read(os.path.join(against, "SHA256SUMS")), re.M)
        if not listed:
            raise Failure("%s/SHA256SUMS names no source tarball" % against)
        digest, name = listed[0]
        found = [c for c in (os.path.join(against, name), os.path.join(os.path.dirname(self.root), name))
                 if os.path.isfile(c)]
        if not found:
            raise Failure("the source tarball this tree came from, %s, is in neither %s nor %s: put it beside "
                          "SHA256SUMS, so that the rebuild checks where it starts"
                          % (name, against, os.path.dirname(self.root)))
        if sha256(found[0]) != digest:
            raise Failure("%s is not the source tarball that %s/SHA256SUMS names" % (found[0], against))
        top = name[:-len(".tar.gz")] + "/"
        differing = []
        try:
            with tarfile.open(found[0]) as tar:
                for member in tar:
                    if not member.name.startswith(top) or not member.isfile():
                        continue
                    here = os.path.join(self.root, member.name[len(top):])
                    try:
                        with open(here, "rb") as mine:
                            if mine.read() != tar.extractfile(member).read():
                                differing.append("%s differs" % here)
                    except OSError:
                        differing.append("%s is missing" % here)
        except (OSError, tarfile.TarError) as problem:
            raise Failure("cannot unpack %s: %s" % (found[0], problem))
        if differing:
            raise Failure("this tree is not what %s holds:\n%s" % (name, "\n".join(differing)))
        print("release: this tree is %s, whose sum is the release's" % name)
        self.source_checked = name

    def check_values(self):
        # Who answers and where, checked as they are (the environment carries
        # them to CMake whole) and as configure checks them, before anything
        # is built.
        self.contact, self.homepage = self.contact or "", self.homepage or ""
        for field, value, origin in (("CONTACT", self.contact, self.contact_from),
                                     ("HOMEPAGE", self.homepage, self.homepage_from)):
            if not value:
                continue
            checked = output(["cmake", "-DFROM_ENVIRONMENT=ON", "-DFROM=" + origin, "-P", "cmake/outside_values.cmake"],
                             stderr=subprocess.STDOUT, env=dict(os.environ, **{"ASSIGNOPS_" + field: value}))
            if checked.returncode != 0:
                raise Failure(cmake_message(checked.stdout) or "ASSIGNOPS_%s is not what it must be" % field)
        print("release: contact: %s" % self.contact if self.contact else
              'release: no ASSIGNOPS_CONTACT given: the packages name "The assignops developers", with no address')
        print("release: home page: %s" % self.homepage if self.homepage else
              "release: no ASSIGNOPS_HOMEPAGE given: the packages name no home page")

    def check_signing(self):
        key = self.options.sign
        if key is None:
            print("release: unsigned: no --sign KEY given, so its SHA256SUMS gets no signature, and a download "
                  "can be checked only against sums that come with it")
            return
        if not key or has_control(key) or key.startswith("-"):
            raise Failure("--sign takes a key of your GnuPG keyring, not %s" % shown(key))
        if shutil.which("gpg") is None:
            raise Failure("--sign needs Debian's gpg, which is not installed: sudo apt-get install gpg")
        listed = output(["gpg", "--batch", "--list-secret-keys", "--with-colons", "--", key])
        if listed.returncode != 0 or not re.search(r"^sec:", listed.stdout, re.M):
            raise Failure("--sign %s names no secret key of the GnuPG keyring in %s" % (
                shown(key), os.environ.get("GNUPGHOME") or "~/.gnupg"))
        print("release: it will be signed with %s" % key)

    def make_environment(self):
        # What the builds see. TMPDIR is a folder of the run's own, short
        # (for the browsers' sockets), which ends with it, whatever the
        # browsers' drivers leave there.
        self.temporary = tempfile.mkdtemp(prefix="assignops-run.")
        # The suites run lintian as another user, whose temporary files
        # (which it leaves) land here too, as they would in /tmp.
        os.chmod(self.temporary, 0o1777)
        self.environment = {"SOURCE_DATE_EPOCH": self.epoch, "TMPDIR": self.temporary,
                            # The toolchain's sources the notices read, taken out once for all the builds.
                            "ASSIGNOPS_SHARED_NOTICE_SOURCES": os.path.join(self.temporary, "notice-sources")}
        self.environment.update((name, value) for name, value in os.environ.items()
                                if name in ("PATH", "HOME", "TZ", "LANG", "LANGUAGE", "LOCPATH") or name.startswith("LC_"))

    def find_presets(self):
        listed = output(["cmake", "--list-presets=package"], env=self.environment).stdout
        self.presets = re.findall(r'^  "([^"]*)"', listed, re.M)
        if not self.presets:
            raise Failure("CMakePresets.json names no package presets, the releases")
        # CI's build of a preset: the strict warnings as errors, and the web
        # page's audit, which must then run.
        self.ci_options = {}
        if os.environ.get("ASSIGNOPS_STRICT_WARNINGS") == "yes":
            for preset in self.presets:
                self.ci_options[preset] = ["-DASSIGNOPS_STRICT_WARNINGS=ON"] + (
                    ["-DASSIGNOPS_ACCESSIBILITY_AUDIT=ON"] if preset == "web" else [])

    def take_locks(self):
        if lock(self.root) is None:
            raise Failure("another release of %s is running: %s; this one stops" % (self.root, lock_holder(self.root)))
        self.locked_checkout = True
        if os.path.lexists(self.output) and not os.path.isdir(self.output):
            raise Failure("%s is not a folder" % self.output)
        with contextlib.suppress(OSError):
            os.mkdir(self.output)
            self.made_output = True
        if not os.path.isdir(self.output):
            raise Failure("cannot make the folder %s" % self.output)
        if lock(self.output) is None:
            self.made_output = False
            raise Failure("another release into %s is running: %s; this one stops" % (self.output, lock_holder(self.output)))
        self.locked_output = True

    def check_earlier(self):
        # The recipe replaces only a folder that it made itself, in an
        # earlier run, and that holds nothing else.
        names = sorted(os.listdir(self.output))
        self.earlier = bool(names)
        if not names:
            return
        stamp = os.path.join(self.output, STAMP)
        if not os.path.isfile(stamp):
            raise Failure("%s is not empty, and no earlier release made it: it is left as it is; name another folder "
                          "(to rebuild a download there, .ci/release --against %s)" % (self.output, self.output))
        signed = SIGNED in read(stamp)
        try:
            released = set(re.findall(r"^[0-9a-f]{64}  (.*)$", read(os.path.join(self.output, "SHA256SUMS")), re.M))
        except OSError:
            released = set()
        others = [name for name in names if name not in (STAMP, "SHA256SUMS")
                  and not (signed and name == "SHA256SUMS.asc")
                  and not (os.path.isfile(os.path.join(self.output, name)) and name.removesuffix(".sha256") in released)]
        if others:
            raise Failure("%s holds what no release made: %s. The new release would replace the folder, so nothing "
                          "is done: move them out of it first" % (self.output, " ".join(others)))

    def make_stage(self):
        # The release is made beside the output, on its file system, and
        # moved in once whole. What a run killed outright left there is
        # removed; an earlier release that such a run had moved aside, but
        # not yet replaced, is put back.
        for left in under(self.parent, "." + glob.escape(self.base) + ".release-*"):
            if not os.path.isdir(left):
                continue
            if os.path.isdir(os.path.join(left, "earlier")) and not os.listdir(self.output):
                os.replace(os.path.join(left, "earlier"), self.output)
                print("release: put back the earlier release that a killed run had moved to %s" % left)
            shutil.rmtree(left, ignore_errors=True)
        try:
            self.stage = tempfile.mkdtemp(prefix="." + self.base + ".release-", dir=self.parent)
        except OSError:
            raise Failure("cannot make a folder beside %s" % self.output)
        self.made = os.path.join(self.stage, "release")
        os.mkdir(self.made)
        end_wine(self.wineprefixes(), self.environment)
        end_all()
        # A run killed outright left its TMPDIR too, which its work folder names.
        try:
            left = read(os.path.join(self.work, TEMPORARY_RECORD))
        except OSError:
            left = ""
        if os.path.basename(left).startswith("assignops-run.") and left != self.temporary:
            shutil.rmtree(left, ignore_errors=True)
        for folder in (self.work, self.evidence):
            shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(self.work)
        with open(os.path.join(self.work, TEMPORARY_RECORD), "w", encoding="utf-8") as record:
            record.write(self.temporary)
        self.log = os.path.join(self.work, "log")
        with open(os.path.join(self.made, STAMP), "w") as stamp:
            if self.options.no_tests:
                stamp.write("made by .ci/release --no-tests: a rebuild to compare with %s, whose tests did not run; "
                            "no release\n" % self.against)
            else:
                stamp.write("made by .ci/release, which replaces this folder when it makes a release here again\n")
            if self.options.sign:
                stamp.write(SIGNED + "\n")

    def make_source_tarball(self, log):
        # The source: exactly the tracked files of the commit, and which
        # commit they are, and who answers for the release and where, in
        # double quotes as a shell reads them.
        record = os.path.join(self.work, "RELEASE-COMMIT")
        with open(record, "w", encoding="utf-8", errors="surrogateescape") as out:
            out.write("# The commit this source was released from, and who answers for the release and where; "
                      ".ci/release reads it where there is no .git.\n")
            out.write("commit %s\nSOURCE_DATE_EPOCH %s\nASSIGNOPS_CONTACT=%s\nASSIGNOPS_HOMEPAGE=%s\n"
                      % (self.commit, self.epoch, quoted(self.contact), quoted(self.homepage)))
        log.flush()
        with open(os.path.join(self.made, self.source_tarball), "wb") as packed:
            try:
                archive = self.start(["git", "-c", "tar.umask=022", "archive", "--format=tar",
                                      "--prefix=assignops-%s-Source/" % self.version, "--add-file=" + record,
                                      self.commit], subprocess.PIPE, stderr=log)
                gzip = self.start(["gzip", "-9n"], packed, stdin=archive.stdout, stderr=log)
                archive.stdout.close()
                statuses = (self.wait(archive), self.wait(gzip))
            except OSError:
                statuses = (1,)
        if any(statuses):
            raise Failure("cannot make %s" % self.source_tarball)
        write_sum(self.made, self.source_tarball)

    def collect(self, log):
        made_here = 0
        for package in [p for kind in ("*.tar.gz", "*.deb", "*.zip") for p in under(self.build, "packages/" + kind)]:
            name = os.path.basename(package)
            if not os.path.isfile(package):
                continue
            if not os.path.isfile(package + ".sha256"):
                raise Failure("%s has no .sha256" % package)
            if os.path.exists(os.path.join(self.made, name)):
                raise Failure("two presets made %s" % name)
            # Each package's bill of materials goes beside it.
            if not os.path.isfile(package + ".spdx.json"):
                raise Failure("%s has no bill of materials beside it (%s.spdx.json)" % (package, name))
            for suffix in ("", ".sha256", ".spdx.json"):
                shutil.copyfile(package + suffix, os.path.join(self.made, name + suffix))
            write_sum(self.made, name + ".spdx.json")
            made_here += 1
        if made_here == 0:
            raise Failure("the %s preset made no package" % os.path.basename(self.build))

    def build_everything(self):
        # As nproc counts: the processors this run may use.
        jobs = str(len(os.sched_getaffinity(0)) or 2)
        self.version = None
        for preset in self.presets:
            self.build = os.path.join(self.work, preset)
            # A release carries the source a licence asks for, so it refuses
            # library files whose source Debian cannot name (ASSIGNOPS_RELEASE).
            # A rebuild that runs no tests builds none of them either.
            self.step("configure " + preset, [
                "cmake", "--preset", preset, "-B", self.build, "-DASSIGNOPS_RELEASE=ON",
                "-DASSIGNOPS_CONTACT=" + self.contact, "-DASSIGNOPS_HOMEPAGE=" + self.homepage,
                *self.ci_options.get(preset, []), *(["-DBUILD_TESTING=OFF"] if self.options.no_tests else [])])
            # What configuring says a test needs (Wine, qemu) and how to install it.
            to_install = re.search(r"sudo [^.]*apt-get install [a-z0-9 :.+-]*", " ".join(read(self.log).split()))
            if self.version is None:
                # The version names every file of the release.
                found = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$",
                                  read(os.path.join(self.build, "CMakeCache.txt")), re.M)
                self.version = found.group(1) if found else ""
                if not re.fullmatch(r"[0-9]+(\.[0-9]+){1,3}", self.version):
                    raise Failure("the project's version is %s, not numbers such as 1.0.0" % shown(self.version))
                self.source_tarball = "assignops-%s-Source.tar.gz" % self.version
                if self.origin == "checkout":
                    self.step("source tarball", function=self.make_source_tarball)
                else:
                    print("release: %s is not made again: this tree is that tarball, unpacked" % self.source_tarball)
            self.step("build " + preset, ["cmake", "--build", self.build, "--config", "Release", "-j", jobs])
            # A preset whose tests cannot all run here (no Wine, no qemu) is
            # not packaged: what ships has been tested. The checks read what
            # readelf, file and dpkg print, in English.
            if self.options.no_tests:
                print("release: the %s tests are not run (--no-tests): the release in %s ran them"
                      % (preset, self.against))
            else:
                self.step("test " + preset, ["env", "LC_ALL=C.UTF-8", "LANGUAGE=", "ctest", "--test-dir", self.build,
                                             "-C", "Release", "--output-on-failure", "--no-tests=error", "-j", jobs])
                skipped = sorted(set(re.findall(r"^\s*[0-9]* - (\S+) \(Skipped\)$", read(self.log), re.M)))
                if skipped:
                    raise Failure("the %s tests that cannot run here: %s ; so %s is not packaged%s"
                                  % (preset, " ".join(skipped), preset,
                                     ". Install what they need: " + to_install.group(0) if to_install else ""))
            self.step("package " + preset, ["cpack", "--config", os.path.join(self.build, "CPackConfig.cmake"),
                                            "-C", "Release", "-B", os.path.join(self.build, "packages")])
            self.step("collect " + preset, function=self.collect)
        self.step("owed sources", function=self.carry_owed_sources)
        # The Wine prefixes the tests made (over a gigabyte) are of no more use.
        for prefix in self.wineprefixes():
            shutil.rmtree(prefix, ignore_errors=True)
        self.step("buildinfo", function=self.write_buildinfo)
        self.step("sums", function=self.write_sums)
        if self.options.sign:
            self.step("signature", function=self.sign)

    # The sources a licence asks to go with the programs: each program's
    # package names them (Built-Using, written after its link into
    # linked-facts.cmake). Today that is the GNU C Library whose start-up
    # files the AArch64 program contains (LGPL-2.1 section 6). Its exact
    # source is Debian's glibc-source, at the very version linked, and
    # intact. The release carries it as glibc-V.tar.xz (as glibc-source
    # ships it, byte for byte) and glibc-V-debian.tar.xz (Debian's debian/
    # folder packed the same way by whoever releases: every entry root's, at
    # the commit's time).
    def carry_owed_sources(self, log):
        for facts in under(self.work, "*/linked-facts.cmake"):
            build, name = os.path.dirname(facts), os.path.basename(os.path.dirname(facts))
            found = re.search(r'^set\(ASSIGNOPS_BUILT_USING "(.*)"\)$', read(facts), re.M)
            for entry in found.group(1).split(",") if found and found.group(1) else []:
                package, _, owed_version = entry.strip().partition(" ")
                owed_version = owed_version.removeprefix("(= ").removesuffix(")")
                if package != "glibc":
                    raise Failure("%s contains code of %s %s, whose source the release must carry, and it knows only "
                                  "how to carry glibc's" % (name, package, owed_version))
                stem = "glibc-" + owed_version
                if os.path.isfile(os.path.join(self.made, stem + ".tar.xz")):
                    continue
                installed = output(["dpkg-query", "-W", "-f=${source:Package} ${Version}", "glibc-source"])
                installed = installed.stdout if installed.returncode == 0 else ""
                if installed != "glibc " + owed_version:
                    raise Failure("%s contains glibc %s's start-up code, whose source the release carries, but "
                                  "glibc-source is %s (sudo apt-get install glibc-source=%s)"
                                  % (name, owed_version, installed or "not installed", owed_version))
                try:
                    self.run_in_step(log, ["dpkg", "--verify", "glibc-source"])
                except Failure:
                    raise Failure("the files of glibc-source differ from the package's")
                upstream = owed_version.rsplit("-", 1)[0]
                if not os.path.isfile("/usr/src/glibc/glibc-%s.tar.xz" % upstream):
                    raise Failure("glibc-source holds no glibc-%s.tar.xz" % upstream)
                print("release: %s.tar.xz, %s-debian.tar.xz" % (stem, stem))
                # Made by the script the notices' sums come from, so that the
                # files are the ones those sums name.
                sums = subprocess.run(["sh", os.path.join(self.root, "packaging", "owed_source.sh"), owed_version,
                                       self.made], stdout=subprocess.PIPE, stderr=log, text=True)
                if sums.returncode != 0:
                    raise Failure("cannot make glibc %s's source files" % owed_version)
                notices = read(os.path.join(build, "THIRD-PARTY-NOTICES"))
                for line in sums.stdout.splitlines():
                    digest, _, made = line.partition("  ")
                    write_sum(self.made, made)
                    # The program's notices say where its source is, and its sum.
                    if "    %s  %s\n" % (digest, made) not in notices:
                        raise Failure("the notices of %s do not give %s's sum, %s" % (name, made, digest))
                if "%s.tar.xz and %s-debian.tar.xz" % (stem, stem) not in notices:
                    raise Failure("the notices of %s do not name %s.tar.xz and %s-debian.tar.xz" % (name, stem, stem))

    # The build's record, as Debian's .buildinfo keeps it: the commit, what
    # the builds were given, and the version of every package that made the
    # bytes (the release packages and all they depend on).
    def installed_build_depends(self, native):
        listing = output(["dpkg-query", "-W", "-f=${db:Status-Abbrev}\t${binary:Package}\t${Version}\t${Provides}\t"
                          "${Pre-Depends}, ${Depends}\n"]).stdout
        version, depends, by_name, by_provided = {}, {}, {}, {}
        for line in listing.splitlines():
            fields = line.split("\t")
            if len(fields) < 5 or not fields[0].startswith("ii"):
                continue
            key = fields[1]
            name = key.split(":")[0]
            version[key], depends[key] = fields[2], fields[4]
            # A name finds the native package first, then one of any architecture.
            if key == name + ":" + native or name not in by_name:
                by_name[name] = key
            for provided in re.split(r", *", fields[3]):
                provided = provided.split(" ")[0]
                if provided and provided not in by_provided:
                    by_provided[provided] = key

        def find(name):
            name = re.sub(r":(any|native)$", "", name.split(" ")[0])
            # A package of another architecture, as PACKAGE:ARCH.
            if ":" in name and name in version:
                return name
            return by_name.get(name) or by_provided.get(name)
        seen, queue = set(), list(self.needed)
        while queue:
            key = find(queue.pop(0))
            if key is None or key in seen:
                continue
            seen.add(key)
            for alternatives in re.split(r", *", depends[key]):
                # The first of the alternatives that is installed.
                queue += [choice for choice in re.split(r" *\| *", alternatives.lstrip(" ")) if choice and find(choice)][:1]
        lines = sorted(" %s (= %s)," % (key.removesuffix(":" + native), version[key]) for key in seen)
        if lines:
            lines[-1] = lines[-1][:-1]
        return lines

    def write_buildinfo(self, log):
        native = output(["dpkg", "--print-architecture"]).stdout.strip()
        system = output([". /etc/os-release && echo \"$PRETTY_NAME\""], shell=True).stdout.strip()
        try:
            point_release = read("/etc/debian_version").strip()
        except OSError:
            point_release = "unknown"
        lines = ["Format: 1.0", "Source: assignops", "Version: " + self.version, "Commit: " + self.commit,
                 "Presets: " + " ".join(self.presets), "Build-Architecture: " + native,
                 "Build-System: %s, point release %s" % (system, point_release), "Environment:",
                 ' SOURCE_DATE_EPOCH="%s"' % self.epoch, " ASSIGNOPS_CONTACT=" + quoted(self.contact),
                 " ASSIGNOPS_HOMEPAGE=" + quoted(self.homepage),
                 "Environment-Passed-Through: PATH HOME TMPDIR TZ LANG LANGUAGE LOCPATH LC_*",
                 "Installed-Build-Depends:"] + self.installed_build_depends(native)
        with open(os.path.join(self.made, "assignops-%s.buildinfo" % self.version), "w", encoding="utf-8",
                  errors="surrogateescape") as out:
            out.write("\n".join(lines) + "\n")

    # SHA256SUMS, of every file but the stamp and the .sha256 files; then the
    # release is checked as a user would check it, its sums and each
    # .sha256, and made to last (written out to the disk) before it is put
    # in place.
    def write_sums(self, log):
        entries = sorted(os.listdir(self.made), key=os.fsencode)
        others = [name for name in entries if not os.path.isfile(os.path.join(self.made, name))]
        if others:
            raise Failure("the release holds more than files: %s" % " ".join(others))
        with open(os.path.join(self.made, "SHA256SUMS"), "w", encoding="utf-8", errors="surrogateescape") as sums:
            for name in entries:
                if not name.endswith(".sha256") and name != STAMP:
                    sums.write("%s  %s\n" % (sha256(os.path.join(self.made, name)), name))
        for name in ["SHA256SUMS"] + [name for name in entries if name.endswith(".sha256")]:
            for line in read(os.path.join(self.made, name), errors="surrogateescape").splitlines():
                match = re.fullmatch(r"([0-9a-f]{64})  (.+)", line)
                path = match and os.path.join(self.made, match.group(2))
                if not match or not os.path.isfile(path) or sha256(path) != match.group(1):
                    raise Failure("the release's files do not match their sums")
        self.sync()

    def sync(self):
        try:
            for name in os.listdir(self.made):
                with open(os.path.join(self.made, name), "rb") as each:
                    os.fsync(each.fileno())
            descriptor = os.open(self.made, os.O_RDONLY | os.O_DIRECTORY)
            try:
                os.fsync(descriptor)
            finally:
                os.close(descriptor)
        except OSError:
            raise Failure("cannot write the release out to the disk")

    def sign(self, log):
        # In the caller's environment: its GnuPG home and agent, and a
        # terminal to ask for the key's passphrase on.
        sums = os.path.join(self.made, "SHA256SUMS")
        log.flush()
        signed = subprocess.run(["gpg", "--batch", "--local-user", self.options.sign, "--armor", "--detach-sign",
                                 "--output", sums + ".asc", sums], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        if signed.returncode != 0:
            raise Failure("gpg could not sign SHA256SUMS with %s" % self.options.sign)
        good, said = verify_signature(self.made)
        if not good:
            raise Failure("the signature gpg made does not verify: %s" % " ".join(said.split()))
        print(said, file=log)
        self.sync()

    def put_in_place(self):
        # In place, by renames, which nothing interrupts: an earlier release
        # moves aside into the stage (which is then removed), and the new
        # one takes its name. An empty folder is replaced as it stands.
        self.step_name = "putting the release in place"
        ignore_signals()
        aside = os.path.join(self.stage, "earlier")
        try:
            if self.earlier:
                os.replace(self.output, aside)
        except OSError:
            raise Failure("cannot move the earlier release aside")
        try:
            os.replace(self.made, self.output)
        except OSError:
            if self.earlier:
                os.replace(aside, self.output)
                raise Failure("cannot put the release in place of the earlier one, which stays")
            raise Failure("cannot put the release in %s" % self.output)
        self.finished = True
        shutil.rmtree(self.stage, ignore_errors=True)
        shutil.rmtree(self.temporary, ignore_errors=True)
        with contextlib.suppress(OSError):
            os.remove(self.log)
        what = ("a rebuild of assignops %s, commit %s, SOURCE_DATE_EPOCH=%s, to compare, its tests not run "
                "(no release), in %s:" if self.options.no_tests else
                "assignops %s, commit %s, SOURCE_DATE_EPOCH=%s, in %s:")
        print("release: " + what % (self.version, self.commit, self.epoch, self.output))
        print(read(os.path.join(self.output, "SHA256SUMS")), end="")
        if self.options.sign:
            print("release: signed with %s: SHA256SUMS.asc" % self.options.sign)
        else:
            print("release: unsigned (no --sign KEY): SHA256SUMS.asc was not made")


def main(argv):
    # Each line as it is said, in order with what the steps and stderr say.
    sys.stdout.reconfigure(line_buffering=True)
    options = parse(argv)
    if options.compare:
        try:
            return compare(*options.compare)
        except Failure as problem:
            print("release: %s" % problem, file=sys.stderr)
            return 1
    release = Release(options)
    stop_on_signals()
    become_subreaper()
    reason = None
    try:
        try:
            return release.run()
        finally:
            # Whatever happened, nothing the run started outlives it.
            if release.finished:
                ignore_signals()
                end_all()
    except Failure as problem:
        reason = str(problem)
    except StepFailed:
        pass
    except Stopped as stopped:
        release.stopped_by = stopped.number
    except Exception as problem:  # the recipe's own fault: said, and cleaned up after as any other
        traceback.print_exc()
        reason = "the recipe itself failed: %s" % problem
    return release.finish(reason)
