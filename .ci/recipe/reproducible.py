"""Proves that a release rebuilds bit for bit, for anyone. The commit is
released twice with .ci/release: first here (or, with --control, the release
CI has made), then as a stranger would, later, from the first release's
source tarball unpacked (no git), through Debian's reprotest, which varies
the build path, the order of folder entries (disorderfs), the home, the
locale (Turkish), the time zone, the environment, the PATH, the kernel's
name and version and the address layout; on tmpfs (/dev/shm, where it can
hold and run a release; else TMPDIR, as it says); and, what reprotest cannot
do without sudo, as another user and group with no passwd entry, under
umask 077, with another host name, and with CXXFLAGS, LDFLAGS,
CMAKE_GENERATOR and another SOURCE_DATE_EPOCH set, which the recipe keeps
from the builds. The stranger runs --against, which checks that the tree is
the tarball whose sum the release gives (and a signed release's signature),
and --no-tests: the first release ran every suite, and the bytes to match
are the ones it tested; with the presets' own warnings, where CI's first
release took the strict ones.

Every file of the stranger's release must be the first's bytes (diffoscope
shows where not), the source tarball aside, which it started from. Every
archive entry must be owned by root, folders 0755, files 0644 or 0755; the
zip's times the commit's in UTC; and packaging twice without
SOURCE_DATE_EPOCH must ship the same programs. It prints the sums, which a
download should match.

  .ci/reproducible [--control RELEASE CHECKOUT] [COMMIT]     (default: HEAD)

--control: RELEASE is the commit's release, made by .ci/release in the
clean clone CHECKOUT (whose build folders it left), so that it is not made
again here. Exit status: 0 the same bytes, 1 not (or a failure), 2 a tool
missing. Interrupted, it ends every process it started, reprotest's file
systems included, and removes its folders.
"""

import contextlib
import filecmp
import fnmatch
import io
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import zipfile

from processes import SIGNALS, Stopped, become_subreaper, end_all, ignore_signals, stop_on_signals
from release import read, sha256, under

USAGE = "usage: .ci/reproducible [--control RELEASE CHECKOUT] [COMMIT]"
RECIPE = os.path.dirname(os.path.abspath(__file__))
TOOLS = ["cmake", "cpack", "sha256sum", "setpriv", "unshare", "localedef", "dpkg-deb", "zip", "unzip", "diffoscope",
         "reprotest"]
# The programs that packaging twice must ship the same, by package.
PROGRAMS = {".tar.gz": "*/bin/assignops", ".deb": "./usr/bin/assignops", ".zip": "*/assignops.exe"}
PLAIN_MODES = ("drwxr-xr-x", "-rw-r--r--", "-rwxr-xr-x")
popens, folders = [], []  # the run's processes, and its folders, removed as it ends
starting, stopping = threading.Lock(), threading.Event()


class Failed(Exception):
    pass


def run(command, log=None, capture=False, **options):
    """COMMAND's status, run in a session of its own, its output into LOG (a
    path) if given; with CAPTURE, its status and standard output."""
    with open(log, "wb") if log else tempfile.TemporaryFile() if capture else contextlib.nullcontext() as out:
        if out:
            options.update(stdout=out, stderr=subprocess.STDOUT if log else options.get("stderr"))
        with starting:
            if stopping.is_set():  # once the run is ending, nothing more is started
                raise Failed("stopped")
            popens.append(subprocess.Popen(command, stdin=subprocess.DEVNULL, start_new_session=True, **options))
        status = popens[-1].wait()
        if not capture:
            return status
        out.seek(0)
        return status, out.read()


