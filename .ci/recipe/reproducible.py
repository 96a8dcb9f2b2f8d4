"""Proves that a release rebuilds bit for bit, for anyone. The same commit is
released twice with the recipe, .ci/release:
- the first by whoever runs this, here, on this disk (or, with --control,
  the release CI has already made);
- the second the way a stranger would, later, from the first release's
  source tarball, unpacked (where there is no git), through Debian's
  reprotest, which varies the build path, the order in which the file system
  lists a folder (disorderfs), the home, the locale (Turkish), the time zone,
  the environment, the PATH, the kernel's name and version and the address
  layout; on tmpfs (/dev/shm, where it can hold and run a release; else in
  TMPDIR, as it says); and, what reprotest cannot do without sudo and a
  user of the system's, as another user and group with no passwd entry,
  under umask 077, with another host name, and with CXXFLAGS, LDFLAGS,
  CMAKE_GENERATOR and another SOURCE_DATE_EPOCH in its environment, which
  the recipe keeps from the builds.
The stranger rebuilds with the recipe's --against, which checks that the
tree is the tarball whose sum the release gives (and the signature of a
signed release), with the preset's own warnings, where CI's first release
took the strict ones; and with --no-tests: the first release ran every
suite, and the bytes the stranger must match are the ones it tested.
Every file the stranger's release holds must be the same bytes as the
first's (diffoscope shows where they are not): the packages, the
.buildinfo, the .sha256 files and SHA256SUMS, all but the source tarball,
which the stranger started from and does not make again. Every archive
entry must be owned by root, folders 0755, files 0644 or 0755, and the
zip's times must be the commit's in UTC; and packaging twice without
SOURCE_DATE_EPOCH must still ship the same programs. It prints the sums,
which a download should match.

  .ci/reproducible [--control RELEASE CHECKOUT] [COMMIT]     (default: HEAD)

--control: RELEASE is the commit's release, made by .ci/release in the
clean clone CHECKOUT (whose build folders it left), so that it is not made
again here. Exit status: 0 the same bytes, 1 not (or a failure), 2 a tool
missing. Interrupted, it ends every process it started, reprotest's file
systems included, and removes its folders.
"""

import filecmp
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

from processes import SIGNALS, Stopped, become_subreaper, end_all, ignore_signals, stop_on_signals
from release import read, sha256, under

USAGE = "usage: .ci/reproducible [--control RELEASE CHECKOUT] [COMMIT]"
RECIPE = os.path.dirname(os.path.abspath(__file__))
popens = []
# The run's folders, removed as it ends.
folders = []
starting = threading.Lock()
stopping = threading.Event()


class Failed(Exception):
    pass


def fail(message):
    raise Failed(message)


def run(command, log=None, **options):
    """Runs COMMAND in a session of its own, into LOG (a path) if given; its status."""
    out = open(log, "wb") if log else None
    try:
        with starting:
            # (Once the run is ending, nothing more is started.)
            if stopping.is_set():
                raise Failed("stopped")
            popen = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out or options.pop("stdout", None),
                                     stderr=subprocess.STDOUT if out else options.pop("stderr", None),
                                     start_new_session=True, **options)
            popens.append(popen)
    finally:
        if out:
            out.close()
    return popen.wait()


def output(command, **options):
    with tempfile.TemporaryFile() as out:
        status = run(command, stdout=out, **options)
        out.seek(0)
        return status, out.read().decode(errors="replace")


def cat(path):
    sys.stdout.write(read(path))
    sys.stdout.flush()


def lines(path, pattern):
    return [line for line in read(path).splitlines() if re.search(pattern, line)]


