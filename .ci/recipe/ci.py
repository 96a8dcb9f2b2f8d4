"""What CI proves on every change (bash .ci/run, or python3 .ci/recipe ci):
README.md gives the two commands CI runs, and its and CONTRIBUTING.md's
apt-get lines name the packages of .ci/packages (what is missing of them is
installed first, as root or with sudo); clang-format and shellcheck (on
every shell script) find nothing; the README's build prints
tests/expected_output.txt; the manual page; the tests under the sanitizers,
with Clang, with Ninja Multi-Config; MinGW refuses a program that would need
its DLLs; the lesson (.ci/build_lesson); the tests as a stranger (not root,
no locale, an empty home, a terminal of its own, awkward paths); the
recipe's ways to end and refuse (.ci/release-checks --part=recipe). And one
release, every target built with strict warnings as errors and its suite run
(under Wine, qemu-user, Chromium, Firefox), signed with a key made for this
run: its signature verifies and a changed sum or byte fails; the lesson from
its zips; lintian on its .debs and on the default .deb; README's package
table and coverage.txt against it; its web page in Chromium and Firefox as a
stranger; its source tarball and failing packaging (.ci/release-checks
--part=release); a bit-for-bit rebuild of it by a stranger from its source
tarball (.ci/reproducible), begun as soon as it is made. The release and the
rebuild run in the background, beside the rest.

CI=true is set: a case that would be skipped fails. Uncommitted changes are
run as a snapshot of the tree, committed in a scratch clone. It stops at the
first failure, or at Ctrl-C, SIGTERM or SIGHUP; however it ends, every
process it started has ended (each runs in a session of its own, and the run
is their subreaper), its scratch folder is gone, and a table says how long
each step took. Status: 0 all held, else the failed command's status (1 for
a check), or 128 + the number of the signal that stopped it.
"""

import difflib
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from processes import SIGNALS, Stopped, become_subreaper, end_all, ignore_signals, reap_orphans, stop_on_signals
from release import read

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_AND_RUN = "cmake --workflow --preset default && build/default/assignops"
RUN_TESTS = "cmake --workflow --preset ci"
STRANGER = ["setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", "--"] if os.getuid() == 0 else []
BEGAN = time.monotonic()
popens, steps, backgrounds = [], [], []
starting, stopping = threading.Lock(), threading.Event()


class Failed(Exception):
    def __init__(self, message, status=1):
        super().__init__(message)
        self.status = status


def now():
    return int(time.monotonic() - BEGAN)


def reaping():
    """The orphans the run inherits, reaped as they end, all the while: no
    browser driver waits on a zombie. (Under the lock, so that every command
    of the run's own is in popens, left to its wait.)"""
    while not stopping.wait(0.1):
        with starting:
            reap_orphans(popens)


def step(name):
    steps.append((now(), name))
    print("\n=== [%ds] %s" % (now(), name))


def run(command, log=None, check=True, tee=False, **options):
    """Runs COMMAND in a session of its own, its output into the file LOG if
    given (TEE: shown, and returned); if it fails and CHECK, the run fails,
    with its log."""
    options = dict({"stdin": subprocess.DEVNULL, "start_new_session": True}, **options)
    out = open(log, "wb") if log else None
    if out or tee:
        options.update(stdout=out or subprocess.PIPE, stderr=subprocess.STDOUT if out else None)
    try:
        with starting:
            if stopping.is_set():  # (once the run is ending, nothing begins)
                raise Failed("ci: stopped")
            popens.append(subprocess.Popen(command, **options))
            popen = popens[-1]
    finally:
        if out:
            out.close()
    said = b""
    for line in popen.stdout if tee else ():
        sys.stdout.buffer.write(line)
        sys.stdout.flush()
        said += line
    status = popen.wait()
    status = 128 - status if status < 0 else status
    if check and status:
        sys.stdout.write(read(log) if log else "")
        raise Failed("ci: %s failed (status %d)" % (shlex.join(command)[:300], status), status)
    return said.decode(errors="replace") if tee else status


def output(command, **options):
    with starting:
        popens.append(subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, **options))
        popen = popens[-1]
    return popen.communicate()[0]


def fail_with(log, message):
    sys.stdout.write(read(log))
    raise Failed(message)