def text_of(command, **options):
    return run(command, capture=True, **options)[1].decode(errors="replace")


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
    if os.getuid() == 0:
        # The copy becomes the stranger's, and the folders above it (which
        # reprotest makes for root alone) let the stranger through.
        run(["chown", "-R", "4242:4242", "."])
        folder = here
        while folder != "/":
            folder = os.path.dirname(folder)
            os.chmod(folder, os.stat(folder).st_mode & 0o7777 | 0o111)
        stranger = ["unshare", "-u", "sh", "-c", 'hostname stranger && exec "$@"', "sh",
                    "setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", "--"]
    else:  # a user namespace gives another uid and a host name of its own
        stranger = ["unshare", "-r", "-u", "sh", "-c", 'hostname stranger && exec "$@"', "sh"]
    sources = [name for name in sorted(os.listdir(".")) if name.endswith("-Source") and os.path.isdir(name)]
    if not sources:
        raise Failed("no unpacked source tarball in %s" % here)
    log = release + ".log"
    if run(stranger + [".ci/release", "--against", "../against", "--no-tests", "../" + release],
           log=log, cwd=sources[0], env=environment, umask=0o077):
        print(read(log), end="")
        if not os.path.isfile(os.path.join(release, "SHA256SUMS")):
            raise Failed("the stranger's release failed")
    checks = [(r"^release: this tree is ", "the stranger's release did not check its source tarball")]
    if os.path.isfile("against/SHA256SUMS.asc"):
        checks.append((r"^release: .*SHA256SUMS\.asc is a good signature",
                       "the stranger's release did not check the signature of the release it rebuilt"))
    for pattern, missing in checks:
        said = lines(log, pattern)
        if not said:
            raise Failed(missing)
        print("\n".join(said))
    who = text_of(stranger + ["sh", "-c", 'echo "$(id -u):$(id -g), host $(hostname)"']).strip()
    print("released as %s, umask 077, TZ=%s, LANG=tr_TR.UTF-8, HOME=%s, in %s, on %s"
          % (who, os.environ.get("TZ", "unset"), os.environ.get("HOME", ""), here,
             text_of(["df", "--output=fstype", "."]).split()[-1]))
    return 0


def tar_of(package):
    """A tarball, or a .deb's files, as a tarfile."""
    if package.endswith(".deb"):
        return tarfile.open(fileobj=io.BytesIO(run(["dpkg-deb", "--fsys-tarfile", package], capture=True)[1]))
    return tarfile.open(package)


def programs(package):
    """The programs PACKAGE ships, with their bytes."""
    pattern = next(PROGRAMS[kind] for kind in PROGRAMS if package.endswith(kind))
    if package.endswith(".zip"):
        with zipfile.ZipFile(package) as packed:
            return {name: packed.read(name) for name in packed.namelist() if fnmatch.fnmatch(name, pattern)}
    with tar_of(package) as tar:
        return {m.name: tar.extractfile(m).read() for m in tar if m.isfile() and fnmatch.fnmatch(m.name, pattern)}


def packaged_twice(checkout, work, said):
    """Packaging twice, a second apart and without SOURCE_DATE_EPOCH, ships the
    same programs: stripping them adds no time. Says into SAID; True if so."""
    environment = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    same = True
    for preset in ("default", "windows-x86"):
        made = [os.path.join(work, "plain-%d" % attempt) for attempt in (1, 2)]
        for folder in made:
            log = os.path.join(work, "plain.log")
            if run(["cpack", "--config", os.path.join(checkout, "build", "release-build", preset, "CPackConfig.cmake"),
                    "-C", "Release", "-B", folder], log=log, env=environment):
                said += [read(log).rstrip("\n"), "DIFFER  cpack for %s without SOURCE_DATE_EPOCH failed" % preset]
                return False
            time.sleep(1)
        for kind in PROGRAMS:
            for package in under(made[0], "*" + kind):
                name = os.path.basename(package)
                same_program = programs(package) == programs(os.path.join(made[1], name))
                said.append("%s the program in %s, packaged twice without SOURCE_DATE_EPOCH"
                            % ("same   " if same_program else "DIFFER ", name))
                same = same and same_program
        for folder in made:
            shutil.rmtree(folder, ignore_errors=True)
    return same


