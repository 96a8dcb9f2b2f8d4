"""The release recipe's own tests: .ci/release run from outside, on clean
clones of a commit, each test named after the fault it catches.

  python3 .ci/recipe checks [--part=recipe|release] [--release RELEASE CHECKOUT] [-k WORD] [COMMIT]
  python3 .ci/recipe checks [--sign KEY] --make-release CHECKOUT RELEASE [COMMIT]      (COMMIT: HEAD)

What a release must hold to: its source tarball holds exactly the tracked
files and RELEASE-COMMIT, whatever lies in the checkout; packaging that fails
leaves no package; a path the build cannot take stops configure with the
project's message, and the recipe builds nothing but its own checkout; every
way the recipe ends (Ctrl-C once or twice, SIGTERM or SIGHUP to it alone, a
hung step, a full disk) ends every process it started, removes its build
folders, says in one line what happened, and leaves an earlier release, a
symlinked output and the user's files as they were; one release at a time
per checkout and per output, and a killed run's lock does not block; a
contact, a home page or a RELEASE-COMMIT that is not what it must be stops it
before anything is built, naming the value; the manual page shows a contact
as text.

--part=release checks only a release (the first two); --part=recipe only the
recipe (the rest), which needs no release, so that CI runs it while its
release is made. Without --release RELEASE CHECKOUT (a release of the commit
and the checkout it was made in) a release is made here first.
--make-release makes CHECKOUT, a clone of the commit that holds build folders
and untracked files (build/, b/, out/, node_modules/, NOTES.txt, private.key,
.env), and releases it into RELEASE, through a symlink, with .ci/release
[--sign KEY], for CI to use once for all it checks.

The tests run side by side, each in folders of its own; -k WORD runs those
whose name holds WORD. Status: 0 every check passed, 1 one failed, 2 wrong use.
"""

import argparse
import concurrent.futures
import difflib
import glob
import hashlib
import itertools
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import types
import unittest

from processes import become_subreaper, end_all

RECIPE = os.path.dirname(os.path.abspath(__file__))
PIPE, DEVNULL, STDOUT = subprocess.PIPE, subprocess.DEVNULL, subprocess.STDOUT
# What the checks run on: the commit, its time, their scratch folder, and
# the release to check with the checkout it was made in.
Run = types.SimpleNamespace(repo=None, commit=None, epoch=None, scratch=None, archive=None, release=None, clone=None)
stopping, _one_at_a_time, _count, _paths = threading.Event(), threading.Lock(), itertools.count(1), {}


def fresh(name):
    """A new path in the scratch folder."""
    return os.path.join(Run.scratch, "%s-%d" % (name, next(_count)))


def start(command, **options):
    if stopping.is_set():
        raise KeyboardInterrupt
    return subprocess.Popen(command, stdin=DEVNULL, **options)


def run(command, **options):
    """COMMAND's status and what it said, stdout and stderr together."""
    with start(command, stdout=PIPE, stderr=STDOUT, **options) as process:
        said = process.communicate()[0]
    return process.returncode, said.decode(errors="replace")


def must(*command, cwd=None):
    status, said = run(list(command), cwd=cwd)
    if status != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(command), said))


def environment(*unset, **values):
    return dict({k: v for k, v in os.environ.items() if k not in unset}, **values)


def checkout(folder):
    """FOLDER, a clean clone of the commit."""
    must("git", "clone", "-q", "--no-local", Run.repo, folder)
    must("git", "-C", folder, "checkout", "-q", "--detach", Run.commit)
    return folder


def new_clone(name):
    return checkout(os.path.join(fresh(name), "assignops"))


def unpacked(folder):
    """FOLDER, holding the commit's files, as an unpacked source tarball does."""
    os.makedirs(folder)
    must("tar", "-x", "-f", Run.archive, "-C", folder)
    return folder


def release_of(folder):
    return os.path.join(folder, ".ci", "release")


def last_line(text):
    return text.rstrip("\n").split("\n")[-1]


def write(path, text):
    with open(path, "w") as made:
        made.write(text)


def without(tool, how):
    """A PATH like this one where TOOL is hidden, or is a program that fails."""
    with _one_at_a_time:
        folder = os.path.join(Run.scratch, "path-%s-%s" % (tool, how))
        if folder not in _paths:
            os.mkdir(folder)
            for entry in [e for d in os.environ["PATH"].split(":") for e in glob.glob(os.path.join(glob.escape(d), "*"))]:
                name = os.path.join(folder, os.path.basename(entry))
                if os.path.basename(entry) != tool and os.access(entry, os.X_OK) and not os.path.lexists(name):
                    os.symlink(entry, name)
            if how == "failing":
                write(os.path.join(folder, tool), '#!/bin/sh\necho "%s: failing on purpose" >&2\nexit 1\n' % tool)
                os.chmod(os.path.join(folder, tool), 0o755)
            _paths[folder] = True
        return folder