def as_stranger(locales, release):
    """The build command reprotest runs, in its copy of the folder that holds
    the unpacked source tarball (NAME-Source) and, in against, the tarball and
    the first release's sums and .buildinfo: releases NAME-Source into RELEASE
    there, as the stranger. A release that differs from the first is kept,
    for reprotest to show where."""
    here = os.getcwd()
    environment = dict(os.environ, LOCPATH=locales, LANG="tr_TR.UTF-8", LC_ALL="tr_TR.UTF-8", CXXFLAGS="-O0",
                       LDFLAGS="-Wl,--build-id=sha1", CMAKE_GENERATOR="Ninja", SOURCE_DATE_EPOCH="1",
                       GNUPGHOME=os.path.join(here, "against", "keyring"))
    environment.pop("ASSIGNOPS_STRICT_WARNINGS", None)
    stranger = ["unshare", "-u", "sh", "-c", 'hostname stranger && exec "$@"', "sh"]
    if os.getuid() == 0:
        # The copy becomes the stranger's, and the folders above it (which
        # reprotest makes for root alone) let the stranger through.
        run(["chown", "-R", "4242:4242", "."])
        folder = here
        while folder != "/":
            folder = os.path.dirname(folder)
            os.chmod(folder, os.stat(folder).st_mode & 0o7777 | 0o111)
        stranger += ["setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", "--"]
    else:
        # Not root: a user namespace gives another uid and a host name of its own.
        stranger[1:2] = ["-r", "-u"]
    sources = [name for name in sorted(os.listdir(".")) if name.endswith("-Source") and os.path.isdir(name)]
    if not sources:
        fail("no unpacked source tarball in %s" % here)
    log = release + ".log"
    if run(stranger + [".ci/release", "--against", "../against", "--no-tests", "../" + release],
           log=log, cwd=sources[0], env=environment, umask=0o077) != 0:
        cat(log)
        if not os.path.isfile(os.path.join(release, "SHA256SUMS")):
            fail("the stranger's release failed")
    checks = [(r"^release: this tree is ", "the stranger's release did not check its source tarball")]
    if os.path.isfile("against/SHA256SUMS.asc"):
        checks.append((r"^release: .*SHA256SUMS\.asc is a good signature",
                       "the stranger's release did not check the signature of the release it rebuilt"))
    for pattern, missing in checks:
        said = lines(log, pattern)
        if not said:
            fail(missing)
        print("\n".join(said))
    who = output(stranger + ["sh", "-c", 'echo "$(id -u):$(id -g), host $(hostname)"'])[1].strip()
    fstype = output(["df", "--output=fstype", "."])[1].split()[-1]
    print("released as %s, umask 077, TZ=%s, LANG=tr_TR.UTF-8, HOME=%s, in %s, on %s"
          % (who, os.environ.get("TZ", "unset"), os.environ.get("HOME", ""), here, fstype))
    return 0


def packages(folder):
    return [package for kind in ("*.tar.gz", "*.deb", "*.zip") for package in under(folder, kind)]


def unpack_program(package, folder):
    os.makedirs(folder, exist_ok=True)
    if package.endswith(".tar.gz"):
        run(["tar", "-xzf", package, "-C", folder, "--wildcards", "*/bin/assignops"])
    elif package.endswith(".deb"):
        run(["sh", "-c", 'dpkg-deb --fsys-tarfile "$1" | tar -x -C "$2" ./usr/bin/assignops', "sh", package, folder])
    elif package.endswith(".zip"):
        run(["unzip", "-q", package, "*/assignops.exe", "-d", folder])


def packaged_twice(checkout, work, said):
    """Packaging twice, a second apart and without SOURCE_DATE_EPOCH, ships the
    same programs: stripping them adds no time. Says into SAID; True if so."""
    environment = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    same = True
    for preset in ("default", "windows-x86"):
        build = os.path.join(checkout, "build", "release-build", preset)
        for attempt in (1, 2):
            log = os.path.join(work, "plain.log")
            if run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-C", "Release",
                    "-B", os.path.join(work, "plain-%d" % attempt)], log=log, env=environment) != 0:
                said.append(read(log).rstrip("\n"))
                said.append("DIFFER  cpack for %s without SOURCE_DATE_EPOCH failed" % preset)
                return False
            time.sleep(1)
        for package in packages(os.path.join(work, "plain-1")):
            name = os.path.basename(package)
            ones, twos = (os.path.join(work, "plain-programs-%d" % n, name) for n in (1, 2))
            unpack_program(package, ones)
            unpack_program(os.path.join(work, "plain-2", name), twos)
            same_program = run(["diff", "-r", ones, twos], stdout=subprocess.DEVNULL) == 0
            said.append("%s the program in %s, packaged twice without SOURCE_DATE_EPOCH"
                        % ("same   " if same_program else "DIFFER ", name))
            same = same and same_program
        for folder in glob.glob(os.path.join(work, "plain-*")):
            shutil.rmtree(folder, ignore_errors=True)
    return same