def plain_entries(package):
    """Whether every entry of PACKAGE is owned by root, its folders 0755 and its
    files 0644 or 0755, whoever packed it; a tarball begins with its top
    folder; a zip keeps no owner and no time zone. Says what is not so."""
    if package.endswith(".zip"):
        with zipfile.ZipFile(package) as packed:
            entries = packed.infolist()
        if any(entry.extra for entry in entries):
            print("reproducible: %s keeps an owner or a time zone in an extra field" % package, file=sys.stderr)
            return False
        listed = [(stat.filemode(entry.external_attr >> 16), 0, 0, entry.filename) for entry in entries]
    elif package.endswith((".deb", ".tar.gz")):
        with tar_of(package) as tar:
            entries = tar.getmembers()
        if package.endswith(".tar.gz") and not (entries and entries[0].isdir() and "/" not in entries[0].name):
            print("reproducible: %s does not begin with its top folder" % package, file=sys.stderr)
            return False
        listed = [(("d" if m.isdir() else "-" if m.isreg() else m.type.decode()) + stat.filemode(m.mode)[1:],
                   m.uid, m.gid, m.name) for m in entries]
    else:
        return True
    bad = ["%s %d/%d %s" % entry for entry in listed if entry[0] not in PLAIN_MODES or entry[1:3] != (0, 0)]
    if bad:
        print("\n".join(bad))
        print("reproducible: %s has entries above not owned by root, or with another mode" % package, file=sys.stderr)
    return not bad


def files(folder, leave=()):
    return sorted((os.path.relpath(os.path.join(top, name), folder) for top, _, names in os.walk(folder)
                   for name in names if name not in leave), key=os.fsencode)


def rewrite(path, pattern, replacement):
    with open(path, "rb") as old:
        text = re.sub(pattern, replacement, old.read(), flags=re.M)
    with open(path, "wb") as new:
        new.write(text)