def state(path):
    """What PATH is and holds, every file's bytes included."""
    if not os.path.lexists(path):
        return None
    found = ["link" if os.path.islink(path) else "folder" if os.path.isdir(path) else "file"]
    for top, folders, files in os.walk(path):
        for full in sorted(os.path.join(top, name) for name in folders + files):
            if os.path.islink(full) or not os.path.isfile(full):
                found.append((os.path.relpath(full, path), os.path.islink(full) and os.readlink(full)))
            else:
                with open(full, "rb") as data:
                    found.append((os.path.relpath(full, path), hashlib.sha256(data.read()).hexdigest()))
    return found


def output(kind, path):
    """PATH as the recipe may find it: an earlier release, a symlink to the
    user's empty folder, the user's empty folder, or nothing."""
    if kind in ("earlier", "empty"):
        os.makedirs(path)
    if kind == "earlier":
        tarball = "an earlier release\n"
        line = "%s  assignops-0.9.0-Source.tar.gz\n" % hashlib.sha256(tarball.encode()).hexdigest()
        for name, text in (("assignops-0.9.0-Source.tar.gz", tarball), ("assignops-0.9.0-Source.tar.gz.sha256", line),
                           ("SHA256SUMS", line), (".made-by-ci-release", "made by .ci/release\n")):
            write(os.path.join(path, name), text)
    elif kind == "link":
        os.makedirs(path + ".target")
        os.symlink(path + ".target", path)
    return path


def left_running(folder):
    """The processes working in FOLDER (every process a release starts works
    in its checkout or below it), killed so that none outlives the check."""
    found = []
    for entry in glob.glob("/proc/[0-9]*"):
        try:
            cwd = os.readlink(entry + "/cwd")
            with open(entry + "/cmdline", "rb") as words:
                command = words.read().replace(b"\0", b" ").decode(errors="replace")[:40]
            if cwd == folder or cwd.startswith(folder + "/"):
                found.append("%s (%s)" % (entry[6:], command))
                os.kill(int(entry[6:]), signal.SIGKILL)
        except OSError:
            continue
    return found


def leftovers_beside(out):
    return glob.glob(os.path.join(glob.escape(os.path.dirname(out)), ".%s.release-*" % glob.escape(os.path.basename(out))))


def wait_for_line(path, line, process, limit=60):
    began = time.monotonic()
    while process.poll() is None and time.monotonic() - began < limit:
        with open(path, errors="replace") as said:
            if line in said.read().split("\n"):
                return
        time.sleep(0.1)


def side_by_side(work, cases, workers=4):
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return list(pool.map(work, cases))


def in_release(pattern):
    found, = glob.glob(os.path.join(glob.escape(Run.release), "**", pattern), recursive=True)
    return found


def tarball_facts():
    tarball = in_release("*-Source.tar.gz")
    top = os.path.basename(tarball)[:-len(".tar.gz")]
    with tarfile.open(tarball) as archive:
        members = sorted(m.name for m in archive.getmembers() if not m.isdir())
        return top, members, archive.extractfile(top + "/RELEASE-COMMIT").read().decode().splitlines()


class Checks(unittest.TestCase):
    longMessage = False

    def says(self, condition, fault, log=""):
        if not condition:
            self.fail(fault + ("\n" + log.rstrip("\n") if log else ""))