def in_background(name, log, function):
    """A step that waits on Wine, qemu and browsers more than it computes,
    beside the others: its log is shown when it is waited for."""
    print("\n=== [%ds] %s: begins in the background" % (now(), name))
    job = {"name": name, "log": log, "began": now(), "status": 1}

    def body():
        try:
            job["status"] = function(job)
        except Exception as problem:
            with open(log, "a") as text:
                print("ci: %s" % problem, file=text)
        job["took"] = now() - job["began"]
    job["thread"] = threading.Thread(target=body, daemon=True)
    job["thread"].start()
    return job


def wait_for(job):
    step("waiting for: " + job["name"])
    while job["thread"].is_alive():
        job["thread"].join(1)
    backgrounds.append((job["took"], job["name"] + " (in the background)"))
    print("\n=== [%ds] %s: ended, after %ds in the background" % (now(), job["name"], job["took"]))
    sys.stdout.write(read(job["log"]) if os.path.exists(job["log"]) else "")
    if job["status"]:
        raise Failed("%s failed (status %s)" % (job["name"], job["status"]), job["status"])


def time_table():
    if steps:
        print("\n=== seconds per step (%d CPUs)" % len(os.sched_getaffinity(0)))
        for (begin, name), end in zip(steps, [begin for begin, _ in steps[1:]] + [now()]):
            print("%5d  %.100s" % (end - begin, name))
        for took, name in backgrounds:
            print("%5d  %.100s" % (took, name))
        print("%5d  in all" % now())


def snapshot(scratch):
    """The tree as it is (new files git does not ignore included), committed
    in a clone, where the run goes on: so that it tests one tree throughout,
    not the edits here and the last commit there."""
    clone = os.path.join(scratch, "snapshot", "assignops")
    run(["git", "clone", "-q", "--no-local", ".", clone])
    for name in output(["git", "ls-files", "-z"], cwd=clone).split("\0")[:-1]:
        os.remove(os.path.join(clone, name))
    for name in output(["git", "ls-files", "-z", "-co", "--exclude-standard", "--deduplicate"]).split("\0")[:-1]:
        if os.path.exists(name):
            os.makedirs(os.path.dirname(os.path.join(clone, name)), exist_ok=True)
            shutil.copy2(name, os.path.join(clone, name), follow_symlinks=False)
    run(["git", "-C", clone, "add", "-A"])
    run(["git", "-C", clone, "-c", "user.name=ci", "-c", "user.email=ci@localhost", "commit", "-q", "-m",
         "The working tree of %s, as .ci/run found it" % ROOT])
    print("This checkout has changes that are not committed: running on a snapshot of the tree as it is, in " + clone)
    return run(["bash", ".ci/run"], check=False, cwd=clone, env=dict(os.environ, ASSIGNOPS_CI_SNAPSHOT="yes"))


def packages():
    """.ci/packages: (package, the command that shows it or -, who needs it)."""
    return [(line.split()[0], line.split()[1], line.split()[2:]) for line in read(".ci/packages").splitlines()
            if line.strip() and not line.startswith("#")]


def install_missing():
    def installed(name, command):
        if command != "-":
            return shutil.which(command)
        return "ok installed" in output(["dpkg-query", "-W", "-f=${Status}", name], stderr=subprocess.DEVNULL)
    # (The stranger's locale is made from Debian's locale sources.)
    missing = sorted({name for name, command, _ in packages() if not installed(name, command)}
                     | (set() if os.path.isdir("/usr/share/i18n/locales") else {"locales"}))
    if not missing:
        return
    as_root = []
    if os.getuid() != 0:
        if not shutil.which("sudo") or not (sys.stdin.isatty() or run(
                ["sudo", "-n", "true"], check=False, stderr=subprocess.DEVNULL, start_new_session=False) == 0):
            raise Failed("CI needs these packages; install them as root, then run again: " + " ".join(missing))
        as_root = ["sudo", "DEBIAN_FRONTEND=noninteractive"]
    step("installing " + " ".join(missing))
    os.environ["DEBIAN_FRONTEND"] = "noninteractive"
    known = output(["dpkg", "--print-foreign-architectures"]).split()
    # (sudo may ask for a password: these run in the terminal's session.)
    for architecture in sorted({name.split(":")[1] for name in missing if ":" in name} - set(known)):
        run(as_root + ["dpkg", "--add-architecture", architecture], stdin=None, start_new_session=False)
    run(as_root + ["apt-get", "update", "-q"], stdin=None, start_new_session=False)
    run(as_root + ["apt-get", "install", "-y", "-q", "--no-install-recommends"] + missing, stdin=None,
        start_new_session=False)


