"""What CI proves on every change (bash .ci/run, or python3 .ci/recipe ci):

- the README's two commands are on lines of their own, and its and
  CONTRIBUTING.md's apt-get lines name the packages of .ci/packages, of which
  it first installs what is missing (as root, or with sudo);
- the sources' formatting (clang-format) and every shell script (shellcheck);
- the README's build and run, whose output must be tests/expected_output.txt;
  the manual page; the tests under the sanitizers (asan), with Clang
  (ci-clang), with Ninja Multi-Config (ci-multi-config); MinGW refusing a
  program that would need its DLLs;
- the lesson, from the packages and a checkout (.ci/build_lesson);
- the tests as a stranger: not root, no locale, an empty home, a terminal of
  its own, from paths with every awkward character;
- the recipe (.ci/release-checks --part=recipe);
- one release, every target built with strict warnings as errors and its
  suite run (Wine, qemu-user, Chromium, Firefox), signed with a key made for
  this run alone: its signature verifies and a changed sum or byte fails;
  the lesson from its Windows zips; lintian on its .debs and on the default
  .deb, which names no contact; README's package table and coverage.txt
  against it; its web page in Chromium and Firefox as a stranger; its source
  tarball and packaging made to fail (.ci/release-checks --part=release);
- a bit-for-bit rebuild of it by a stranger, from its source tarball
  (.ci/reproducible), begun as soon as the release is made.

The release and the rebuild run in the background, beside the other steps.
CI=true is set, so that a case that would be skipped fails. A checkout with
changes not committed is run as a snapshot, committed in a scratch clone.
It stops at the first failure, or at Ctrl-C, SIGTERM or SIGHUP; however it
ends, every process it started has ended (each step runs in a session of its
own, and the run is their subreaper), its scratch folder is removed, and a
table says how long each step took. Status: 0 all held, else the failed
command's status (1 for a failed check), 128 + the signal's number if stopped.
"""

import difflib
import glob
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from processes import become_subreaper, end_all

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_AND_RUN = "cmake --workflow --preset default && build/default/assignops"
RUN_TESTS = "cmake --workflow --preset ci"
STOPS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
STRANGER = ["setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", "--"] if os.getuid() == 0 else []
BEGAN = time.monotonic()
popens, steps, finished_in_background = [], [], []
starting, stopping = threading.Lock(), threading.Event()


class Failed(Exception):
    def __init__(self, message=None, status=1):
        super().__init__(message)
        self.message, self.status = message, status


class Stopped(BaseException):
    pass


def seconds():
    return int(time.monotonic() - BEGAN)


def step(name):
    steps.append((seconds(), name))
    print("\n=== [%ds] %s" % (seconds(), name), flush=True)


def run(command, log=None, check=True, session=True, tee=False, **options):
    """Runs COMMAND in a session of its own (into the file LOG, if given);
    its failure ends the run with its status. TEE: its output, shown too."""
    out = open(log, "wb") if log else None
    try:
        with starting:
            if stopping.is_set():  # (once the run ends, nothing more begins)
                raise Failed("stopped")
            popen = subprocess.Popen(command, stdout=out or (subprocess.PIPE if tee else None),
                                     stderr=subprocess.STDOUT if out else None, start_new_session=session,
                                     **dict({"stdin": subprocess.DEVNULL}, **options))
            popens.append(popen)
    finally:
        if out:
            out.close()
    said = b""
    if tee:
        for line in popen.stdout:
            sys.stdout.buffer.write(line)
            sys.stdout.flush()
            said += line
    status = popen.wait()
    status = 128 - status if status < 0 else status
    if check and status:
        raise Failed("ci: %s failed (status %d)" % (shlex.join(command)[:300], status), status)
    return said if tee else status


def output(command, **options):
    return subprocess.run(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, **options).stdout