def check_entries(package):
    """Every entry owned by root, folders 0755, files 0644 or 0755, whoever
    packed it; a tarball begins with its top folder; a zip keeps no owner and
    no time zone."""
    if package.endswith(".deb"):
        listing = output(["sh", "-c", 'dpkg-deb --fsys-tarfile "$1" | tar -tv --numeric-owner', "sh", package])[1]
    elif package.endswith(".tar.gz"):
        listing = output(["tar", "-tvzf", package, "--numeric-owner"])[1]
        if not re.match(r"d.* [^/]+/$", listing.split("\n")[0]):
            print("reproducible: %s does not begin with its top folder" % package, file=sys.stderr)
            return False
    elif package.endswith(".zip"):
        if re.search(r"length of extra field: *[1-9]", output(["unzip", "-Z", "-v", package])[1]):
            print("reproducible: %s keeps an owner or a time zone in an extra field" % package, file=sys.stderr)
            return False
        listing = "".join(m + " 0/0\n" for m in re.findall(r"^([-d][-rwx]{9}) ", output(["unzip", "-Z", "-l", package])[1], re.M))
    else:
        return True
    bad = [line for line in listing.splitlines()
           if (line.split() + ["", ""])[0] not in ("drwxr-xr-x", "-rw-r--r--", "-rwxr-xr-x")
           or (line.split() + ["", ""])[1] != "0/0"]
    if bad:
        print("\n".join(bad))
        print("reproducible: %s has entries above not owned by root, or with another mode" % package, file=sys.stderr)
        return False
    return True


def files(folder, leave=()):
    return sorted((os.path.relpath(os.path.join(top, name), folder) for top, _, names in os.walk(folder)
                   for name in names if name not in leave), key=os.fsencode)