def checkout_files(have_git):
    """The files git tracks or would; in an unpacked source tarball (the
    tracked files alone), all but what the builds made in build/."""
    if have_git:
        return output(["git", "ls-files", "-z", "-co", "--exclude-standard"]).split("\0")[:-1]
    found = []
    for top, folders, names in os.walk("."):
        folders[:] = [name for name in folders if top != "." or name != "build"]
        found += [os.path.relpath(os.path.join(top, name)) for name in names]
    return sorted(found)


def check_documents_and_sources(have_git):
    step("the README's commands are the ones CI runs")
    readme = read("README.md").splitlines()
    for command in (BUILD_AND_RUN, RUN_TESTS):
        if command not in readme:
            raise Failed("README.md no longer gives this command on a line of its own: " + command)
    step("the apt-get lines of README.md and CONTRIBUTING.md name the packages of .ci/packages")
    for group in ("build", "windows-x86", "release"):
        line = "sudo apt-get install --no-install-recommends " + " ".join(p for p, _, who in packages() if group in who)
        if line not in readme + read("CONTRIBUTING.md").splitlines():
            raise Failed("Neither README.md nor CONTRIBUTING.md gives the %s packages of .ci/packages on a line of "
                         "its own: %s" % (group, line))
    step("formatting")
    run(["clang-format", "--dry-run", "-Werror", "main.cpp"] + sorted(glob.glob("platform/*.h"))
        + sorted(glob.glob("platform/*.cpp")) + sorted(glob.glob("tests/*.cpp")))
    step("shellcheck on every shell script")
    # A shell script by its name or its first line; every finding fails, style notes too.
    scripts = [name for name in checkout_files(have_git) if name.endswith(".sh") or os.path.isfile(name) and re.match(
                   rb"#!.*/(env )?(ba|da)?sh( |$)", open(name, "rb").readline().rstrip(b"\n"))]
    run(["shellcheck"] + scripts)
    print("ok: " + " ".join(scripts))


def native_builds(said):
    step("build and run: " + BUILD_AND_RUN)
    printed = run(["sh", "-c", BUILD_AND_RUN], tee=True).splitlines(True)[-11:]
    if printed != read("tests/expected_output.txt").splitlines(True):
        sys.stdout.writelines(difflib.unified_diff(read("tests/expected_output.txt").splitlines(True), printed,
                                                   "tests/expected_output.txt", "what build/default/assignops printed"))
        raise Failed("build/default/assignops did not print the lines of tests/expected_output.txt: the diff above says where")
    step("the manual page renders without warnings")
    run(["sh", "-c", 'man --warnings -l build/default/assignops.1 >/dev/null'], log=said)
    if read(said):
        fail_with(said, "man found the warnings above in build/default/assignops.1")
    print("ok: assignops(1)")
    for name, preset in (("sanitizers", "asan"), ("Clang, strict warnings as errors", "ci-clang"),
                         ("a multi-configuration generator (Ninja Multi-Config)", "ci-multi-config")):
        step(name)
        run(["cmake", "--workflow", "--preset", preset])
    step("MinGW refuses a Windows program that would need MinGW's DLLs")
    if not run(["cmake", "-S", ".", "-B", "build/windows-shared-runtime", "-DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake",
                "-DASSIGNOPS_STATIC_RUNTIME=OFF"], log=said, check=False):
        raise Failed("configuring MinGW with ASSIGNOPS_STATIC_RUNTIME=OFF succeeded; it must stop")
    if "ASSIGNOPS_STATIC_RUNTIME=OFF would make a Windows program" not in read(said):
        fail_with(said, "configuring MinGW with ASSIGNOPS_STATIC_RUNTIME=OFF stopped, but not for the reason it must")
    print("ok: configuring stopped with the reason")
    step("the lesson builds from the Linux packages and from a checkout with the commands their READMEs give, "
         "and every claim of its notes holds")
    run(["sh", ".ci/build_lesson", "build/default"])