class TheRelease(Checks):
    """The release made of a checkout with build folders and untracked files."""

    def test_source_tarball_takes_untracked_or_built_files(self):
        top, members, _ = tarball_facts()
        clutter = subprocess.run(["git", "-C", Run.clone, "status", "--porcelain", "--ignored", "--untracked-files=normal"],
                                 stdout=PIPE, text=True, check=True).stdout
        self.says(clutter, "the checkout %s holds nothing but the tracked files, so proves nothing" % Run.clone)
        tracked = subprocess.run(["git", "-C", Run.clone, "ls-files", "-z"], stdout=PIPE, text=True, check=True).stdout
        expected = sorted(top + "/" + name for name in tracked.split("\0")[:-1] + ["RELEASE-COMMIT"])
        self.says(members == expected, "with %s in the checkout, the source tarball (-) is not the tracked files and "
                  "RELEASE-COMMIT (+)" % " ".join(line[3:] for line in clutter.splitlines()),
                  "\n".join(difflib.unified_diff(members, expected, lineterm="")))

    def test_release_commit_names_another_commit_or_time(self):
        self.assertEqual([line for line in tarball_facts()[2] if not line.startswith(("#", "ASSIGNOPS_"))],
                         ["commit " + Run.commit, "SOURCE_DATE_EPOCH " + Run.epoch],
                         "RELEASE-COMMIT does not record the commit and its SOURCE_DATE_EPOCH")

    def test_release_commit_and_buildinfo_disagree_on_contact_or_home_page(self):
        with open(in_release("*.buildinfo")) as lines:
            built = [line[1:] for line in lines.read().splitlines()]
        for variable in ("ASSIGNOPS_CONTACT", "ASSIGNOPS_HOMEPAGE"):
            with self.subTest(variable):
                self.assertEqual([line for line in tarball_facts()[2] if line.startswith(variable + "=")],
                                 [line for line in built if line.startswith(variable + "=")],
                                 "RELEASE-COMMIT does not record the %s that the .buildinfo records" % variable)

    def test_failing_packaging_leaves_a_package(self):
        # tool, hidden or failing, preset, package
        cases = [("zip", "hidden", "windows-x86", "zip"), ("zip", "failing", "windows-x86", "zip"),
                 ("dpkg-deb", "hidden", "default", "deb")]

        def package(case):
            packages = fresh("failing-%s-%s" % case[:2])
            said = run(["cpack", "--config", os.path.join(Run.clone, "build", "release-build", case[2], "CPackConfig.cmake"),
                        "-C", "Release", "-B", packages], env=environment(PATH=without(*case[:2])))
            return said + ([os.path.join(top, name) for top, folders, files in os.walk(packages)
                            for name in folders + files if name.endswith("." + case[3]) or "." + case[3] + "." in name],)

        for case, (status, log, left) in zip(cases, side_by_side(package, cases)):
            with self.subTest("cpack with %s %s" % case[:2]):
                self.says(status != 0, "cpack with %s %s succeeded" % case[:2], log)
                self.says(not left, "cpack with %s %s failed, but left: %s" % (case[:2] + (" ".join(left),)))