def rebuild(argv):
    given = None
    if argv[:1] == ["--control"]:
        if len(argv) < 3:
            fail(USAGE)
        for folder in argv[1:3]:
            if not os.path.isdir(folder):
                fail("no folder %s" % folder)
        given = [os.path.abspath(folder) for folder in argv[1:3]]
        argv = argv[3:]
    if len(argv) > 1 or argv[:1] and argv[0].startswith("-"):
        fail(USAGE)
    wanted = (argv or ["HEAD"])[0]
    status, repo = output(["git", "-C", os.path.join(RECIPE, "..", ".."), "rev-parse", "--show-toplevel"])
    repo = repo.strip()
    status2, commit = output(["git", "-C", repo, "rev-parse", "--verify", "-q", wanted + "^{commit}"])
    if status or status2:
        fail("no commit %s in %s" % (wanted, repo))
    commit = commit.strip()
    epoch = int(output(["git", "-C", repo, "log", "-1", "--format=%ct", commit])[1])

    for tool in ["cmake", "cpack", "sha256sum", "setpriv", "unshare", "localedef", "dpkg-deb", "zip", "unzip",
                 "diffoscope", "reprotest"] + (["disorderfs", "fusermount"] if os.getuid() == 0 else []):
        if not shutil.which(tool):
            print("reproducible: %s is not installed" % tool, file=sys.stderr)
            return 2

    base = os.environ.get("TMPDIR") or "/tmp"
    work = tempfile.mkdtemp(prefix="assignops-rebuild.", dir=base)
    folders.append(work)
    # The stranger's release goes on another file system where there is one to
    # hand: a container's /dev/shm is often too small (64 MiB) or noexec.
    try:
        shm = os.statvfs("/dev/shm")
        if (os.access("/dev/shm", os.W_OK) and shm.f_bavail * shm.f_frsize > 1024 ** 3
                and not shm.f_flag & os.ST_NOEXEC):
            base = "/dev/shm"
    except OSError:
        pass
    if base != "/dev/shm":
        print("reproducible: /dev/shm is missing, small or noexec here; the stranger releases in %s instead" % base)
    stranger = tempfile.mkdtemp(prefix="assignops-stranger.", dir=base)
    folders.append(stranger)
    os.chmod(stranger, 0o755)
    # The stranger's command is this program, from a copy reprotest's users can read.
    shutil.copytree(RECIPE, os.path.join(stranger, "recipe"), ignore=shutil.ignore_patterns("__pycache__"))

    if given:
        first_release, first_checkout = given
        print("the first release: %s, made in %s" % (first_release, first_checkout))
    else:
        first_checkout, first_release = os.path.join(work, "first", "assignops"), os.path.join(work, "first", "release")
        if (run(["git", "clone", "-q", "--no-local", repo, first_checkout])
                or run(["git", "-C", first_checkout, "checkout", "-q", "--detach", commit])):
            fail("cannot clone %s" % repo)
        if run([os.path.join(first_checkout, ".ci", "release"), first_release], log=os.path.join(work, "first.log")):
            cat(os.path.join(work, "first.log"))
            fail("the first release failed")
        print("the first release: %s, made here as %d:%d" % (first_release, os.getuid(), os.getgid()))

    # The stranger's source: the first release's source tarball, unpacked, with
    # the tarball beside it and the release's sums and .buildinfo, which the
    # recipe's --against reads; and a Turkish locale made in a folder of its own
    # rather than on the system.
    tarballs = under(first_release, "*-Source.tar.gz")
    if not tarballs:
        fail("the first release holds no source tarball")
    source_tarball = tarballs[0]
    source_name = os.path.basename(source_tarball)
    against = os.path.join(stranger, "source", "against")
    os.makedirs(against)
    if run(["tar", "-xzf", source_tarball, "-C", os.path.join(stranger, "source")]):
        fail("cannot unpack %s" % source_tarball)
    buildinfos = under(first_release, "*.buildinfo")
    for path in [source_tarball, os.path.join(first_release, "SHA256SUMS")] + buildinfos:
        shutil.copy(path, against)
    # A signed release: the signature too, and the signer's public key in a
    # keyring of the stranger's, with which the rebuild checks it.
    if os.path.isfile(os.path.join(first_release, "SHA256SUMS.asc")):
        shutil.copy(os.path.join(first_release, "SHA256SUMS.asc"), against)
        keyring = os.path.join(against, "keyring")
        os.mkdir(keyring, 0o700)
        keys = os.path.join(work, "keys")
        with open(keys, "wb") as exported:
            run(["gpg", "--batch", "--quiet", "--export"], stdout=exported)
        run(["gpg", "--batch", "--quiet", "--import", keys], env=dict(os.environ, GNUPGHOME=keyring))
        run(["gpgconf", "--kill", "all"], env=dict(os.environ, GNUPGHOME=keyring))
    os.makedirs(os.path.join(stranger, "locales"))
    if run(["localedef", "-i", "tr_TR", "-f", "UTF-8", os.path.join(stranger, "locales", "tr_TR.UTF-8")],
           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
        fail("cannot make the tr_TR.UTF-8 locale (Debian package locales)")
    run(["chmod", "-R", "a+rX", stranger])
    # The stranger names who answers for the release, and where, as the first
    # release did.
    if not buildinfos:
        fail("the first release holds no .buildinfo")
    text = read(buildinfos[0], errors="surrogateescape")
    for name in ("ASSIGNOPS_CONTACT", "ASSIGNOPS_HOMEPAGE"):
        os.environ[name] = "\n".join(re.findall(r'^ %s="(.*)"$' % name, text, re.M))
    # reprotest compares its build's artefacts with the control's, which it
    # reads from a folder laid out as its own: the first release as a rebuild
    # from its source tarball makes it, all but that tarball.
    control = os.path.join(work, "control", "source-root", "release")
    shutil.copytree(first_release, control, symlinks=True)
    # (reprotest's pattern leaves out the recipe's stamp, which is no artefact;
    # and the signature, which the maker's key alone makes.)
    for name in (".made-by-ci-release", "SHA256SUMS.asc", source_name, source_name + ".sha256"):
        if os.path.lexists(os.path.join(control, name)):
            os.remove(os.path.join(control, name))
    with open(os.path.join(first_release, "SHA256SUMS"), "rb") as sums:
        kept = [line for line in sums.read().splitlines(True) if ("  " + source_name).encode() not in line]
    with open(os.path.join(control, "SHA256SUMS"), "wb") as sums:
        sums.writelines(kept)
    variations = "-all,+environment,+build_path,+home,+locales,+exec_path,+timezone,+umask,+kernel,+aslr"
    variations += ",locales.locale=tr_TR.UTF-8"
    # The stranger, not root, reads the order that disorderfs shuffles: it needs
    # the mount opened to other users, which root may do.
    bin_folder = os.path.join(stranger, "bin")
    if os.getuid() == 0:
        variations += ",+fileordering"
        os.makedirs(bin_folder)
        with open(os.path.join(bin_folder, "disorderfs"), "w") as wrapper:
            wrapper.write('#!/bin/sh\nexec /usr/bin/disorderfs --multi-user=yes "$@"\n')
        os.chmod(os.path.join(bin_folder, "disorderfs"), 0o755)
    else:
        print("reproducible: not root, so the order of folder entries is not varied (disorderfs would need user_allow_other)")

    # It needs none of the second release, so it runs beside reprotest and
    # says what it found at the end.
    twice_said, twice = [], []

    def beside_reprotest():
        try:
            twice.append(packaged_twice(first_checkout, work, twice_said))
        except (Failed, OSError) as problem:
            twice_said.append("DIFFER  packaging twice without SOURCE_DATE_EPOCH: %s" % problem)
    beside = threading.Thread(target=beside_reprotest, daemon=True)
    beside.start()

    # reprotest's folders and the stranger's temporary files, in a folder that
    # both may write to.
    os.mkdir(os.path.join(stranger, "tmp"))
    os.chmod(os.path.join(stranger, "tmp"), 0o1777)
    build_command = shlex.join(["python3", "-B", "-P", os.path.join(stranger, "recipe"), "reproducible",
                                "--as-stranger", os.path.join(stranger, "locales"), "release"])
    reprotest_log = os.path.join(work, "reprotest.log")
    if run(["reprotest", "--store-dir=" + os.path.join(work, "reprotest"), "--variations=" + variations,
            "--min-cpus=99999", "--control-build", os.path.join(work, "control"), "-s", os.path.join(stranger, "source"),
            build_command, "release/*", "--", "null"], log=reprotest_log,
           env=dict(os.environ, PATH=bin_folder + ":" + os.environ.get("PATH", ""), TMPDIR=os.path.join(stranger, "tmp"))):
        cat(reprotest_log)
        status = 1
        second_release = os.path.join(work, "reprotest", "experiment-1", "source-root", "release")
        if not os.path.isdir(second_release):
            fail("reprotest kept no release of the stranger's")
    else:
        for line in lines(reprotest_log, r"^released as "):
            print(line)
        status = 0
        # reprotest keeps no copy of a build that gave the control's bytes.
        second_release = control

    print("commit %s, SOURCE_DATE_EPOCH=%d" % (commit, epoch))
    artefacts, theirs = files(control), files(second_release, leave=(".made-by-ci-release",))
    if artefacts != theirs:
        fail("the two releases hold different files: %s / %s" % (" ".join(artefacts), " ".join(theirs)))
    for artefact in artefacts:
        if filecmp.cmp(os.path.join(control, artefact), os.path.join(second_release, artefact), shallow=False):
            print("same    %s  %s" % (sha256(os.path.join(first_release, artefact)), artefact))
        else:
            print("DIFFER  %s (reprotest's diffoscope above shows where)" % artefact)
            status = 1
    for package in [os.path.join(second_release, a) for a in artefacts] + [source_tarball]:
        if not check_entries(package):
            status = 1
    # Zip times are SOURCE_DATE_EPOCH in UTC, whatever the packer's time zone
    # (a zip counts time in steps of two seconds, and zip rounds up).
    zip_time = time.strftime("%Y-%m-%d %H:%M", time.gmtime((epoch + 1) // 2 * 2))
    for package in under(second_release, "*.zip"):
        entries = [line for line in output(["unzip", "-l", package])[1].splitlines()
                   if len(line.split()) >= 4 and "." in line.split()[3] and " ".join(line.split()[1:3]) != zip_time]
        if entries:
            print("\n".join(entries))
            print("reproducible: the zip's times above are not %s, SOURCE_DATE_EPOCH in UTC" % zip_time, file=sys.stderr)
            status = 1

    # A rebuild with another version of a package than the release's says which.
    doctored = os.path.join(work, "doctored")
    shutil.copytree(first_release, doctored, symlinks=True)
    run(["sed", "-i", r"s/^ zip (= [^)]*)/ zip (= 0-doctored)/"] + under(doctored, "*.buildinfo"))
    run(["sed", "-i", r"/\.zip$/ s/^[0-9a-f]\{8\}/00000000/", os.path.join(doctored, "SHA256SUMS")])
    compare_log = os.path.join(work, "compare.log")
    if run([os.path.join(first_checkout, ".ci", "release"), "--compare", second_release, doctored], log=compare_log) == 0:
        cat(compare_log)
        print("DIFFER  the comparison with another zip's release found nothing", file=sys.stderr)
        status = 1
    elif (lines(compare_log, r"^DIFFERS +assignops-.*\.zip$") and lines(compare_log, r"^ +zip +0-doctored +[^ ]+$")
          and lines(compare_log, r"^same +assignops_.*_amd64\.deb$")):
        print("same    a rebuild with another zip names the zip that differs, and its version")
    else:
        cat(compare_log)
        print("DIFFER  the comparison with another zip's release does not name the zip and its version", file=sys.stderr)
        status = 1

    # (Packaging twice without SOURCE_DATE_EPOCH, begun beside reprotest.)
    beside.join()
    if twice_said:
        print("\n".join(twice_said))
    if twice != [True]:
        status = 1
    if status == 0:
        print("two releases, by two different builders, the second from the first's source tarball, gave the same bytes")
    else:
        print("the releases differ", file=sys.stderr)
    return status


def unmount_under(folders):
    """The FUSE file systems reprotest mounted under FOLDERS, should it have
    been ended before it unmounted them."""
    with open("/proc/self/mounts") as mounts:
        points = [line.split()[1].encode().decode("unicode_escape") for line in mounts]
    for point in reversed(points):
        if any(point.startswith(folder + "/") for folder in folders):
            subprocess.run(["fusermount", "-u", "-z", point], stderr=subprocess.DEVNULL)


def main(argv):
    if argv[:1] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    sys.stdout.reconfigure(line_buffering=True)
    become_subreaper()
    stop_on_signals()
    try:
        if argv[:1] == ["--as-stranger"] and len(argv) == 3:
            return as_stranger(argv[1], argv[2])
        return rebuild(argv)
    except Failed as failure:
        print("reproducible: %s" % failure, file=sys.stderr)
        return 1
    except Stopped as stopped:
        print("reproducible: stopped by %s" % SIGNALS[stopped.number], file=sys.stderr)
        return 128 + stopped.number
    finally:
        ignore_signals()
        with starting:
            stopping.set()
        # (What runs beside reprotest ends before its folders go.)
        stuck = end_all(popens)
        if stuck:
            print("reproducible: these processes would not end: %s" % " ".join(map(str, stuck)), file=sys.stderr)
        unmount_under(folders)
        for folder in folders:
            shutil.rmtree(folder, ignore_errors=True)