def strangers_tests(stranger, have_git):
    """The README's tests and the Windows ones as a new user runs them, from
    a path with every character a path may hold (%x% and $x, which cmd and sh
    would expand, too); the Windows build, whose resource compiler cannot
    take & ( ) ' or $x, from one with the rest."""
    step("the tests as a stranger: not root, no locale, an empty home, a terminal of its own, an awkward path")
    checkout = os.path.join(stranger, "My Prøjects ' &(x),$ %x% $x=@!~+{}", "assignops")
    windows_checkout = os.path.join(stranger, "My Prøjects , $ %x% =@!~+{}", "assignops")
    home, typescript = os.path.join(stranger, "home"), os.path.join(stranger, "typescript")
    os.makedirs(home)
    for folder in (checkout, windows_checkout):
        if have_git:
            run(["git", "clone", "-q", "--no-local", ".", folder])
        else:
            shutil.copytree(".", folder, symlinks=True, ignore=lambda top, _: ["build"] if top == "." else [])
    if STRANGER:
        run(["chown", "-R", "4242:4242", stranger])
    if run(STRANGER + ["env", "-i", "HOME=" + home, "CI=true", "TERM=xterm", "SHELL=/bin/sh",
                       "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games", "WINDOWS_CHECKOUT=" + windows_checkout, "script", "-qec",
                       RUN_TESTS + ' && cd "$WINDOWS_CHECKOUT" && cmake --workflow --preset windows-x86', typescript],
           cwd=checkout, stdout=subprocess.DEVNULL, check=False):
        fail_with(typescript, "the tests failed for a stranger")
    said = read(typescript).replace("\r", "").splitlines()
    skipped = [line for line in said if re.search(r"\*\*\*Skipped|Not Run|did not run", line)]
    if skipped:
        raise Failed("\n".join(skipped) + "\na test was skipped for a stranger")
    if "\033]" in read(typescript):
        raise Failed("the suite wrote %d title sequences to the terminal it was run from" % read(typescript).count("\033]"))
    if os.listdir(home):
        raise Failed("\n".join(os.path.join(top, name) for top, folders, files in os.walk(home) for name in folders + files)
                     + "\nthe suite wrote into the home of the user who ran it")
    print("\n".join(line for line in said if "tests passed" in line))
    print("ok: every case ran, no title sequence, and the home is still empty")
    return checkout


def check_signature(release, tampered):
    step("the release's signature verifies, and a changed sum or a changed file fails")
    sums = os.path.join(release, "SHA256SUMS")
    run(["gpg", "--batch", "--verify", sums + ".asc", sums])
    os.makedirs(tampered)
    listed = read(sums)
    with open(os.path.join(tampered, "SHA256SUMS"), "w") as text:  # (one hex digit of the first sum, changed)
        text.write(("1" if listed[0] == "0" else "0") + listed[1:])
    if run(["gpg", "--batch", "--verify", sums + ".asc", "SHA256SUMS"], cwd=tampered, check=False,
           stderr=subprocess.DEVNULL) == 0:
        raise Failed("the signature verified a SHA256SUMS with a changed sum")
    deb = sorted(glob.glob(os.path.join(glob.escape(release), "*.deb")))[0]
    shutil.copy(sums, tampered)
    with open(deb, "rb") as package:
        data = bytearray(package.read())
    data[1000] ^= 1  # (one byte of a package, changed)
    with open(os.path.join(tampered, os.path.basename(deb)), "wb") as package:
        package.write(data)
    if run(["sha256sum", "--quiet", "-c", "--ignore-missing", "SHA256SUMS"], cwd=tampered, check=False,
           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0:
        raise Failed("SHA256SUMS passed a package with a changed byte, " + os.path.basename(deb))
    print("ok: a good signature; a changed sum and a changed byte fail")


def lint(said, debs, allowed, message):
    """lintian --pedantic, as a user who is not root would run it, on a copy
    such a user can read: an error or a warning that no pattern of ALLOWED
    lets pass fails, with MESSAGE."""
    copy = os.path.join(os.path.dirname(said), "lintian")
    shutil.rmtree(copy, ignore_errors=True)
    os.mkdir(copy)
    for deb in debs:
        shutil.copy(deb, copy)
    run(["chmod", "-R", "a+rX", copy])
    # lintian's own scratch files go in a folder of the copy's, and so away with it.
    temporary = os.path.join(copy, "tmp")
    os.mkdir(temporary)
    os.chmod(temporary, 0o1777)
    as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "HOME=/tmp"] if os.getuid() == 0 else []
    status = run(as_user + ["env", "TMPDIR=" + temporary, "lintian", "--pedantic"] + sorted(glob.glob("*.deb", root_dir=copy)),
                 log=said, cwd=copy, check=False)
    sys.stdout.write(read(said))
    if status not in (0, 2):  # (2: it found something to say, which is judged here)
        raise Failed("lintian failed (status %d)" % status)
    found = [line for line in read(said).splitlines() if re.match(r"[EW]: ", line)
             and not any(re.match(pattern, line) for pattern in allowed)]
    if found:
        raise Failed("\n".join(found) + "\n" + message)