def rebuild(argv):
    given = None
    if argv[:1] == ["--control"]:
        if len(argv) < 3:
            raise Failed(USAGE)
        for folder in argv[1:3]:
            if not os.path.isdir(folder):
                raise Failed("no folder %s" % folder)
        given, argv = [os.path.abspath(folder) for folder in argv[1:3]], argv[3:]
    if len(argv) > 1 or argv[:1] and argv[0].startswith("-"):
        raise Failed(USAGE)
    wanted = (argv or ["HEAD"])[0]
    repo = text_of(["git", "-C", os.path.join(RECIPE, "..", ".."), "rev-parse", "--show-toplevel"],
                   stderr=subprocess.DEVNULL).strip()
    found = text_of(["git", "-C", repo, "log", "-1", "--format=%H %ct", wanted + "^{commit}", "--"],
                    stderr=subprocess.DEVNULL).split()
    if not repo or len(found) != 2:
        raise Failed("no commit %s in %s" % (wanted, repo))
    commit, epoch = found[0], int(found[1])

    missing = [tool for tool in TOOLS + (["disorderfs", "fusermount"] if os.getuid() == 0 else [])
               if not shutil.which(tool)]
    if missing:
        print("reproducible: %s is not installed" % missing[0], file=sys.stderr)
        return 2

    base = os.environ.get("TMPDIR") or "/tmp"
    work = tempfile.mkdtemp(prefix="assignops-rebuild.", dir=base)
    folders.append(work)
    # The stranger's release goes on another file system where there is one to
    # hand: a container's /dev/shm is often too small (64 MiB) or noexec.
    with contextlib.suppress(OSError):
        shm = os.statvfs("/dev/shm")
        if os.access("/dev/shm", os.W_OK) and shm.f_bavail * shm.f_frsize > 1024 ** 3 and not shm.f_flag & os.ST_NOEXEC:
            base = "/dev/shm"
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
            raise Failed("cannot clone %s" % repo)
        if run([os.path.join(first_checkout, ".ci", "release"), first_release], log=os.path.join(work, "first.log")):
            print(read(os.path.join(work, "first.log")), end="")
            raise Failed("the first release failed")
        print("the first release: %s, made here as %d:%d" % (first_release, os.getuid(), os.getgid()))

    # The stranger's source: the first release's source tarball, unpacked, with
    # the tarball beside it and the release's sums and .buildinfo, which the
    # recipe's --against reads; and a Turkish locale made in a folder of its own
    # rather than on the system.
    source_tarball = (under(first_release, "*-Source.tar.gz") or [None])[0]
    if not source_tarball:
        raise Failed("the first release holds no source tarball")
    source_name = os.path.basename(source_tarball)
    against = os.path.join(stranger, "source", "against")
    os.makedirs(against)
    if run(["tar", "-xzf", source_tarball, "-C", os.path.join(stranger, "source")]):
        raise Failed("cannot unpack %s" % source_tarball)
    buildinfos = under(first_release, "*.buildinfo")
    for path in [source_tarball, os.path.join(first_release, "SHA256SUMS")] + buildinfos:
        shutil.copy(path, against)
    # A signed release: the signature too, and the signer's public key in a
    # keyring of the stranger's, with which the rebuild checks it.
    if os.path.isfile(os.path.join(first_release, "SHA256SUMS.asc")):
        shutil.copy(os.path.join(first_release, "SHA256SUMS.asc"), against)
        os.mkdir(os.path.join(against, "keyring"), 0o700)
        run(["sh", "-c", 'gpg --batch --quiet --export | GNUPGHOME="$1" gpg --batch --quiet --import; '
             'GNUPGHOME="$1" gpgconf --kill all', "sh", os.path.join(against, "keyring")])
    os.makedirs(os.path.join(stranger, "locales"))
    if run(["localedef", "-i", "tr_TR", "-f", "UTF-8", os.path.join(stranger, "locales", "tr_TR.UTF-8")],
           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
        raise Failed("cannot make the tr_TR.UTF-8 locale (Debian package locales)")
    run(["chmod", "-R", "a+rX", stranger])
    # The stranger names who answers for the release, and where, as the first release did.
    if not buildinfos:
        raise Failed("the first release holds no .buildinfo")
    record = read(buildinfos[0], errors="surrogateescape")
    for name in ("ASSIGNOPS_CONTACT", "ASSIGNOPS_HOMEPAGE"):
        os.environ[name] = "\n".join(re.findall(r'^ %s="(.*)"$' % name, record, re.M))
    # reprotest compares its build's artefacts with the control's, which it
    # reads from a folder laid out as its own: the first release as a rebuild
    # from its source tarball makes it, all but that tarball; and with neither
    # the recipe's stamp, which is no artefact, nor the signature, which the
    # maker's key alone makes.
    control = os.path.join(work, "control", "source-root", "release")
    shutil.copytree(first_release, control, symlinks=True,
                    ignore=lambda _, names: {".made-by-ci-release", "SHA256SUMS.asc", source_name,
                                             source_name + ".sha256"} & set(names))
    rewrite(os.path.join(control, "SHA256SUMS"), rb"^.*  %s.*\n" % re.escape(source_name.encode()), b"")
    variations = ("-all,+environment,+build_path,+home,+locales,+exec_path,+timezone,+umask,+kernel,+aslr"
                  ",locales.locale=tr_TR.UTF-8")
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

    # Packaging twice needs none of the second release: it runs beside reprotest.
    twice_said, twice = [], []

    def beside_reprotest():
        try:
            twice.append(packaged_twice(first_checkout, work, twice_said))
        except (Failed, OSError, tarfile.TarError, zipfile.BadZipFile) as problem:
            twice_said.append("DIFFER  packaging twice without SOURCE_DATE_EPOCH: %s" % problem)
    beside = threading.Thread(target=beside_reprotest, daemon=True)
    beside.start()

    # reprotest's folders and the stranger's temporary files, in a folder that both may write to.
    os.mkdir(os.path.join(stranger, "tmp"))
    os.chmod(os.path.join(stranger, "tmp"), 0o1777)
    build_command = shlex.join(["python3", "-B", "-P", os.path.join(stranger, "recipe"), "reproducible",
                                "--as-stranger", os.path.join(stranger, "locales"), "release"])
    reprotest_log = os.path.join(work, "reprotest.log")
    status = run(["reprotest", "--store-dir=" + os.path.join(work, "reprotest"), "--variations=" + variations,
                  "--min-cpus=99999", "--control-build", os.path.join(work, "control"),
                  "-s", os.path.join(stranger, "source"), build_command, "release/*", "--", "null"],
                 log=reprotest_log, env=dict(os.environ, PATH=bin_folder + ":" + os.environ.get("PATH", ""),
                                             TMPDIR=os.path.join(stranger, "tmp")))
    if status:
        print(read(reprotest_log), end="")
        status = 1
        second_release = os.path.join(work, "reprotest", "experiment-1", "source-root", "release")
        if not os.path.isdir(second_release):
            raise Failed("reprotest kept no release of the stranger's")
    else:
        for line in lines(reprotest_log, r"^released as "):
            print(line)
        # reprotest keeps no copy of a build that gave the control's bytes.
        second_release = control

    print("commit %s, SOURCE_DATE_EPOCH=%d" % (commit, epoch))
    artefacts, theirs = files(control), files(second_release, leave=(".made-by-ci-release",))
    if artefacts != theirs:
        raise Failed("the two releases hold different files: %s / %s" % (" ".join(artefacts), " ".join(theirs)))
    for artefact in artefacts:
        if filecmp.cmp(os.path.join(control, artefact), os.path.join(second_release, artefact), shallow=False):
            print("same    %s  %s" % (sha256(os.path.join(first_release, artefact)), artefact))
        else:
            print("DIFFER  %s (reprotest's diffoscope above shows where)" % artefact)
            status = 1
    for package in [os.path.join(second_release, a) for a in artefacts] + [source_tarball]:
        status |= not plain_entries(package)
    # Zip times are SOURCE_DATE_EPOCH in UTC, whatever the packer's time zone
    # (a zip counts time in steps of two seconds, and zip rounds up).
    zip_time = time.gmtime((epoch + 1) // 2 * 2)[:5]
    for package in under(second_release, "*.zip"):
        with zipfile.ZipFile(package) as packed:
            wrong = [entry for entry in packed.infolist() if entry.date_time[:5] != zip_time]
        if wrong:
            print("\n".join("%04d-%02d-%02d %02d:%02d   %s" % (entry.date_time[:5] + (entry.filename,))
                            for entry in wrong))
            print("reproducible: the zip's times above are not %04d-%02d-%02d %02d:%02d, SOURCE_DATE_EPOCH in UTC"
                  % zip_time, file=sys.stderr)
            status = 1

    # A rebuild with another version of a package than the release's says which.
    doctored = os.path.join(work, "doctored")
    shutil.copytree(first_release, doctored, symlinks=True)
    for record in under(doctored, "*.buildinfo"):
        rewrite(record, rb"^ zip \(= [^)]*\)", b" zip (= 0-doctored)")
    rewrite(os.path.join(doctored, "SHA256SUMS"), rb"^[0-9a-f]{8}(?=.*\.zip$)", b"00000000")
    compare_log = os.path.join(work, "compare.log")
    found_nothing = run([os.path.join(first_checkout, ".ci", "release"), "--compare", second_release, doctored],
                        log=compare_log) == 0
    if not found_nothing and all(lines(compare_log, pattern) for pattern in (
            r"^DIFFERS +assignops-.*\.zip$", r"^ +zip +0-doctored +[^ ]+$", r"^same +assignops_.*_amd64\.deb$")):
        print("same    a rebuild with another zip names the zip that differs, and its version")
    else:
        print(read(compare_log), end="")
        print("DIFFER  the comparison with another zip's release %s" % (
            "found nothing" if found_nothing else "does not name the zip and its version"), file=sys.stderr)
        status = 1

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