class TheRecipe(Checks):
    """The recipe itself, on fresh clones: no release needed."""

    def failing_tool(self, tool, how, said):
        clone, failed = new_clone("tools"), fresh("recipe-without-%s-%s" % (tool, how))
        status, log = run([release_of(clone), failed], cwd=clone, env=environment(PATH=without(tool, how)))
        shown = "the recipe with %s %s" % (tool, how)
        self.says(status != 0, shown + " succeeded", log)
        self.says(not os.path.exists(failed) and not os.path.exists(os.path.join(clone, "build", "release-build")),
                  shown + " failed, but left its release folder or its build folders", log)
        self.says(said in last_line(log), "%s failed, but its last line did not say: %s" % (shown, said), log)

    def test_missing_tool_found_only_once_building(self):
        self.failing_tool("zip", "hidden", "these Debian packages are missing: zip")

    def test_tool_failing_half_way_leaves_what_was_made(self):
        # gzip fails as the source tarball is packed, once the first
        # preset's build folder is made.
        self.failing_tool("gzip", "failing", '"source tarball" failed: cannot make assignops-')

    def test_configure_takes_a_path_the_build_cannot_take(self):
        # (Every other awkward character is in the one path where .ci/run
        # has a stranger build and test.)
        cases = [(c, "default") for c in ("#", ";", ":", "|", '"', "\t", "\n", "$(x)", "${x}", "$<x>", "[x]", "*", "?")]
        cases += [(c, "windows-x86") for c in ("&", "(x)", "'", "$x")] + [("%", "web"), ("<", "default"), (">", "default")]
        # Long: where Wine can no longer give the tests their working folder.
        cases.append(("x" * (250 - len(Run.scratch)), "windows-x86"))

        def configure(case):
            source = unpacked(os.path.join(fresh("path"), "a%sb" % case[0]))
            said = run(["cmake", "--preset", case[1], "-B", "build/here"], cwd=source)
            shutil.rmtree(os.path.dirname(source))
            return said

        for (characters, preset), (status, log) in zip(cases, side_by_side(configure, cases)):
            with self.subTest("%r (%s)" % (characters[:20], preset)):
                self.says(status != 0, "configure went on; the build or its packages cannot work there")
                self.says(re.search(r"^  assignops: the path( |$)", log, re.M),
                          "configure failed without the project's message", log)

    def test_release_builds_beside_a_checkout_whose_path_ends_in_a_line_break(self):
        # Beside it, one without the line break, which $(pwd) would name instead.
        beside = os.path.join(fresh("newline"), "assignops")
        os.makedirs(beside)
        write(os.path.join(beside, "NOTES.txt"), "not the checkout\n")
        checkout(beside + "\n")
        released = fresh("newline-release")
        status, log = run([release_of(beside + "\n"), released], cwd=Run.scratch)
        self.says(status != 0, "the recipe released a checkout whose path ends in a line break", log)
        self.says("holds one of the characters" in log and not any(map(os.path.exists, (
            beside + "/build", beside + "\n/build", released))), "the recipe, from a path that ends in a line break, "
            "did not stop with the path's message before building", log)

    def test_percent_in_the_path_refused_only_once_building(self):
        percent, released = new_clone("percent%x"), fresh("percent-release")
        status, log = run([release_of(percent), released], cwd=percent)
        self.says(status != 0 and "holds a %, which Debian's em++" in last_line(log) and not os.path.exists(
            percent + "/build") and not os.path.exists(released), "the recipe, from a path that holds a %, did not stop "
            "with the web build's message before building", log)

    def ending(self, step, how, signalled, kind, expected, **variables):
        """Runs the recipe with the fault HOW in STEP, and once STEP has begun,
        sends SIGNALLED: INT as Ctrl-C does, to its process group (twice,
        1.5 s apart; or while it cleans up after a step stopped as hung),
        TERM or HUP to it alone, or none (-); then checks how it ended."""
        clone = new_clone("endings")
        out = output(kind, os.path.join(os.path.dirname(clone), "out"))
        before, said, errors, temporary = state(out), out + ".stdout", out + ".stderr", fresh("tmp")
        os.mkdir(temporary)
        with open(said, "w") as to_out, open(errors, "w") as to_err:
            release = start([release_of(clone), out], cwd=clone, stdout=to_out, stderr=to_err, process_group=0,
                            env=environment(ASSIGNOPS_RELEASE_TEST_FAULT="%s:%s" % (step, how), TMPDIR=temporary,
                                            **variables))
        if signalled != "-":
            wait_for_line(said, "release: " + step, release)
            time.sleep(4 if signalled == "INT-cleaning" else 1)
            if signalled.startswith("INT"):
                os.killpg(release.pid, signal.SIGINT)
            else:
                release.send_signal(getattr(signal, "SIG" + signalled))
            if signalled == "INT-twice":
                time.sleep(1.5)
                try:
                    os.killpg(release.pid, signal.SIGINT)
                except ProcessLookupError:
                    pass
        status = release.wait()
        with open(said, errors="replace") as read_out, open(errors, errors="replace") as read_err:
            log, err = read_out.read(), read_err.read()
        lines, left = err.splitlines(), left_running(clone)
        shown = '"%s" %s, %s, into %s' % (step, how, signalled, kind)
        self.says(status == expected, "%s: status %s, not %d" % (
            shown, "killed by " + signal.Signals(-status).name if status < 0 else status, expected), log + err)
        self.says(not left, "%s: left running: %s" % (shown, " ".join(left)))
        if signalled in ("INT", "INT-twice", "TERM", "HUP"):
            name = "SIG" + signalled.split("-")[0]
            self.says(len(lines) == 1 and re.fullmatch(r'release: stopped by %s during "%s".*nothing was released'
                                                       % (name, step), lines[0]),
                      "%s: stderr is not one line that says it was stopped by %s and released nothing" % (shown, name), err)
        else:
            self.says(lines and re.match(r'release: "%s" failed: [^;]+; nothing was released' % step, lines[-1])
                      and len([line for line in lines if not line.startswith("    ")]) == 1,
                      "%s: stderr is not what the step's log says (indented) and one line that says why \"%s\" failed "
                      "and that nothing was released" % (shown, step), err)
        self.says(not os.path.exists(os.path.join(clone, "build", "release-build")) and not leftovers_beside(out),
                  "%s: left its build folders or the folder it made the release in" % shown)
        self.says(not os.listdir(temporary), "%s: left in the TMPDIR it was given: %s" % (shown, os.listdir(temporary)))
        evidence = os.path.join(clone, "build", "release-failed")
        kept = sum(os.lstat(os.path.join(top, name)).st_blocks * 512 for top, folders, files in os.walk(evidence)
                   for name in folders + files)
        self.says(kept <= 1 << 20 and not glob.glob(os.path.join(glob.escape(evidence), "**", "wineprefix"), recursive=True),
                  "%s: kept more than a megabyte, or a Wine prefix, as evidence" % shown)
        self.says(state(out) == before, "%s: the output is not as it was" % shown, "\n".join(difflib.unified_diff(
            list(map(str, before or [])), list(map(str, state(out) or [])), lineterm="")))
        return lines[-1] if lines else ""

    def test_ctrl_c_leaves_processes_folders_or_a_changed_release(self):
        self.ending("configure default", "hang", "INT", "earlier", 130)

    def test_second_ctrl_c_cuts_the_cleaning_short(self):
        self.ending("source tarball", "stuck", "INT-twice", "link", 130)

    def test_sigterm_to_the_release_alone_leaves_its_steps_or_a_wrong_status(self):
        self.ending("configure default", "hang", "TERM", "new", 143)

    def test_sighup_to_the_release_alone_leaves_its_steps_or_a_wrong_status(self):
        self.ending("source tarball", "hang", "HUP", "empty", 129)

    def test_hung_step_not_stopped_or_ctrl_c_while_cleaning_cuts_it_short(self):
        said = self.ending("configure default", "stuck", "INT-cleaning", "earlier", 1, ASSIGNOPS_RELEASE_STEP_LIMIT="2")
        self.says("stopped as hung" in said, "a step that hung past ASSIGNOPS_RELEASE_STEP_LIMIT was not said to have hung")

    def test_failed_step_gives_another_step_s_reason(self):
        said = self.ending("source tarball", "fail", "-", "earlier", 1)
        self.says('"source tarball" failed: a fault put into "source tarball"' in said,
                  "a failed source tarball step did not give its own reason", said)

    def test_full_disk_needs_space_to_clean_or_keeps_it(self):
        # The disk is a small file system of its own, filled when the step
        # begins; the cleaning must need no space, and give it all back.
        namespace = ["unshare", "-m"] if os.getuid() == 0 else ["unshare", "-r", "-m"]

        def fill(step):
            disk = fresh("disk")
            os.mkdir(disk)
            status, said = run(namespace + ["sh", "-c", 'mount -t tmpfs -o size=48m tmpfs "$0" && exec "$@"', disk,
                                            sys.executable, "-P", "-c", "import sys; sys.path[:0] = [sys.argv[1]]; "
                                            "import checks; checks.on_a_full_disk(*sys.argv[2:])", RECIPE, disk, step,
                                            Run.repo, Run.commit])
            try:
                return json.loads(last_line(said)), said
            except ValueError:
                return None, said

        steps = ["configure default", "source tarball"]
        for step, (facts, said) in zip(steps, side_by_side(fill, steps)):
            with self.subTest(step):
                self.says(facts, '"%s" on a full disk: could not be tried' % step, said)
                self.says(facts["status"] == 1 and facts["after"] - facts["before"] < 512 and not facts["left"]
                          and "No space left on device" in facts["stderr"]
                          and re.match(r'release: "%s" failed: .*nothing was released' % step, last_line(facts["stderr"])),
                          '"%s" on a full disk: did not fail cleanly, give the space back and say why (status %d, %d KiB '
                          'used before, %d after, left: %s)' % (step, facts["status"], facts["before"], facts["after"],
                                                                facts["left"]), facts["stdout"] + facts["stderr"])

    def test_one_release_at_a_time(self):
        first_clone, second_clone = new_clone("locks"), new_clone("locks")
        out = output("earlier", os.path.join(os.path.dirname(first_clone), "out"))
        before, said, temporary = state(out), out + ".first", fresh("tmp")
        os.mkdir(temporary)
        with open(said, "w") as to_out:
            first = start([release_of(first_clone), out], cwd=first_clone, stdout=to_out, stderr=STDOUT, process_group=0,
                          env=environment(ASSIGNOPS_RELEASE_TEST_FAULT="configure default:hang", TMPDIR=temporary))
        try:
            wait_for_line(said, "release: configure default", first)
            made = os.listdir(temporary)
            for clone, into, what in ((first_clone, out + ".other", "of the same checkout, into another output"),
                                      (second_clone, out, "of another checkout, into the same output")):
                with self.subTest("fault: a second release (%s) goes on, or waits" % what):
                    # (One that waited for the lock would wait as long as the
                    # first hangs; one that stops at once is done in seconds,
                    # on a busy machine in tens of them.)
                    began = time.monotonic()
                    status, log = run(["timeout", "90", release_of(clone), into], cwd=clone,
                                      env=environment(TMPDIR=temporary))
                    self.says(status != 0, "a second release (%s) went on" % what, log)
                    self.says(time.monotonic() - began <= 60 and re.search(
                        r"another release .* is running: process %d " % first.pid, last_line(log)),
                        "a second release (%s) did not stop at once, naming process %d" % (what, first.pid), log)
        finally:
            # Killed outright: its processes outlive it, but not its locks.
            first.kill()
            first.wait()
        with self.subTest("fault: the locks of a release killed outright block the next, or what it left stays"):
            status, log = run([release_of(first_clone), out], cwd=first_clone, env=environment(
                ASSIGNOPS_RELEASE_TEST_FAULT="configure default:fail", TMPDIR=temporary))
            self.says(status != 0 and '"configure default" failed' in last_line(log),
                      "after a release was killed, the next one did not get past its locks", log)
            self.says(state(out) == before and not leftovers_beside(out), "after a release was killed, the next one "
                      "did not leave the earlier release as it was, or the killed one's folder")
            self.says(made and not os.listdir(temporary), "after a release was killed, the next one did not remove "
                      "its TMPDIR: in the one they were given, %s while it ran, %s now" % (made, os.listdir(temporary)))
        left_running(first_clone)

    def test_users_file_beside_an_earlier_release_is_replaced(self):
        clone = new_clone("inputs")
        out = output("earlier", os.path.join(os.path.dirname(clone), "out"))
        write(os.path.join(out, "SHA256SUMS.asc"), "a signature\n")
        before = state(out)
        status, log = run([release_of(clone), out], cwd=clone)
        self.says(status != 0 and "holds what no release made: SHA256SUMS.asc" in last_line(log) and state(out) == before
                  and not os.path.exists(os.path.join(clone, "build", "release-build")),
                  "an earlier release beside the user's SHA256SUMS.asc was not refused, untouched", log)

    def refused(self, place, value, named, **options):
        released = fresh("inputs-new")
        status, log = run([release_of(place), released], cwd=place, **options)
        self.says(status == 1 and named in last_line(log) and not os.path.exists(released)
                  and not os.path.exists(os.path.join(place, "build", "release-build"))
                  and not re.search("^release: configure", log, re.M),
                  "%r: not stopped before anything was built, with a message naming %s" % (value, named), log)

    def test_bad_value_from_the_environment_gets_in(self):
        clone = new_clone("inputs")
        for name, value in (("ASSIGNOPS_CONTACT", "Me <m@example.org>\nPre-Depends: evil-package"),
                            ("ASSIGNOPS_CONTACT", "Me"), ("ASSIGNOPS_CONTACT", "Me <m@example.org> <n@example.org>"),
                            ("ASSIGNOPS_HOMEPAGE", "javascript:alert(1)"),
                            ("ASSIGNOPS_HOMEPAGE", 'https://example.org/"><script>'),
                            ("ASSIGNOPS_HOMEPAGE", "https://example.org/\n"),
                            ("ASSIGNOPS_HOMEPAGE", "https://example.org@evil.example/"),
                            ("ASSIGNOPS_CONTACT", "Me <m@example.org>\r"), ("ASSIGNOPS_CONTACT", "Me <m@example.org>\t"),
                            ("ASSIGNOPS_CONTACT", "Me \u0085 <m@example.org>"),
                            ("ASSIGNOPS_CONTACT", "Me \u202e <m@example.org>")):
            with self.subTest("%s=%r" % (name, value)):
                self.refused(clone, name + "=" + value, name, env=environment(**{name: value}))

    def with_release_commit(self, tree, *lines):
        write(os.path.join(tree, "RELEASE-COMMIT"), "".join(line + "\n" for line in lines))
        return tree

    def test_bad_value_in_release_commit_gets_in(self):
        commit, epoch, tree = "commit " + Run.commit, "SOURCE_DATE_EPOCH " + Run.epoch, unpacked(fresh("tree"))
        # what is wrong, the lines of RELEASE-COMMIT, named in the message
        for wrong, lines, named in (
                ("contact", [commit, epoch, 'ASSIGNOPS_CONTACT="Me <m@example.org>\nPre-Depends: evil"'], "ASSIGNOPS_CONTACT"),
                ("home page", [commit, epoch, 'ASSIGNOPS_HOMEPAGE="javascript:alert(1)"'],
                 "ASSIGNOPS_HOMEPAGE (from RELEASE-COMMIT)"),
                ("quotes", [commit, epoch, 'ASSIGNOPS_CONTACT="Me "x" <m@example.org>"'], "not a value in double quotes"),
                ("commit twice", [commit, commit, epoch], "gives commit twice"),
                ("time", [commit, "SOURCE_DATE_EPOCH 1e9"], "SOURCE_DATE_EPOCH")):
            with self.subTest(wrong):
                self.with_release_commit(tree, "# made by the checks", *lines)
                self.refused(tree, lines, named, env=environment("ASSIGNOPS_CONTACT", "ASSIGNOPS_HOMEPAGE"))

    def test_contact_in_release_commit_not_read_back_as_the_recipe_wrote_it(self):
        # A contact that a shell would expand, quoted as the recipe quotes it.
        contact = "Jo \"x\" O'Brien $HOME `id` <jo@example.org>"
        tree = self.with_release_commit(unpacked(fresh("tree")), "commit " + Run.commit, "SOURCE_DATE_EPOCH " + Run.epoch,
                                        r'ASSIGNOPS_CONTACT="Jo \"x\" O' + "'" + r'Brien \$HOME \`id\` <jo@example.org>"',
                                        'ASSIGNOPS_HOMEPAGE="https://example.org/%PROGRAM%"')
        status, log = run([release_of(tree), fresh("inputs-new")], cwd=tree, env=environment(
            "ASSIGNOPS_CONTACT", "ASSIGNOPS_HOMEPAGE", ASSIGNOPS_RELEASE_TEST_FAULT="configure default:fail"))
        self.says("release: contact: " + contact in log.split("\n") and '"configure default" failed' in last_line(log),
                  "a RELEASE-COMMIT with the contact %s, quoted as the recipe quotes it, was not read back as it was"
                  % contact, log)

    def configure_with_contact(self, contact):
        folder = fresh("configured")
        return (folder,) + run(["cmake", "--preset", "default", "-B", folder, "-DASSIGNOPS_CONTACT=" + contact],
                               cwd=unpacked(fresh("plain")))

    def test_configure_takes_a_contact_of_two_lines(self):
        _, status, log = self.configure_with_contact("Me <m@example.org>\nPre-Depends: evil-package")
        self.says(status != 0 and "assignops: ASSIGNOPS_CONTACT is" in log, "configure took a contact of two lines", log)

    def test_manual_page_reads_the_contact_as_roff(self):
        contact = r".so \fBx <m@example.org>"
        folder, status, log = self.configure_with_contact(contact)
        self.says(status == 0, "configure refused the contact %s" % contact, log)
        page = run(["man", "-l", os.path.join(folder, "assignops.1")])[1]
        self.says(contact + "." in page, "the manual page does not show the contact %s as text" % contact, page)