def check_release(said, release, builds, stranger, checkout):
    step("the lesson builds from the Windows packages with the command their README gives")
    run(["sh", ".ci/build_lesson", "-", os.path.join(builds, "windows-x86"), os.path.join(builds, "windows-x64")])
    step("Debian's policy: lintian --pedantic on the .debs of the release")
    debs = sorted(glob.glob(os.path.join(glob.escape(release), "*.deb")))
    lint(said, debs, (), "lintian found the errors or warnings above in the .debs of the release")
    print("\n".join("ok: no error and no warning in " + os.path.basename(deb) for deb in debs))
    step("Debian's policy: lintian --pedantic on the default .deb, which names no contact")
    run(["cpack", "--preset", "default", "-G", "DEB", "-B", os.path.join(ROOT, "build", "default", "lintian")], log=said)
    # With no address for the maintainer, lintian can only say so: in the
    # Maintainer field, and in each changelog trailer, which names the empty one.
    lint(said, glob.glob("build/default/lintian/*.deb"), (
        r"E: assignops: malformed-contact Maintainer ",
        r"E: assignops: bogus-mail-host-in-debian-changelog The assignops developers <> "),
        "lintian found the errors or warnings above")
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
        run(STRANGER + ["env", "-i", "HOME=" + os.path.join(web, "home"), "CI=true", "PATH=/usr/local/bin:/usr/bin:/bin",
                         "sh", "tests/run_case.sh", "--work=" + os.path.join(web, browser), "--stdout=page-from-file",
                         "--expect=report", "--browser=" + browser,
                         "--browser-program=" + (shutil.which(browser) or shutil.which(browser + "-esr")),
                         "--python=/usr/bin/python3", "--source=" + os.path.join(checkout, "main.cpp"),
                         "--golden=" + os.path.join(checkout, "tests", "expected_output.txt"), "--conventions=web",
                         "--", page], log=said, cwd=checkout)
        print("\n".join(read(said).splitlines()[-2:]))