def read(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        return text.read()


def fail_with(path, message):
    sys.stdout.write(read(path))
    raise Failed(message)


class Background:
    """A step that waits on Wine, qemu and browsers more than it computes:
    it runs beside the others, into a log of its own shown when it ends."""
    def __init__(self, name, scratch, function, *arguments):
        self.name, self.log, self.status = name, os.path.join(scratch, "background-%d.log" % id(self)), None
        self.began = seconds()
        print("\n=== [%ds] %s: begins in the background" % (self.began, name), flush=True)
        self.thread = threading.Thread(target=self.body, args=(function,) + arguments, daemon=True)
        self.thread.start()

    def body(self, function, *arguments):
        try:
            self.status = function(self, *arguments)
        except Failed as failure:
            self.status = failure.status
        except Exception as problem:
            with open(self.log, "a") as log:
                print("ci: %s" % problem, file=log)
            self.status = 1

    def wait(self):
        step("waiting for: " + self.name)
        while self.thread.is_alive():
            self.thread.join(1)
        took = seconds() - self.began
        finished_in_background.append((took, self.name + " (in the background)"))
        print("\n=== [%ds] %s: ended, after %ds in the background" % (seconds(), self.name, took), flush=True)
        if os.path.exists(self.log):
            sys.stdout.write(read(self.log))
        if self.status:
            raise Failed("%s failed (status %s)" % (self.name, self.status), self.status)


def time_table():
    if not steps:
        return
    print("\n=== seconds per step (%d CPUs)" % len(os.sched_getaffinity(0)))
    ends = [begin for begin, _ in steps[1:]] + [seconds()]
    for (begin, name), end in zip(steps, ends):
        print("%5d  %.100s" % (end - begin, name))
    for took, name in finished_in_background:
        print("%5d  %.100s" % (took, name))
    print("%5d  in all" % seconds(), flush=True)


def snapshot(scratch):
    """The tree as it is, new files that git does not ignore included,
    committed in a clone: so that a run on edits not yet committed tests one
    tree throughout, not the edits here and the last commit there."""
    clone = os.path.join(scratch, "snapshot", "assignops")
    run(["git", "clone", "-q", "--no-local", ".", clone])
    for name in output(["git", "ls-files", "-z"], cwd=clone).split("\0")[:-1]:
        os.remove(os.path.join(clone, name))
    for name in output(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard", "--deduplicate"]).split("\0")[:-1]:
        if os.path.exists(name):
            os.makedirs(os.path.dirname(os.path.join(clone, name)), exist_ok=True)
            shutil.copy2(name, os.path.join(clone, name), follow_symlinks=False)
    run(["git", "-C", clone, "add", "-A"])
    run(["git", "-C", clone, "-c", "user.name=ci", "-c", "user.email=ci@localhost", "commit", "-q", "-m",
         "The working tree of %s, as .ci/run found it" % ROOT])
    print("This checkout has changes that are not committed: running on a snapshot of the tree as it is, in " + clone)
    return run(["bash", ".ci/run"], check=False, cwd=clone, env=dict(os.environ, ASSIGNOPS_CI_SNAPSHOT="yes"))


def packages():
    """.ci/packages: (package, command or -, groups) for each line."""
    return [(line.split()[0], line.split()[1], line.split()[2:]) for line in read(".ci/packages").splitlines()
            if line.strip() and not line.startswith("#")]


def install_missing():
    missing = sorted({package for package, command, _ in packages() if (
        not shutil.which(command) if command != "-" else
        "ok installed" not in output(["dpkg-query", "-W", "-f=${Status}\n", package], stderr=subprocess.DEVNULL))}
        | ({"locales"} if not os.path.isdir("/usr/share/i18n/locales") else set()))
    if not missing:
        return
    if os.getuid() == 0:
        as_root = []
    elif shutil.which("sudo") and (sys.stdin.isatty() or subprocess.run(
            ["sudo", "-n", "true"], stderr=subprocess.DEVNULL).returncode == 0):
        as_root = ["sudo", "DEBIAN_FRONTEND=noninteractive"]
    else:
        raise Failed("CI needs these packages; install them as root, then run again: " + " ".join(missing))
    step("installing " + " ".join(missing))
    os.environ["DEBIAN_FRONTEND"] = "noninteractive"
    # Another architecture's package (PACKAGE:ARCH) needs dpkg to know ARCH.
    known = output(["dpkg", "--print-foreign-architectures"]).split()
    for architecture in sorted({p.split(":")[1] for p in missing if ":" in p} - set(known)):
        run(as_root + ["dpkg", "--add-architecture", architecture], session=False, stdin=None)
    run(as_root + ["apt-get", "update", "-q"], session=False, stdin=None)
    run(as_root + ["apt-get", "install", "-y", "-q", "--no-install-recommends"] + missing, session=False, stdin=None)


def check_documents():
    step("the README's commands are the ones CI runs")
    readme = read("README.md").splitlines()
    for command in (BUILD_AND_RUN, RUN_TESTS):
        if command not in readme:
            raise Failed("README.md no longer gives this command on a line of its own: " + command)
    step("the apt-get lines of README.md and CONTRIBUTING.md name the packages of .ci/packages")
    documents = readme + read("CONTRIBUTING.md").splitlines()
    for group in ("build", "windows-x86", "release"):
        line = "sudo apt-get install --no-install-recommends " + " ".join(p for p, _, groups in packages() if group in groups)
        if line not in documents:
            raise Failed("Neither README.md nor CONTRIBUTING.md gives the %s packages of .ci/packages on a line of its own: %s"
                         % (group, line))


def check_sources():
    step("formatting")
    run(["clang-format", "--dry-run", "-Werror", "main.cpp"] + sorted(glob.glob("platform/*.h"))
        + sorted(glob.glob("platform/*.cpp")) + sorted(glob.glob("tests/*.cpp")))
    step("shellcheck on every shell script")
    # A shell script by name or by its first line; every finding fails, style notes too.
    scripts = []
    for name in output(["git", "ls-files", "-z", "-co", "--exclude-standard"]).split("\0")[:-1]:
        if name.endswith(".sh"):
            scripts.append(name)
        elif os.path.isfile(name):
            with open(name, "rb") as script:
                if re.match(rb"#!.*/(env )?(ba|da)?sh( |$)", script.readline().rstrip(b"\n")):
                    scripts.append(name)
    run(["shellcheck"] + scripts)
    print("ok: " + " ".join(scripts))


def release_step(background, scratch, release, checkout, key, have_git):
    environment = dict(os.environ, ASSIGNOPS_CONTACT="CI Check <ci-check@example.org>",
                       ASSIGNOPS_HOMEPAGE="https://example.org/assignops", ASSIGNOPS_STRICT_WARNINGS="yes")
    command = (["bash", ".ci/release-checks", "--sign", key, "--make-release", checkout, release] if have_git
               else [".ci/release", "--sign", key, release])
    return run(command, log=background.log, check=False, env=environment)


def rebuild_step(background, the_release, release, checkout):
    while the_release.thread.is_alive():
        the_release.thread.join(1)
    if the_release.status != 0:
        with open(background.log, "w") as log:
            print("no rebuild: there is no release to rebuild", file=log)
        return 1
    background.began = seconds()  # (its time counted from here, not from when it began to wait)
    return run(["sh", ".ci/reproducible", "--control", release, checkout], log=background.log, check=False)


def native_builds(scratch):
    step("build and run: " + BUILD_AND_RUN)
    printed = run(["sh", "-c", BUILD_AND_RUN], tee=True).splitlines(True)[-11:]
    with open("tests/expected_output.txt", "rb") as golden:
        expected = golden.read().splitlines(True)
    if printed != expected:
        sys.stdout.writelines(difflib.unified_diff([l.decode(errors="replace") for l in expected],
                                                   [l.decode(errors="replace") for l in printed],
                                                   "tests/expected_output.txt", "build/default/assignops"))
        raise Failed("build/default/assignops does not print the lines of tests/expected_output.txt: the diff above says where")
    step("the manual page renders without warnings")
    warnings = subprocess.run(["man", "--warnings", "-l", "build/default/assignops.1"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    if warnings.returncode or warnings.stderr:
        raise Failed(warnings.stderr.rstrip("\n") or "man failed")
    print("ok: assignops(1)")
    for name, preset in (("sanitizers", "asan"), ("Clang, strict warnings as errors", "ci-clang"),
                         ("a multi-configuration generator (Ninja Multi-Config)", "ci-multi-config")):
        step(name)
        run(["cmake", "--workflow", "--preset", preset])
    step("MinGW refuses a Windows program that would need MinGW's DLLs")
    said = os.path.join(scratch, "output")
    if run(["cmake", "-S", ".", "-B", "build/windows-shared-runtime", "-DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake",
            "-DASSIGNOPS_STATIC_RUNTIME=OFF"], log=said, check=False) == 0:
        raise Failed("configuring MinGW with ASSIGNOPS_STATIC_RUNTIME=OFF succeeded; it must stop")
    if "ASSIGNOPS_STATIC_RUNTIME=OFF would make a Windows program" not in read(said):
        fail_with(said, "configuring MinGW with ASSIGNOPS_STATIC_RUNTIME=OFF stopped, but not with the reason")
    print("ok: configuring stopped with the reason")
    step("the lesson builds from the Linux packages and from a checkout with the commands their READMEs give, "
         "and every claim of its notes holds")
    run(["sh", ".ci/build_lesson", "build/default"])


def strangers_tests(stranger, have_git):
    """The README's tests and the Windows ones, as a new user would run them:
    not root, an ordinary PATH, no locale, a terminal that takes titles, an
    empty home, no Wine prefix yet, from a checkout whose path holds every
    character a path may hold (a space, a letter outside ASCII, ' & ( ) , $
    % ! = @ ~ + { }, and %x% and $x, which cmd and sh would expand); the
    Windows build, whose resource compiler cannot take & ( ) ' or $x, from
    one that holds all the rest. No case may be skipped, the terminal must
    see no title sequence, and the home must stay empty."""
    step("the tests as a stranger: not root, no locale, an empty home, a terminal of its own, an awkward path")
    checkout = os.path.join(stranger, "My Prøjects ' &(x),$ %x% $x=@!~+{}", "assignops")
    windows_checkout = os.path.join(stranger, "My Prøjects , $ %x% =@!~+{}", "assignops")
    os.makedirs(os.path.join(stranger, "home"))
    for folder in (checkout, windows_checkout):
        os.makedirs(os.path.dirname(folder))
        if have_git:
            run(["git", "clone", "-q", "--no-local", ".", folder])
        else:
            shutil.copytree(".", folder, symlinks=True, ignore=lambda top, _: ["build"] if top == "." else [])
    if STRANGER:
        run(["chown", "-R", "4242:4242", stranger])
    typescript = os.path.join(stranger, "typescript")
    if run(STRANGER + ["env", "-i", "HOME=" + os.path.join(stranger, "home"), "CI=true", "TERM=xterm", "SHELL=/bin/sh",
                       "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games", "WINDOWS_CHECKOUT=" + windows_checkout, "script", "-qec",
                       RUN_TESTS + ' && cd "$WINDOWS_CHECKOUT" && cmake --workflow --preset windows-x86', typescript],
           cwd=checkout, stdout=subprocess.DEVNULL, check=False):
        fail_with(typescript, "the tests failed for a stranger")
    said = [line.rstrip("\r") for line in read(typescript).splitlines()]
    skipped = [line for line in said if re.search(r"\*\*\*Skipped|Not Run|did not run", line)]
    if skipped:
        raise Failed("\n".join(skipped) + "\na test was skipped for a stranger")
    if "\033]" in read(typescript):
        raise Failed("the suite wrote %d title sequences to the terminal it was run from" % read(typescript).count("\033]"))
    home = os.path.join(stranger, "home")
    if os.listdir(home):
        left = [os.path.join(top, name) for top, folders, files in os.walk(home) for name in folders + files]
        raise Failed("\n".join(left[:50]) + "\nthe suite wrote into the home of the user who ran it")
    print("\n".join(line for line in said if "tests passed" in line))
    print("ok: every case ran, no title sequence, and the home is still empty")
    return checkout


def lint(scratch, debs, allowed=()):
    """lintian --pedantic as a user who is not root, as a stranger would run
    it, on a copy such a user can read; fails on an error or a warning that
    ALLOWED (patterns) does not let pass."""
    copy, said = os.path.join(scratch, "lintian"), os.path.join(scratch, "output")
    shutil.rmtree(copy, ignore_errors=True)
    os.mkdir(copy)
    for deb in debs:
        shutil.copy(deb, copy)
    run(["chmod", "-R", "a+rX", copy])
    as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "HOME=/tmp"] if os.getuid() == 0 else []
    status = run(as_user + ["lintian", "--pedantic"] + [os.path.basename(d) for d in debs], log=said, cwd=copy, check=False)
    sys.stdout.write(read(said))
    if status not in (0, 2):  # (2: it found something to say, which is judged here)
        raise Failed("lintian failed (status %d)" % status)
    return [line for line in read(said).splitlines()
            if re.match(r"[EW]: ", line) and not any(re.match(pattern, line) for pattern in allowed)]


def check_release(scratch, release, builds, stranger, checkout):
    step("the release's signature verifies, and a changed sum or a changed file fails")
    sums = os.path.join(release, "SHA256SUMS")
    run(["gpg", "--batch", "--verify", sums + ".asc", sums])
    tampered = os.path.join(scratch, "tampered")
    os.makedirs(tampered)
    with open(sums) as text:
        listed = text.read()
    with open(os.path.join(tampered, "SHA256SUMS"), "w") as text:  # one hex digit of the first sum, changed
        text.write(("1" if listed[0] == "0" else "0") + listed[1:])
    if run(["gpg", "--batch", "--verify", sums + ".asc", os.path.join(tampered, "SHA256SUMS")], check=False,
           stderr=subprocess.DEVNULL) == 0:
        raise Failed("the signature verified a SHA256SUMS with a changed sum")
    deb = sorted(glob.glob(os.path.join(glob.escape(release), "*.deb")))[0]
    shutil.copy(sums, tampered)
    with open(deb, "rb") as package:
        data = bytearray(package.read())
    data[1000] = ord("X") if data[1000] != ord("X") else ord("Y")
    with open(os.path.join(tampered, os.path.basename(deb)), "wb") as package:
        package.write(data)
    if run(["sha256sum", "--quiet", "-c", "--ignore-missing", "SHA256SUMS"], cwd=tampered, check=False,
           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0:
        raise Failed("SHA256SUMS passed a package with a changed byte, " + os.path.basename(deb))
    print("ok: a good signature; a changed sum and a changed byte fail")

    step("the lesson builds from the Windows packages with the command their README gives")
    run(["sh", ".ci/build_lesson", "-", os.path.join(builds, "windows-x86"), os.path.join(builds, "windows-x64")])

    step("Debian's policy: lintian --pedantic on the .debs of the release")
    debs = sorted(glob.glob(os.path.join(glob.escape(release), "*.deb")))
    found = lint(scratch, debs)  # (one run for them all: lintian takes seconds to start)
    if found:
        raise Failed("\n".join(found) + "\nlintian found the errors or warnings above in the .debs of the release")
    for deb in debs:
        print("ok: no error and no warning in " + os.path.basename(deb))
    step("Debian's policy: lintian --pedantic on the default .deb, which names no contact")
    said = os.path.join(scratch, "output")
    if run(["cpack", "--preset", "default", "-G", "DEB", "-B", os.path.join(ROOT, "build", "default", "lintian")],
           log=said, check=False):
        fail_with(said, "cpack --preset default -G DEB failed")
    # With no address for the maintainer, lintian can only say so: in the
    # Maintainer field, and in each changelog entry's trailer, which names
    # the empty address.
    found = lint(scratch, sorted(glob.glob("build/default/lintian/*.deb")), (
        r"E: assignops: malformed-contact Maintainer ",
        r"E: assignops: bogus-mail-host-in-debian-changelog The assignops developers <> "))
    if found:
        raise Failed("\n".join(found) + "\nlintian found the errors or warnings above")
    print("ok: nothing but the missing contact")

    step("nothing a target left behind: README's table of packages against the release, "
         "coverage.txt's members against every build's link")
    run(["sh", "tests/check_package_table.sh", "README.md", release])
    run(["python3", "tests/check_coverage_used.py", "packaging/notices/coverage.txt"]
        + sorted(glob.glob(os.path.join(glob.escape(builds), "*", ""))) + ["build/asan", "build/ci-clang", "build/ci-multi-config"])

    step("the web page from the release's zip, in Chromium (in its sandbox) and in Firefox, as a stranger")
    # The release's suites run as whoever runs CI, often root, for whom
    # Chromium has no sandbox; a stranger's browser has one.
    web = os.path.join(stranger, "web")
    os.makedirs(os.path.join(web, "home"))
    run(["unzip", "-q", glob.glob(os.path.join(glob.escape(release), "assignops-*-web.zip"))[0]], cwd=web)
    if STRANGER:
        run(["chown", "-R", "4242:4242", web])
    page = [os.path.join(top, "assignops.html") for top, _, files in os.walk(web) if "assignops.html" in files][0]
    for browser in ("chromium", "firefox"):
        if run(STRANGER + ["env", "-i", "HOME=" + os.path.join(web, "home"), "CI=true", "PATH=/usr/local/bin:/usr/bin:/bin",
                           "sh", "tests/run_case.sh", "--work=" + os.path.join(web, browser), "--stdout=page-from-file",
                           "--expect=report", "--browser=" + browser,
                           "--browser-program=" + (shutil.which(browser) or shutil.which(browser + "-esr")),
                           "--python=/usr/bin/python3", "--source=" + os.path.join(checkout, "main.cpp"),
                           "--golden=" + os.path.join(checkout, "tests", "expected_output.txt"), "--conventions=web",
                           "--", page], log=said, cwd=checkout, check=False):
            fail_with(said, "the web page from the release's zip failed in " + browser)
        print("\n".join(read(said).splitlines()[-2:]))


def ci(scratch):
    have_git = output(["git", "rev-parse", "--show-toplevel"], stderr=subprocess.DEVNULL).strip() == os.path.realpath(".")
    if have_git and not os.environ.get("ASSIGNOPS_CI_SNAPSHOT") and output(["git", "status", "--porcelain"]):
        return snapshot(scratch)
    install_missing()
    check_documents()
    check_sources()
    # One release, with a contact, serves every step below that needs one.
    # It is made from a clone of the commit that holds build folders and
    # untracked files (or from this unpacked tarball), its presets built
    # with strict warnings as errors, so that its tests are each target's one
    # run of its suite; the stranger's rebuild, with the presets' own
    # warnings, shows that they change no byte. It is signed, as a
    # maintainer signs one, with a key made for this run alone.
    release = os.path.join(ROOT, "build", "ci-release")
    checkout = os.path.join(scratch, "release", "assignops")
    builds = os.path.join(checkout if have_git else ROOT, "build", "release-build")
    os.environ["GNUPGHOME"] = os.path.join(scratch, "gnupg")
    os.mkdir(os.environ["GNUPGHOME"], 0o700)
    run(["gpg", "--batch", "--quiet", "--passphrase", "", "--quick-gen-key",
         "assignops CI, throw-away <ci-check@example.org>", "ed25519", "sign", "never"])
    key = [line.split(":")[9] for line in output(["gpg", "--batch", "--with-colons", "--list-secret-keys"]).splitlines()
           if line.startswith("fpr:")][0]
    the_release = Background("one release, strict warnings as errors, every target tested (from a checkout with clutter)",
                             scratch, release_step, scratch, release, checkout, key, have_git)
    # The stranger's rebuild begins as soon as the release is made: the two are the run's longest chain.
    if have_git:
        the_rebuild = Background("a bit-for-bit rebuild, by a stranger, from the source tarball", scratch,
                                 rebuild_step, the_release, release, checkout)
    else:
        print("skipped: rebuilding the commit needs a git checkout, and this is an unpacked source tarball")
    native_builds(scratch)
    stranger = os.path.join(scratch, "stranger")
    strangers_checkout = strangers_tests(stranger, have_git)
    step("the recipe: paths the build cannot take, every way it ends, one release at a time, what comes from outside")
    if have_git:
        run(["bash", ".ci/release-checks", "--part=recipe"])
    else:
        print("skipped: checking the recipe on clones of the commit needs a git checkout, and this is an unpacked source tarball")
    the_release.wait()
    check_release(scratch, release, builds, stranger, strangers_checkout)
    step("the release: its source tarball, and its packaging made to fail")
    if have_git:
        run(["bash", ".ci/release-checks", "--part=release", "--release", release, checkout])
        the_rebuild.wait()
    else:
        print("skipped: checking releases of the commit needs a git checkout, and this is an unpacked source tarball")
    return 0


def stop(number, _frame):
    raise Stopped(number)


def main(argv):
    if argv:
        print(__doc__.strip() if argv[0] in ("-h", "--help") else "usage: bash .ci/run [--help]")
        return 0 if argv[0] in ("-h", "--help") else 2
    sys.stdout.reconfigure(line_buffering=True)
    os.chdir(ROOT)
    # Every case must run: one that would be skipped fails instead, here as in CI.
    os.environ["CI"] = "true"
    become_subreaper()
    for number in STOPS:
        signal.signal(number, stop)
    # Every scratch file and folder of the run, in one; other users (the
    # stranger, lintian's) pass through it to what is theirs.
    scratch = tempfile.mkdtemp(prefix="assignops-ci.", dir=os.environ.get("TMPDIR") or "/tmp")
    os.chmod(scratch, 0o755)
    try:
        return ci(scratch)
    except Failed as failure:
        if failure.message:
            print(failure.message, file=sys.stderr, flush=True)
        return failure.status
    except Stopped as stopped:
        print("ci: stopped by %s" % signal.Signals(stopped.args[0]).name, file=sys.stderr, flush=True)
        return 128 + stopped.args[0]
    finally:
        for number in STOPS:
            signal.signal(number, signal.SIG_IGN)
        with starting:
            stopping.set()
        # (The GnuPG agent of the throw-away key, asked first; then every process left.)
        if os.path.isdir(os.path.join(scratch, "gnupg")):
            subprocess.run(["gpgconf", "--kill", "all"], stderr=subprocess.DEVNULL)
        stuck = end_all(popens)
        if stuck:
            print("ci: these processes would not end: %s" % " ".join(map(str, stuck)), file=sys.stderr)
        time_table()
        shutil.rmtree(scratch, ignore_errors=True)