def on_a_full_disk(disk, step, repo, commit):
    """In a mount namespace where DISK is a small file system: a release of
    COMMIT there, with a fault that fills the disk as STEP begins. Prints
    what it found, as JSON."""
    Run.repo, Run.commit = repo, commit
    clone, out = checkout(os.path.join(disk, "assignops")), os.path.join(disk, "out")
    os.mkdir(out)
    facts = {"before": (os.statvfs(disk).f_blocks - os.statvfs(disk).f_bfree) * os.statvfs(disk).f_frsize // 1024}
    with open(disk + ".out", "w+") as to_out, open(disk + ".err", "w+") as to_err:
        facts["status"] = subprocess.run([release_of(clone), out], cwd=clone, stdin=DEVNULL, stdout=to_out, stderr=to_err,
                                         env=environment(ASSIGNOPS_RELEASE_TEST_FAULT=step + ":fill")).returncode
        to_out.seek(0)
        to_err.seek(0)
        facts.update(stdout=to_out.read(), stderr=to_err.read(), left=os.listdir(out) + leftovers_beside(out) + [
            p for p in [clone + "/build/release-build"] if os.path.exists(p)])
    facts["after"] = (os.statvfs(disk).f_blocks - os.statvfs(disk).f_bfree) * os.statvfs(disk).f_frsize // 1024
    print(json.dumps(facts))


def run_tests(tests):
    """Runs TESTS side by side, and says how each went as it ends; True if every one passed."""
    def one(test):
        result, began = unittest.TestResult(), time.monotonic()
        test(result)
        with _one_at_a_time:
            for case, problem in result.failures + result.errors:
                # (A failed check's own words; a test's fault, its traceback.)
                said = problem.split("\nAssertionError: ", 1)[-1] if (case, problem) in result.failures else problem
                print("FAILED  %s: %s" % (case.id().split(".test_", 1)[-1], said.rstrip("\n")), file=sys.stderr, flush=True)
            if result.wasSuccessful():
                print("ok      %s (%.0f s)" % (test.id().split(".test_", 1)[-1], time.monotonic() - began), flush=True)
        return result.wasSuccessful()

    pool = concurrent.futures.ThreadPoolExecutor(len(tests))
    try:
        passed = list(pool.map(one, tests))
    except KeyboardInterrupt:
        # What the tests run is ended, and they start nothing more: then they end.
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, signal.SIG_IGN)
        stopping.set()
        pool.shutdown(wait=False, cancel_futures=True)
        end_all()
        pool.shutdown()
        raise
    pool.shutdown()
    print("checks: %d tests, %d failed" % (len(passed), passed.count(False)))
    return all(passed)