def ci(scratch):
    have_git = output(["git", "rev-parse", "--show-toplevel"], stderr=subprocess.DEVNULL).strip() == os.path.realpath(".")
    if have_git and not os.environ.get("ASSIGNOPS_CI_SNAPSHOT") and output(["git", "status", "--porcelain"]):
        return snapshot(scratch)
    install_missing()
    check_documents_and_sources(have_git)
    # One release serves every step that needs one. It is made from a clone
    # of the commit that holds build folders and untracked files (or from
    # this unpacked tarball), strict warnings as errors, so that its tests
    # are each target's one run of its suite; the stranger's rebuild, with
    # the presets' own warnings, shows that they change no byte. It is
    # signed, as a maintainer signs one, with a key made for this run alone,
    # from a folder whose name holds a space and a letter outside ASCII, as
    # a maintainer's may.
    release, checkout = os.path.join(ROOT, "build", "ci-release"), os.path.join(scratch, "mes sources é", "assignops")
    builds = os.path.join(checkout if have_git else ROOT, "build", "release-build")
    os.environ["GNUPGHOME"] = os.path.join(scratch, "gnupg")
    os.mkdir(os.environ["GNUPGHOME"], 0o700)
    run(["gpg", "--batch", "--quiet", "--passphrase", "", "--quick-gen-key",
         "assignops CI, throw-away <ci-check@example.org>", "ed25519", "sign", "never"])
    key = re.search(r"^fpr:+([0-9A-F]+):", output(["gpg", "--batch", "--with-colons", "--list-secret-keys"]), re.M)[1]
    environment = dict(os.environ, ASSIGNOPS_CONTACT="CI Check <ci-check@example.org>",
                       ASSIGNOPS_HOMEPAGE="https://example.org/assignops", ASSIGNOPS_STRICT_WARNINGS="yes")
    the_release = in_background(
        "one release, strict warnings as errors, every target tested (from a checkout with clutter)",
        os.path.join(scratch, "release.log"), lambda job: run(
            ["bash", ".ci/release-checks", "--sign", key, "--make-release", checkout, release] if have_git
            else [".ci/release", "--sign", key, release], log=job["log"], check=False, env=environment))

    def rebuild_once_released(job):
        while the_release["thread"].is_alive():
            the_release["thread"].join(1)
        if the_release["status"]:
            raise Failed("no rebuild: there is no release to rebuild")
        job["began"] = now()  # (its time counted from here, not from when it began to wait)
        return run(["sh", ".ci/reproducible", "--control", release, checkout], log=job["log"], check=False)
    # The stranger's rebuild, from the release's source tarball, begins as
    # soon as the release is made: the two are the run's longest chain.
    if have_git:
        the_rebuild = in_background("a bit-for-bit rebuild, by a stranger, from the source tarball",
                                    os.path.join(scratch, "rebuild.log"), rebuild_once_released)
    said, stranger = os.path.join(scratch, "output"), os.path.join(scratch, "stranger")
    native_builds(said)
    strangers_checkout = strangers_tests(stranger, have_git)
    unpacked = "skipped: %s needs a git checkout, and this is an unpacked source tarball"
    step("the recipe: paths the build cannot take, every way it ends, one release at a time, what comes from outside")
    run(["bash", ".ci/release-checks", "--part=recipe"]) if have_git else print(unpacked % "checking the recipe")
    wait_for(the_release)
    check_signature(release, os.path.join(scratch, "tampered"))
    check_release(said, release, builds, stranger, strangers_checkout)
    step("the release: its source tarball, and its packaging made to fail")
    if not have_git:
        print(unpacked % "checking releases of the commit, and rebuilding it,")
        return 0
    run(["bash", ".ci/release-checks", "--part=release", "--release", release, checkout])
    wait_for(the_rebuild)
    return 0


def main(argv):
    if argv:
        print(__doc__.strip() if argv[0] in ("-h", "--help") else "usage: bash .ci/run [--help]")
        return 0 if argv[0] in ("-h", "--help") else 2
    sys.stdout.reconfigure(line_buffering=True)
    os.chdir(ROOT)
    os.environ["CI"] = "true"  # (every case must run: one that would be skipped fails, here as in CI)
    become_subreaper()
    stop_on_signals()
    # Every scratch file and folder of the run, in one, which other users
    # (the stranger, lintian's) pass through to what is theirs.
    reaper = threading.Thread(target=reaping, daemon=True)
    reaper.start()
    scratch = tempfile.mkdtemp(prefix="assignops-ci.", dir=os.environ.get("TMPDIR") or "/tmp")
    os.chmod(scratch, 0o755)
    # The builds here take the toolchain's sources out for the notices once, as a release's do.
    os.environ["ASSIGNOPS_SHARED_NOTICE_SOURCES"] = os.path.join(scratch, "notice-sources")
    try:
        return ci(scratch)
    except Failed as failure:
        print(failure, file=sys.stderr, flush=True)
        return failure.status
    except Stopped as stopped:
        print("ci: stopped by %s" % SIGNALS[stopped.number], file=sys.stderr, flush=True)
        return 128 + stopped.number
    finally:
        ignore_signals()
        with starting:
            stopping.set()
        reaper.join()
        # The throw-away key's GnuPG agent is asked to end, then every process left is ended.
        if os.environ.get("GNUPGHOME") == os.path.join(scratch, "gnupg"):
            subprocess.run(["gpgconf", "--kill", "all"], stderr=subprocess.DEVNULL)
        stuck = end_all(popens)
        if stuck:
            print("ci: these processes would not end: %s" % " ".join(map(str, stuck)), file=sys.stderr)
        time_table()
        shutil.rmtree(scratch, ignore_errors=True)
