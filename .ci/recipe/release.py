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
(the commit's time), PATH, HOME, TMPDIR (a folder of the run's own) and the
time zone and locale variables, whatever else is set here (CXXFLAGS,
CMAKE_GENERATOR, ...). ASSIGNOPS_STRICT_WARNINGS=yes (CI sets it) configures
each release preset with -DASSIGNOPS_STRICT_WARNINGS=ON (and web's with its
page's audit required): the same build with the strict warnings as errors,
which changes no byte of what ships, so that CI runs each target's suite
once. ASSIGNOPS_CONTACT ("Name
<address>") and ASSIGNOPS_HOMEPAGE (an http or https URL) name who answers
for the release and where; without them the .deb names no maintainer's
address, which Debian's lintian rejects. Every value and path from outside
is checked as it is, before anything is built, and refused in a sentence
that names it.

For the recipe's checks alone, ASSIGNOPS_RELEASE_TEST_FAULT="STEP:HOW" puts a
fault into the step STEP (as its "release: STEP" line names it): fail (the
step fails), hang (it hangs, in two processes, one of them outside the
step's session), stuck (the same, deaf to SIGINT, SIGTERM and SIGHUP,
and killed 8 s after it is asked to end, not 25 s) or
fill (the file systems of the build folders and of OUTPUT are filled before
the step).
"""

import argparse
import glob
import hashlib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import traceback
import zipfile

from processes import GRACE, become_subreaper, children, end_all, end_wine, lock, lock_holder, reap

STAMP = ".made-by-ci-release"
# In the work folder: the run's TMPDIR, for the next run to remove should this one be killed.
TEMPORARY_RECORD = "temporary"
SIGNED = "SHA256SUMS.asc signs SHA256SUMS"
HANG = "(setsid sleep 100000 </dev/null >/dev/null 2>&1 &); exec sleep 100000"
STUCK = "trap '' INT TERM HUP; " + HANG
# A stuck fault's processes, deaf to SIGTERM, are killed once the grace
# ends; having nothing to clean, they need none of the browsers' time, and
# the checks spend the grace twice. A release with no fault gets it whole.
STUCK_GRACE = 8.0
SIGNALS = {signal.SIGINT: "SIGINT", signal.SIGTERM: "SIGTERM", signal.SIGHUP: "SIGHUP"}


class Failure(Exception):
    """The run ends with this reason."""


class Stopped(BaseException):
    def __init__(self, number):
        super().__init__(number)
        self.number = number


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


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_sum(folder, name):
    with open(os.path.join(folder, name + ".sha256"), "w") as out:
        out.write("%s  %s\n" % (sha256(os.path.join(folder, name)), name))


def summed(folder, listing):
    """The files LISTING (sha256sum's lines) names whose sums differ in FOLDER."""
    wrong = []
    for line in listing.splitlines():
        match = re.fullmatch(r"([0-9a-f]{64})  (.+)", line)
        if not match or not os.path.isfile(os.path.join(folder, match.group(2))) or \
                sha256(os.path.join(folder, match.group(2))) != match.group(1):
            wrong.append(line)
    return wrong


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
    for folder in folders:
        for archive in sorted(glob.glob(os.path.join(glob.escape(folder), "*.tar.gz"))) + \
                sorted(glob.glob(os.path.join(glob.escape(folder), "*.zip"))):
            texts = []
            try:
                if archive.endswith("-Source.tar.gz"):
                    continue
                if archive.endswith(".tar.gz"):
                    with tarfile.open(archive) as tar:
                        for member in tar.getmembers():
                            if member.isfile() and member.name.endswith("/THIRD-PARTY-NOTICES"):
                                texts.append(tar.extractfile(member).read().decode(errors="replace"))
                else:
                    with zipfile.ZipFile(archive) as packed:
                        for name in packed.namelist():
                            if name.endswith("/THIRD-PARTY-NOTICES.txt"):
                                texts.append(packed.read(name).decode(errors="replace").replace("\r", ""))
            except (OSError, tarfile.TarError, zipfile.BadZipFile):
                continue
            for text in texts:
                named.update(re.findall(r"from Debian package (\S+) ", text))
    return named


# What ends up in the bytes, beside the packages the notices name: the
# compilers and binutils, which make the programs (emscripten, binaryen and
# LLVM's for the web page), and CMake, dpkg, tar, gzip and zip, which pack
# them. The rest only run the build and its tests (Wine, qemu, make, ...).
IN_THE_BYTES = re.compile(
    r"((g\+\+|gcc|cpp)(-[0-9]+)?(-.*)?|lib(stdc\+\+|gcc|gcc-s)[0-9-].*|binutils(-.*)?|mingw-w64(-.*)?|.*-cross"
    r"|cmake|cmake-data|dpkg|tar|gzip|zip|emscripten|binaryen|(clang|lld|llvm)(-[0-9]+)?|lib(clang|llvm|lld)[0-9.-]*.*)")


def buildinfo_versions(path):
    versions, inside = {}, False
    with open(path, encoding="utf-8", errors="replace") as record:
        for line in record:
            line = line.rstrip("\n")
            inside = inside or line.startswith("Installed-Build-Depends:")
            match = inside and re.fullmatch(r" (\S+) \(= (.*)\),?", line)
            if match:
                versions[match.group(1)] = match.group(2)
    return versions


def compare(ours, theirs, source_checked=None, untested=False):
    for folder in (ours, theirs):
        if not os.path.isfile(os.path.join(folder, "SHA256SUMS")):
            raise Failure("%s holds no SHA256SUMS" % folder)
    status = 0
    with open(os.path.join(theirs, "SHA256SUMS"), encoding="utf-8", errors="replace") as sums:
        for line in sums:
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
                if not name.endswith(".buildinfo"):
                    status = 1
    records = [sorted(glob.glob(os.path.join(glob.escape(f), "*.buildinfo")))[:1] for f in (ours, theirs)]
    ours_versions = buildinfo_versions(records[0][0]) if records[0] else {}
    theirs_versions = buildinfo_versions(records[1][0]) if records[1] else {}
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
        for record in (records[1] + records[0]):
            with open(record, encoding="utf-8", errors="replace") as lines:
                for line in lines:
                    if line.startswith("Build-System:"):
                        print("  " + line.rstrip("\n"))
    else:
        print("every package version is the release's")
    sys.stdout.flush()
    if status == 0:
        print("the rebuild gave the release's bytes")
    elif untested:
        print("the rebuild differs from the release; what differs was never tested (--no-tests)", file=sys.stderr)
    else:
        print("the rebuild differs from the release", file=sys.stderr)
    return status


def gpg(arguments, **keywords):
    """Debian's gpg, in the caller's environment (GNUPGHOME, its agent)."""
    return subprocess.run(["gpg", "--batch"] + arguments, stdin=subprocess.DEVNULL, **keywords)


def verify_signature(folder):
    """Whether FOLDER's SHA256SUMS.asc is a good signature of its SHA256SUMS;
    gpg's own words say by whom, or why not."""
    result = gpg(["--verify", os.path.join(folder, "SHA256SUMS.asc"), os.path.join(folder, "SHA256SUMS")],
                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    return result.returncode == 0, result.stdout.strip()


class Release:
    def __init__(self, options):
        self.options = options
        self.stopped_by = None
        self.failed_step = None
        self.timed_out = False
        self.full = None
        self.step_name = None
        self.step_popens = []
        self.finished = False
        self.made_output = False
        self.locks = []
        self.locked_checkout = False
        self.locked_output = False
        self.output = self.stage = self.work = self.evidence = self.log = self.temporary = None
        self.build = None
        self.environment = {}
        self.fault_step = self.fault_how = None
        self.grace = GRACE

    # How every run ends: a finished release stays; anything else ends every
    # process the run started, frees the space its build folders took (which
    # needs no space), keeps the failing step's log and what its failed tests
    # kept in build/release-failed, removes the rest, and leaves the output as
    # it was. Signals are ignored from here on.
    def finish(self, reason):
        for number in SIGNALS:
            signal.signal(number, signal.SIG_IGN)
        stuck = end_all(self.step_popens, self.grace)
        if self.locked_checkout:
            end_wine(glob.glob(os.path.join(glob.escape(self.work), "*", "tests", "wineprefix")), self.environment)
            stuck = end_all()
        if stuck:
            print("release: these processes of the run would not end: %s" % " ".join(map(str, stuck)), file=sys.stderr)
        if self.temporary:
            shutil.rmtree(self.temporary, ignore_errors=True)
        if self.stage:
            shutil.rmtree(self.stage, ignore_errors=True)
        summary = None
        if self.locked_checkout and os.path.isdir(self.work):
            self.keep_evidence()
            shutil.rmtree(self.work, ignore_errors=True)
        if self.failed_step:
            summary = self.why_the_step_failed()
        if self.made_output and self.locked_output:
            try:
                os.rmdir(self.output)
            except OSError:
                pass
        if self.stopped_by:
            during = ' during "%s"' % self.step_name if self.step_name else ""
            print("release: stopped by %s%s; every process it started has ended, and nothing was released"
                  % (SIGNALS[self.stopped_by], during), file=sys.stderr)
            return 128 + self.stopped_by
        if self.failed_step:
            if summary.startswith("release: "):
                summary = summary[len("release: "):]
            print('release: "%s" failed: %s; nothing was released (its log: %s)'
                  % (self.failed_step, summary, os.path.join(self.evidence, "log")), file=sys.stderr)
        else:
            print("release: %s; nothing was released" % (reason or "failed"), file=sys.stderr)
        return 1

    def keep_evidence(self):
        # The space first: the Wine prefixes (a gigabyte), the packages, and
        # what filled the disk.
        for pattern in ("*/tests/wineprefix", "*/packages", "*/_CPack_Packages"):
            for folder in glob.glob(os.path.join(glob.escape(self.work), pattern)):
                shutil.rmtree(folder, ignore_errors=True)
        try:
            os.remove(os.path.join(self.work, "fill"))
        except OSError:
            pass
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
        text = self.evidence_log()
        for line in text.splitlines():
            match = re.fullmatch(r"evidence kept in (.*)", line) or \
                re.fullmatch(r"\s*[0-9]* - (\S+) \(Failed.*\)", line)
            if not match:
                continue
            kept = match.group(1)
            if not kept.startswith("/"):
                kept = os.path.join(self.build or self.work, "tests", kept)
            # Only what lies in the build folders is the recipe's to move.
            if not kept.startswith(self.work + "/") or not os.path.isdir(kept):
                continue
            try:
                os.makedirs(os.path.join(self.evidence, "kept"), exist_ok=True)
                os.rename(kept, os.path.join(self.evidence, "kept", os.path.basename(kept)))
            except OSError:
                pass
        if self.failed_step:
            said = [line for line in text.splitlines()
                    if re.search(r"^FAIL: |^SKIP: |^evidence kept in |(CMake|CPack) Error|error:|failed\b|^release: "
                                 r"|\((Failed|Timeout|Not Run)|No space left", line)
                    and not line.startswith("Test project ")]
            for line in said[:40]:
                line = re.sub("evidence kept in %s/[^ ]*/" % re.escape(self.work),
                              "evidence kept in %s/kept/" % self.evidence, line)
                print("    " + line, file=sys.stderr)

    def evidence_log(self):
        try:
            with open(os.path.join(self.evidence, "log"), encoding="utf-8", errors="replace") as log:
                return log.read()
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

    def on_signal(self, number, frame):
        for each in SIGNALS:
            signal.signal(each, signal.SIG_IGN)
        self.stopped_by = number
        raise Stopped(number)

    # Steps. Each step's log replaces the last one's, so that a failure
    # keeps its own.
    def begin_step(self, name):
        self.step_name = name
        print("release: %s" % name, flush=True)
        open(self.log, "w").close()
        if self.fault_step == name and self.fault_how == "fill":
            # A file system that is full: each that the release writes to.
            for folder in (self.work, self.made):
                try:
                    with open(os.path.join(folder, "fill"), "wb") as fill:
                        while True:
                            fill.write(bytes(1 << 20))
                except OSError:
                    pass

    def step_failed(self):
        self.failed_step = self.step_name
        for folder in (self.work, self.stage):
            try:
                status = os.statvfs(folder)
                if status.f_bavail * status.f_frsize <= 64 * 1024:
                    self.full = folder
            except OSError:
                pass
        raise StepFailed()

    def start(self, command, stdout, environment=None, stdin=subprocess.DEVNULL, stderr=subprocess.STDOUT):
        popen = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=stderr,
                                 env=self.environment if environment is None else environment, cwd=self.root,
                                 start_new_session=True)
        self.step_popens.append(popen)
        return popen

    def wait(self, popen, began):
        try:
            status = popen.wait(timeout=max(0.0, self.step_limit - (time.monotonic() - began)))
        except subprocess.TimeoutExpired:
            for number in SIGNALS:
                signal.signal(number, signal.SIG_IGN)
            self.timed_out = True
            end_all(self.step_popens, self.grace)
            self.step_failed()
        return status

    def after_step(self):
        """What the step left running ends with it; Wine's server, which only
        a preset's tests start, is let end."""
        if self.step_name.startswith("test ") and self.build:
            end_wine([os.path.join(self.build, "tests", "wineprefix")], self.environment)
        end_all(self.step_popens, self.grace)
        self.step_popens = []

    def step(self, name, *command):
        """Runs COMMAND in the builds' environment, in a session of its own."""
        self.begin_step(name)
        if self.fault_step == name and self.fault_how in ("fail", "hang", "stuck"):
            command = ["sh", "-c", {
                "fail": 'echo "release: a fault put into this step for the checks" >&2; exit 1',
                "hang": HANG, "stuck": STUCK}[self.fault_how]]
        began = time.monotonic()
        with open(self.log, "ab") as log:
            status = self.wait(self.start(list(command), log), began)
        if status != 0:
            self.step_failed()
        self.after_step()

    def inner(self, name, function):
        """Runs FUNCTION as a step: its words, and its commands', go to the step's log."""
        self.begin_step(name)
        log = open(self.log, "a", buffering=1, encoding="utf-8")
        try:
            try:
                if self.fault_step == name and self.fault_how == "fail":
                    raise Failure('a fault put into "%s" for the checks' % name)
                if self.fault_step == name and self.fault_how in ("hang", "stuck"):
                    self.run_in_step(log, ["sh", "-c", HANG if self.fault_how == "hang" else STUCK])
                function(log)
            except (Failure, OSError) as problem:
                try:
                    print("release: %s" % (problem.strerror if isinstance(problem, OSError) else problem), file=log)
                    log.flush()
                except OSError:
                    pass
                self.step_failed()
        finally:
            try:
                log.close()
            except OSError:  # what it could not write, on a full disk
                pass
        self.after_step()

    def run_in_step(self, log, command, stdout=None, environment=None):
        """COMMAND, inside a step, in a session of its own; fails the step if it fails."""
        log.flush()
        popen = self.start(command, stdout or log, environment)
        if self.wait(popen, time.monotonic()) != 0:
            raise Failure("%s failed" % command[0])

    # The run.
    def run(self):
        self.find_root()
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
        return self.compare_against()

    def find_root(self):
        # The checkout is the folder above this program's, exactly as it is named.
        self.root = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
        self.caller = os.path.realpath(os.getcwd())

    def check_paths(self):
        # A path the build cannot take stops the release here, with the
        # message configure would give: for each target the release builds.
        self.work = os.path.join(self.root, "build", "release-build")
        guard = subprocess.run(["cmake", "-DRELEASE_BUILDS=" + self.work, "-P", "cmake/path_guard.cmake"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace")
        if guard.returncode != 0:
            raise Failure(cmake_message(guard.stdout) or "cmake -P cmake/path_guard.cmake failed")
        given = self.options.output
        output = given if given is not None else "build/release"
        for value in (output, self.caller):
            if has_control(value):
                raise Failure("the output folder %s has a control character in its name; name another folder"
                              % shown(value))
        if not output.startswith("/"):
            output = os.path.join(self.caller if given else self.root, output)
        # A symlink is followed: the release goes where it points, and the link stays.
        try:
            os.makedirs(os.path.dirname(output), exist_ok=True)
        except OSError:
            raise Failure("cannot make the folder that holds %s" % output)
        output = os.path.realpath(output)
        self.output = output
        self.parent, self.base = os.path.dirname(output), os.path.basename(output)
        # What a failed release leaves for its maker to read.
        self.evidence = os.path.join(self.root, "build", "release-failed")
        for inside in (self.work, self.evidence):
            if (output + "/").startswith(inside + "/"):
                raise Failure("%s is inside %s or %s, which the recipe removes; name another folder"
                              % (output, self.work, self.evidence))
        if output in (self.root, os.path.join(self.root, "build"), "/") or (self.root + "/").startswith(output + "/"):
            raise Failure("%s holds the checkout or its builds; name another folder" % output)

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
            print('release: a fault for the checks: the step "%s" will %s' % match.groups(), flush=True)

    def git(self, *arguments):
        return subprocess.run(["git"] + list(arguments), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout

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
                  % (shown(given), self.epoch), flush=True)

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
        self.needed = []
        with open(".ci/packages") as listing:
            for line in listing:
                fields = line.split()
                if line.startswith("#") or len(fields) < 3 or "release" not in fields[2:]:
                    continue
                self.needed.append(fields[0])
                package, tool = fields[0], fields[1]
                if tool == "git" and self.origin != "checkout":
                    continue
                if tool == "-":
                    # No command shows it: dpkg knows (wine32 is the i386 one).
                    state = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}\n", package],
                                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
                    present = state.startswith("ii")
                else:
                    present = shutil.which(tool) is not None
                if not present:
                    self.missing = getattr(self, "missing", []) + [package]
        missing = getattr(self, "missing", [])
        if missing:
            install = "sudo apt-get update && sudo apt-get install --no-install-recommends " + " ".join(missing)
            if "wine32:i386" in missing or "wine32" in missing:
                install = "sudo dpkg --add-architecture i386 && " + install
            raise Failure("these Debian packages are missing: %s; every release preset is built and tested, "
                          "so install them first: %s" % (" ".join(missing), install))

    def check_against(self):
        self.theirs = self.source_checked = None
        if self.options.against is None:
            return
        against = self.options.against
        if not os.path.isdir(against):
            raise Failure("no folder %s" % against)
        self.against = against = os.path.realpath(against)
        records = sorted(glob.glob(os.path.join(glob.escape(against), "*.buildinfo")))
        if not records or not os.path.isfile(os.path.join(against, "SHA256SUMS")):
            raise Failure("%s holds no .buildinfo and SHA256SUMS" % against)
        self.theirs = records[0]
        # A signed download is rebuilt only once its signature checks.
        if os.path.exists(os.path.join(against, "SHA256SUMS.asc")):
            good, said = verify_signature(against)
            if not good:
                raise Failure("the signature %s/SHA256SUMS.asc does not verify against the keys of your keyring "
                              "(import the key of whoever signed it, and check its fingerprint), so the download "
                              "is not rebuilt: %s" % (against, " ".join(said.split())))
            print("release: %s/SHA256SUMS.asc is a good signature: %s" % (against, " ".join(said.split())), flush=True)
        else:
            print("release: %s holds no SHA256SUMS.asc: its sums are not signed, and prove only that the "
                  "rebuild matches them" % against, flush=True)
        with open(self.theirs, encoding="utf-8", errors="surrogateescape") as record:
            text = record.read()
        for field in ("ASSIGNOPS_CONTACT", "ASSIGNOPS_HOMEPAGE"):
            match = re.search(r"^ %s=(.*)$" % field, text, re.M)
            raw = match.group(1) if match else ""
            value = unquoted(raw)
            if value is None:
                raise Failure("%s gives %s as %s, which is not a value in double quotes" % (self.theirs, field, shown(raw)))
            if field == "ASSIGNOPS_CONTACT":
                self.contact, self.contact_from = value, self.theirs
            else:
                self.homepage, self.homepage_from = value, self.theirs
        if self.origin == "tarball":
            self.check_source_tarball(against)

    def check_source_tarball(self, against):
        # The tarball this tree was unpacked from, beside the download's sums
        # or beside the tree: its sum must be the release's, and every file it
        # holds must be this tree's.
        with open(os.path.join(against, "SHA256SUMS"), encoding="utf-8", errors="replace") as sums:
            listed = re.findall(r"^([0-9a-f]{64})  (assignops-[^/\n]*-Source\.tar\.gz)$", sums.read(), re.M)
        if not listed:
            raise Failure("%s/SHA256SUMS names no source tarball" % against)
        digest, name = listed[0]
        candidates = [os.path.join(against, name), os.path.join(os.path.dirname(self.root), name)]
        found = [c for c in candidates if os.path.isfile(c)]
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
        print("release: this tree is %s, whose sum is the release's" % name, flush=True)
        self.source_checked = name

    def check_values(self):
        # Who answers and where, checked as they are (the environment carries
        # them to CMake whole) and as configure checks them, before anything
        # is built.
        self.contact = self.contact or ""
        self.homepage = self.homepage or ""
        for field, value, origin in (("CONTACT", self.contact, self.contact_from),
                                     ("HOMEPAGE", self.homepage, self.homepage_from)):
            if not value:
                continue
            checked = subprocess.run(["cmake", "-DFROM_ENVIRONMENT=ON", "-DFROM=" + origin,
                                      "-P", "cmake/outside_values.cmake"],
                                     env=dict(os.environ, **{"ASSIGNOPS_" + field: value}),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, errors="replace")
            if checked.returncode != 0:
                raise Failure(cmake_message(checked.stdout) or "ASSIGNOPS_%s is not what it must be" % field)
        if self.contact:
            print("release: contact: %s" % self.contact)
        else:
            print('release: no ASSIGNOPS_CONTACT given: the packages name "The assignops developers", with no address')
        if self.homepage:
            print("release: home page: %s" % self.homepage)
        else:
            print("release: no ASSIGNOPS_HOMEPAGE given: the packages name no home page")
        sys.stdout.flush()

    def check_signing(self):
        key = self.options.sign
        if key is None:
            print("release: unsigned: no --sign KEY given, so its SHA256SUMS gets no signature, and a download "
                  "can be checked only against sums that come with it", flush=True)
            return
        if not key or has_control(key) or key.startswith("-"):
            raise Failure("--sign takes a key of your GnuPG keyring, not %s" % shown(key))
        if shutil.which("gpg") is None:
            raise Failure("--sign needs Debian's gpg, which is not installed: sudo apt-get install gpg")
        listed = gpg(["--list-secret-keys", "--with-colons", "--", key],
                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace")
        if listed.returncode != 0 or not re.search(r"^sec:", listed.stdout, re.M):
            raise Failure("--sign %s names no secret key of the GnuPG keyring in %s" % (
                shown(key), os.environ.get("GNUPGHOME") or "~/.gnupg"))
        print("release: it will be signed with %s" % key, flush=True)

    def make_environment(self):
        # What the builds see. TMPDIR is a folder of the run's own, short
        # (for the browsers' sockets), which ends with it, whatever the
        # browsers' drivers leave there.
        self.temporary = tempfile.mkdtemp(prefix="assignops-run.")
        # The suites run lintian as another user, whose temporary files
        # (which it leaves) land here too, as they would in /tmp.
        os.chmod(self.temporary, 0o1777)
        environment = {"SOURCE_DATE_EPOCH": self.epoch, "TMPDIR": self.temporary}
        for name, value in os.environ.items():
            if name in ("PATH", "HOME", "TZ", "LANG", "LANGUAGE", "LOCPATH") or name.startswith("LC_"):
                environment[name] = value
        self.environment = environment

    def find_presets(self):
        listed = subprocess.run(["cmake", "--list-presets=package"], env=self.environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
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
        descriptor = lock(self.root)
        if descriptor is None:
            raise Failure("another release of %s is running: %s; this one stops" % (self.root, lock_holder(self.root)))
        self.locks.append(descriptor)
        self.locked_checkout = True
        if os.path.lexists(self.output) and not os.path.isdir(self.output):
            raise Failure("%s is not a folder" % self.output)
        try:
            os.mkdir(self.output)
            self.made_output = True
        except OSError:
            pass
        if not os.path.isdir(self.output):
            raise Failure("cannot make the folder %s" % self.output)
        descriptor = lock(self.output)
        if descriptor is None:
            self.made_output = False
            raise Failure("another release into %s is running: %s; this one stops" % (self.output, lock_holder(self.output)))
        self.locks.append(descriptor)
        self.locked_output = True

    def check_earlier(self):
        # The recipe replaces only a folder that it made itself, in an
        # earlier run, and that holds nothing else.
        self.earlier = False
        names = sorted(os.listdir(self.output))
        if not names:
            return
        stamp = os.path.join(self.output, STAMP)
        if not os.path.isfile(stamp):
            raise Failure("%s is not empty, and no earlier release made it: it is left as it is; name another folder "
                          "(to rebuild a download there, .ci/release --against %s)" % (self.output, self.output))
        with open(stamp, encoding="utf-8", errors="replace") as said:
            signed = SIGNED in said.read()
        try:
            with open(os.path.join(self.output, "SHA256SUMS"), encoding="utf-8", errors="replace") as sums:
                released = set(re.findall(r"^[0-9a-f]{64}  (.*)$", sums.read(), re.M))
        except OSError:
            released = set()
        others = [name for name in names if name not in (STAMP, "SHA256SUMS")
                  and not (signed and name == "SHA256SUMS.asc")
                  and not (os.path.isfile(os.path.join(self.output, name))
                           and (name[:-len(".sha256")] if name.endswith(".sha256") else name) in released)]
        if others:
            raise Failure("%s holds what no release made: %s. The new release would replace the folder, so nothing "
                          "is done: move them out of it first" % (self.output, " ".join(others)))
        self.earlier = True

    def make_stage(self):
        # The release is made beside the output, on its file system, and
        # moved in once whole. What a run killed outright left there is
        # removed; an earlier release that such a run had moved aside, but
        # not yet replaced, is put back.
        for left in sorted(glob.glob(os.path.join(glob.escape(self.parent), "." + glob.escape(self.base) + ".release-*"))):
            if not os.path.isdir(left):
                continue
            if os.path.isdir(os.path.join(left, "earlier")) and not os.listdir(self.output):
                os.replace(os.path.join(left, "earlier"), self.output)
                print("release: put back the earlier release that a killed run had moved to %s" % left, flush=True)
            shutil.rmtree(left, ignore_errors=True)
        try:
            self.stage = tempfile.mkdtemp(prefix="." + self.base + ".release-", dir=self.parent)
        except OSError:
            raise Failure("cannot make a folder beside %s" % self.output)
        self.made = os.path.join(self.stage, "release")
        os.mkdir(self.made)
        end_wine(glob.glob(os.path.join(glob.escape(self.work), "*", "tests", "wineprefix")), self.environment)
        end_all()
        # A run killed outright left its TMPDIR too, which its work folder names.
        try:
            with open(os.path.join(self.work, TEMPORARY_RECORD), encoding="utf-8") as record:
                left = record.read()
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
        target = os.path.join(self.made, self.source_tarball)
        with open(target, "wb") as packed:
            try:
                archive = self.start(["git", "-c", "tar.umask=022", "archive", "--format=tar",
                                      "--prefix=assignops-%s-Source/" % self.version, "--add-file=" + record,
                                      self.commit], subprocess.PIPE, stderr=log)
                gzip = self.start(["gzip", "-9n"], packed, stdin=archive.stdout, stderr=log)
                archive.stdout.close()
                began = time.monotonic()
                statuses = (self.wait(archive, began), self.wait(gzip, began))
            except OSError:
                statuses = (1,)
        if any(statuses):
            raise Failure("cannot make %s" % self.source_tarball)
        write_sum(self.made, self.source_tarball)

    def collect(self, preset):
        def collect_packages(log):
            made_here = 0
            for kind in ("*.tar.gz", "*.deb", "*.zip"):
                for package in sorted(glob.glob(os.path.join(glob.escape(self.build), "packages", kind))):
                    if not os.path.isfile(package):
                        continue
                    name = os.path.basename(package)
                    if not os.path.isfile(package + ".sha256"):
                        raise Failure("%s has no .sha256" % package)
                    if os.path.exists(os.path.join(self.made, name)):
                        raise Failure("two presets made %s" % name)
                    # Each package's bill of materials goes beside it.
                    if not os.path.isfile(package + ".spdx.json"):
                        raise Failure("%s has no bill of materials beside it (%s.spdx.json)" % (package, name))
                    shutil.copyfile(package, os.path.join(self.made, name))
                    shutil.copyfile(package + ".sha256", os.path.join(self.made, name + ".sha256"))
                    shutil.copyfile(package + ".spdx.json", os.path.join(self.made, name + ".spdx.json"))
                    write_sum(self.made, name + ".spdx.json")
                    made_here += 1
            if made_here == 0:
                raise Failure("the %s preset made no package" % preset)
        return collect_packages

    def build_everything(self):
        # As nproc counts: the processors this run may use.
        jobs = str(len(os.sched_getaffinity(0)) or 2)
        self.version = None
        for preset in self.presets:
            self.build = os.path.join(self.work, preset)
            # A release carries the source a licence asks for, so it refuses
            # library files whose source Debian cannot name (ASSIGNOPS_RELEASE).
            # A rebuild that runs no tests builds none of them either.
            self.step("configure " + preset, "cmake", "--preset", preset, "-B", self.build, "-DASSIGNOPS_RELEASE=ON",
                      "-DASSIGNOPS_CONTACT=" + self.contact, "-DASSIGNOPS_HOMEPAGE=" + self.homepage,
                      *self.ci_options.get(preset, []), *(["-DBUILD_TESTING=OFF"] if self.options.no_tests else []))
            with open(self.log, encoding="utf-8", errors="replace") as log:
                said = " ".join(log.read().split())
            # What configuring says a test needs (Wine, qemu) and how to install it.
            to_install = re.search(r"sudo [^.]*apt-get install [a-z0-9 :.+-]*", said)
            if self.version is None:
                # The version names every file of the release.
                with open(os.path.join(self.build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as cache:
                    found = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache.read(), re.M)
                self.version = found.group(1) if found else ""
                if not re.fullmatch(r"[0-9]+(\.[0-9]+){1,3}", self.version):
                    raise Failure("the project's version is %s, not numbers such as 1.0.0" % shown(self.version))
                self.source_tarball = "assignops-%s-Source.tar.gz" % self.version
                if self.origin == "checkout":
                    self.inner("source tarball", self.make_source_tarball)
                else:
                    print("release: %s is not made again: this tree is that tarball, unpacked" % self.source_tarball,
                          flush=True)
            self.step("build " + preset, "cmake", "--build", self.build, "--config", "Release", "-j", jobs)
            # A preset whose tests cannot all run here (no Wine, no qemu) is
            # not packaged: what ships has been tested. The checks read what
            # readelf, file and dpkg print, in English.
            if self.options.no_tests:
                print("release: the %s tests are not run (--no-tests): the release in %s ran them"
                      % (preset, self.against), flush=True)
            else:
                self.step("test " + preset, "env", "LC_ALL=C.UTF-8", "LANGUAGE=", "ctest", "--test-dir", self.build,
                          "-C", "Release", "--output-on-failure", "--no-tests=error", "-j", jobs)
                with open(self.log, encoding="utf-8", errors="replace") as log:
                    skipped = sorted(set(re.findall(r"^\s*[0-9]* - (\S+) \(Skipped\)$", log.read(), re.M)))
                if skipped:
                    raise Failure("the %s tests that cannot run here: %s ; so %s is not packaged%s"
                                  % (preset, " ".join(skipped), preset,
                                     ". Install what they need: " + to_install.group(0) if to_install else ""))
            self.step("package " + preset, "cpack", "--config", os.path.join(self.build, "CPackConfig.cmake"),
                      "-C", "Release", "-B", os.path.join(self.build, "packages"))
            self.inner("collect " + preset, self.collect(preset))
        self.inner("owed sources", self.carry_owed_sources)
        # The Wine prefixes the tests made (over a gigabyte) are of no more use.
        for prefix in glob.glob(os.path.join(glob.escape(self.work), "*", "tests", "wineprefix")):
            shutil.rmtree(prefix, ignore_errors=True)
        self.inner("buildinfo", self.write_buildinfo)
        self.inner("sums", self.write_sums)
        if self.options.sign:
            self.inner("signature", self.sign)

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
        for facts in sorted(glob.glob(os.path.join(glob.escape(self.work), "*", "linked-facts.cmake"))):
            build = os.path.dirname(facts)
            with open(facts, encoding="utf-8", errors="replace") as text:
                found = re.search(r'^set\(ASSIGNOPS_BUILT_USING "(.*)"\)$', text.read(), re.M)
            if not found or not found.group(1):
                continue
            for entry in found.group(1).split(","):
                entry = entry.strip()
                package, _, owed_version = entry.partition(" ")
                owed_version = owed_version.removeprefix("(= ").removesuffix(")")
                name = os.path.basename(build)
                if package != "glibc":
                    raise Failure("%s contains code of %s %s, whose source the release must carry, and it knows only "
                                  "how to carry glibc's" % (name, package, owed_version))
                stem = "glibc-" + owed_version
                if os.path.isfile(os.path.join(self.made, stem + ".tar.xz")):
                    continue
                installed = subprocess.run(["dpkg-query", "-W", "-f=${source:Package} ${Version}", "glibc-source"],
                                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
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
                source = "/usr/src/glibc/glibc-%s.tar.xz" % upstream
                if not os.path.isfile(source):
                    raise Failure("glibc-source holds no glibc-%s.tar.xz" % upstream)
                print("release: %s.tar.xz, %s-debian.tar.xz" % (stem, stem), flush=True)
                # Made by the script the notices' sums come from, so that the
                # files are the ones those sums name.
                sums = subprocess.run(["sh", os.path.join(self.root, "packaging", "owed_source.sh"), owed_version,
                                       self.made], stdout=subprocess.PIPE, stderr=log, text=True)
                if sums.returncode != 0:
                    raise Failure("cannot make glibc %s's source files" % owed_version)
                with open(os.path.join(build, "THIRD-PARTY-NOTICES"), encoding="utf-8", errors="replace") as text:
                    notices = text.read()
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
        listing = subprocess.run(
            ["dpkg-query", "-W", "-f=${db:Status-Abbrev}\t${binary:Package}\t${Version}\t${Provides}\t"
             "${Pre-Depends}, ${Depends}\n"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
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
                for choice in re.split(r" *\| *", alternatives):
                    choice = choice.lstrip(" ")
                    if choice and find(choice):
                        queue.append(choice)
                        break
        lines = sorted(" %s (= %s)," % (key.removesuffix(":" + native), version[key]) for key in seen)
        if lines:
            lines[-1] = lines[-1][:-1]
        return lines

    def write_buildinfo(self, log):
        native = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, text=True).stdout.strip()
        system = subprocess.run([". /etc/os-release && echo \"$PRETTY_NAME\""], shell=True, stdout=subprocess.PIPE,
                                text=True).stdout.strip()
        try:
            with open("/etc/debian_version") as point:
                point_release = point.read().strip()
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
        artefacts = [name for name in entries if not name.endswith(".sha256") and name != STAMP]
        with open(os.path.join(self.made, "SHA256SUMS"), "w", encoding="utf-8", errors="surrogateescape") as sums:
            for name in artefacts:
                sums.write("%s  %s\n" % (sha256(os.path.join(self.made, name)), name))
        with open(os.path.join(self.made, "SHA256SUMS"), encoding="utf-8", errors="surrogateescape") as sums:
            listing = sums.read()
        for name in entries:
            if name.endswith(".sha256"):
                with open(os.path.join(self.made, name), encoding="utf-8", errors="surrogateescape") as each:
                    listing += each.read()
        if summed(self.made, listing):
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
        signed = gpg(["--local-user", self.options.sign, "--armor", "--detach-sign", "--output", sums + ".asc", sums],
                     stdout=log, stderr=log)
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
        for number in SIGNALS:
            signal.signal(number, signal.SIG_IGN)
        if self.earlier:
            try:
                os.replace(self.output, os.path.join(self.stage, "earlier"))
            except OSError:
                raise Failure("cannot move the earlier release aside")
            try:
                os.replace(self.made, self.output)
            except OSError:
                os.replace(os.path.join(self.stage, "earlier"), self.output)
                raise Failure("cannot put the release in place of the earlier one, which stays")
        else:
            try:
                os.replace(self.made, self.output)
            except OSError:
                raise Failure("cannot put the release in %s" % self.output)
        self.finished = True
        shutil.rmtree(self.stage, ignore_errors=True)
        shutil.rmtree(self.temporary, ignore_errors=True)
        try:
            os.remove(self.log)
        except OSError:
            pass
        what = ("a rebuild of assignops %s, commit %s, SOURCE_DATE_EPOCH=%s, to compare, its tests not run "
                "(no release), in %s:" if self.options.no_tests else
                "assignops %s, commit %s, SOURCE_DATE_EPOCH=%s, in %s:")
        print("release: " + what % (self.version, self.commit, self.epoch, self.output))
        with open(os.path.join(self.output, "SHA256SUMS"), encoding="utf-8", errors="replace") as sums:
            print(sums.read(), end="")
        if self.options.sign:
            print("release: signed with %s: SHA256SUMS.asc" % self.options.sign)
        else:
            print("release: unsigned (no --sign KEY): SHA256SUMS.asc was not made")
        sys.stdout.flush()

    def compare_against(self):
        if self.options.against is None:
            return 0
        return compare(self.output, self.against, self.source_checked, self.options.no_tests)


def main(argv):
    options = parse(argv)
    if options.compare:
        try:
            return compare(*options.compare)
        except Failure as problem:
            print("release: %s" % problem, file=sys.stderr)
            return 1
    release = Release(options)
    for number in SIGNALS:
        signal.signal(number, release.on_signal)
    become_subreaper()
    reason = None
    try:
        try:
            status = release.run()
        finally:
            # Whatever happened, nothing the run started outlives it.
            if release.finished:
                for number in SIGNALS:
                    signal.signal(number, signal.SIG_IGN)
                end_all()
    except Failure as problem:
        reason = str(problem)
    except StepFailed:
        pass
    except Stopped:
        pass
    except Exception as problem:  # the recipe's own fault: said, and cleaned up after as any other
        traceback.print_exc()
        reason = "the recipe itself failed: %s" % problem
    else:
        return status
    sys.stdout.flush()
    return release.finish(reason)