def make_release(clone, release, sign):
    """A release of the commit, from CLONE with build folders and untracked
    files in it, into RELEASE through a symlink to it. Returns what the
    release said, or None once it has said what went wrong."""
    checkout(clone)
    for command in (["cmake", "--preset", "default", "-B", "b"], ["cmake", "--build", "b"], ["cp", "-a", "b", "out"],
                    ["mkdir", "-p", "build"], ["cp", "-a", "b", "build/default"]) + (
            # node_modules/, which npm ci makes: the web page's audit, which
            # CI's release runs (its strict web build), reads axe-core there.
            (["npm", "ci", "--ignore-scripts", "--no-audit", "--no-fund", "--prefer-offline"],)
            if os.path.isfile(os.path.join(clone, "package-lock.json")) else ()):
        status, log = run(command, cwd=clone)
        if status != 0:
            return print(log + "FAILED  building in b/", file=sys.stderr)
    for name in ("NOTES.txt", "private.key", ".env"):
        write(os.path.join(clone, name), "not for release\n")
    # Through a symlink to an empty folder: the link is followed, and stays.
    os.makedirs(release, exist_ok=True)
    link = os.path.join(Run.scratch, "release-link")
    os.symlink(os.path.realpath(release), link)
    status, log = run([release_of(clone)] + (["--sign", sign] if sign else []) + [link], cwd=clone)
    if status != 0:
        return print(log + "FAILED  the release with build folders in the checkout", file=sys.stderr)
    if not os.path.islink(link) or os.path.islink(release) or not os.path.isfile(os.path.join(release, "SHA256SUMS")):
        return print("FAILED  the release through a symlink replaced the link, or did not go where it points",
                     file=sys.stderr)
    return log


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 .ci/recipe checks", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--part", choices=("recipe", "release"))
    parser.add_argument("--release", nargs=2, metavar=("RELEASE", "CHECKOUT"))
    parser.add_argument("--make-release", nargs=2, metavar=("CHECKOUT", "RELEASE"))
    parser.add_argument("--sign", metavar="KEY", help="with --make-release: the key that signs the release")
    parser.add_argument("-k", metavar="WORD", action="append", default=[], help="only the tests whose name holds WORD")
    parser.add_argument("commit", nargs="?", default="HEAD")
    options = parser.parse_args(argv)
    if options.make_release and (options.part or options.release or options.k):
        parser.error("--make-release makes a release and checks nothing, so it takes no --part, --release or -k")
    if options.release and not all(map(os.path.isdir, options.release)):
        parser.error("--release takes a release's folder and the checkout it was made in")
    parts = [part for name, part in (("release", TheRelease), ("recipe", TheRecipe)) if options.part in (None, name)]
    tests = [test for part in parts for test in unittest.defaultTestLoader.loadTestsFromTestCase(part)
             if not options.k or any(word in test.id() for word in options.k)]
    if not tests:
        parser.error("no test's name holds %s" % " or ".join(options.k))

    def git(*words):
        return subprocess.run(["git", "-C"] + list(words), stdout=PIPE, text=True, check=True).stdout.rstrip("\n")
    Run.repo = git(os.path.join(RECIPE, ".."), "rev-parse", "--show-toplevel")
    Run.commit = git(Run.repo, "rev-parse", options.commit + "^{commit}")
    Run.epoch = git(Run.repo, "log", "-1", "--format=%ct", Run.commit)
    Run.scratch = tempfile.mkdtemp(prefix="assignops-release-checks.", dir=os.environ.get("TMPDIR") or "/tmp")
    # The suites run lintian as another user, in the clones here and
    # through the PATHs made here: that user passes through.
    os.chmod(Run.scratch, 0o755)
    Run.archive = os.path.join(Run.scratch, "commit.tar")
    # Whatever the checks leave running becomes theirs, and is ended with them.
    become_subreaper()

    def stop(number, frame):
        raise KeyboardInterrupt
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, stop)
    try:
        subprocess.run(["git", "-C", Run.repo, "archive", "-o", Run.archive, Run.commit], check=True)
        if options.release:
            Run.release, Run.clone = map(os.path.realpath, options.release)
        elif options.part != "recipe":
            Run.clone, Run.release = map(os.path.abspath, options.make_release or (
                os.path.join(Run.scratch, "source", "assignops"), os.path.join(Run.scratch, "source", "release")))
            said = make_release(Run.clone, Run.release, options.sign)
            if said is None:
                return 1
            if options.make_release:
                # What the release says once made: its sums, its signature and its steps' times.
                print(said[said.rfind("\nrelease: assignops ") + 1:].rstrip("\n"))
                return 0
        return 0 if run_tests(tests) else 1
    except KeyboardInterrupt:
        print("checks: stopped", file=sys.stderr)
        return 130
    finally:
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, signal.SIG_IGN)
        end_all()
        shutil.rmtree(Run.scratch, ignore_errors=True)
