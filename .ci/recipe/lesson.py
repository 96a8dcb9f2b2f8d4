"""Builds the lesson from every package with the command that the package's
own README gives, as someone who unpacked it would, and from a checkout
with the commands that README.md gives, runs what it built and compares
the output with tests/expected_output.txt. The Linux packages' lesson and
the checkout's are built too with their README's checking command, by g++
and clang++ in C++17 and C++20, with -Werror added (and nothing else).
And every claim of the lesson's notes (doc/lesson-notes.md, as the
tarball ships it) is tried: each is a comment of its own line,

  <!-- check SCOPE: value EXPR = V -->     EXPR is a constant, equal to V
  <!-- check SCOPE: undefined EXPR -->     EXPR is undefined: it is no
                                           constant, yet compiles as code
  <!-- check SCOPE: edit EDITS OUTCOME --> main.cpp, changed by EDITS and
                                           built with the README's checking
                                           command (warnings allowed), ...

where OUTCOME is "reports TEXT" (... stops at a step with "main.cpp:L:C:
runtime error: TEXT..."), "runs N=V..." (... runs to the end with nothing
on standard error, printing the eleven labels, and line N's value is V)
or "warns -WFLAG" (the compiler's warnings name [-WFLAG]). EDITS are
`FROM` -> `TO`, joined by ", ", FROM being a whole line of main.cpp
(indentation aside) that occurs once. SCOPE names g++, clang++, c++17 or
c++20, or several, or none: no compiler means both, no standard both.

  .ci/build_lesson LINUX_BUILD|- [WINDOWS_BUILD...]
  (python3 .ci/recipe lesson ... is the same)

Build folders are taken from the checkout's root. LINUX_BUILD is a native
build folder (its tarball and .deb are built with g++), or - to leave the
Linux packages, the checkout and the notes out (CI tries them while its
release is made, and the zips after), each WINDOWS_BUILD a MinGW one (its
zip's lesson is built with the cross compiler that build used and run under
its Wine, in one prefix of this run's own, made once for them all: 64-bit
Wine runs the 32-bit program too).

It stops at the first failure, saying why on standard error, or at Ctrl-C,
SIGTERM or SIGHUP; either way every process it started (Wine's server
included) has ended, and its temporary folder is removed, before it ends.
Status: 0 every build and claim held, 1 (or the failed command's status)
one did not, 2 wrong arguments, 128 + the signal's number when stopped.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

from processes import SIGNALS, Stopped, become_subreaper, end_all, end_wine, ignore_signals, stop_on_signals

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GOLDEN = os.path.join(ROOT, "tests", "expected_output.txt")
COMPILERS, STANDARDS = ("g++", "clang++"), ("c++17", "c++20")
NOTE = re.compile(r"<!-- check((?: [a-z0-9+]+)*): (.*) -->")
EDIT = r"`([^`]*)` -> `([^`]*)`"
EDIT_CLAIM = re.compile(r"edit (%s(?:, %s)*) (reports|runs|warns) (.+)" % (EDIT, EDIT))
PIPE = subprocess.PIPE
work = None


class Failed(Exception):
    def __init__(self, message=None, status=1):
        super().__init__(message)
        self.message, self.status = message, status


def say(*parts):
    """PARTS on standard error: texts as lines, bytes as they are."""
    for part in parts:
        sys.stderr.buffer.write(part if isinstance(part, bytes) else part.encode() + b"\n")
    sys.stderr.buffer.flush()


def status_of(code):
    return code if code >= 0 else 128 - code


def read(path, mode="r"):
    with open(path, mode) as source:
        return source.read()


def tree(folder):
    """FOLDER's files (with their bytes) and folders (None)."""
    return {os.path.relpath(os.path.join(parent, name), folder): None if name in folders
            else read(os.path.join(parent, name), "rb")
            for parent, folders, files in os.walk(folder) for name in folders + files}


def the_command(readme, word, checking=False):
    """The one command of README's code blocks (lines indented by four spaces)
    that begins with WORD: with the undefined behaviour sanitizer if
    CHECKING, else without it."""
    found = [line[4:] for line in read(readme).replace("\r", "").split("\n")
             if line.startswith("    %s " % word) and (" -fsanitize=undefined " in line) == checking]
    if len(found) != 1:
        raise Failed("%s should give exactly one %s command beginning with %s; it gives: %s"
                     % (readme, "checking" if checking else "plain", word, "\n".join(found) or "none"))
    return found[0]


def program_of(command):
    found = re.match(r".* -o ([^ ]+)", command)
    if not found:
        raise Failed("%s names no program (-o)" % command)
    return found[1]


def build_in(folder, command):
    """COMMAND, run in a copy of FOLDER as it was unpacked (the work folder's
    lesson, left there), must leave every file that came with it as it was."""
    lesson = os.path.join(work, "lesson")
    shutil.rmtree(lesson, ignore_errors=True)
    shutil.copytree(folder, lesson, symlinks=True)
    print("in %s: %s" % (os.path.relpath(folder, work), command))
    subprocess.run(["sh", "-c", command], cwd=lesson, check=True)
    after = tree(lesson)
    for name, data in tree(folder).items():
        if data is not None and after.get(name) != data:
            raise Failed("%s overwrote the package's %s" % (command, name))


def build_and_run(folder, command, complaint=None):
    """The lesson in FOLDER, built with COMMAND, prints the golden lines (cmp
    says where not)."""
    build_in(folder, command)
    ran = subprocess.run([os.path.join(work, "lesson", program_of(command))], stdout=PIPE)
    if subprocess.run(["cmp", GOLDEN, "-"], input=ran.stdout).returncode or ran.returncode:
        raise Failed(complaint)


def builds(folder, said):
    """The lesson in FOLDER, built with its README's plain command, and with
    its checking one by each compiler in each standard, warnings as errors,
    prints the eleven lines."""
    readme = os.path.join(folder, "README.md")
    build_and_run(folder, the_command(readme, "g++"))
    print("ok: the lesson built %s prints the eleven lines" % said)
    checking = the_command(readme, "g++", checking=True)
    if " -std=c++17 " not in checking:
        raise Failed("the checking command names no -std=c++17: %s" % checking)
    for compiler in COMPILERS:
        for standard in STANDARDS:
            command = (compiler + checking[3:]).replace(" -std=c++17 ", " -std=%s " % standard, 1) + " -Werror"
            build_and_run(folder, command, "built with %s, the lesson did not print the eleven lines" % command)
            print("ok: %s -std=%s, checked, prints the eleven lines" % (compiler, standard))


def compiles(compiler, standard, code, quiet=False):
    """Whether CODE compiles; QUIET keeps the warnings and says nothing."""
    source = os.path.join(work, "claim.cpp")
    with open(source, "w") as claim:
        claim.write(code)
    return subprocess.run([compiler, "-std=" + standard] + ([] if quiet else ["-w"]) + ["-fsyntax-only", source],
                          stderr=subprocess.DEVNULL if quiet else None).returncode == 0


def unheld(folder, compiler, standard, body, checking):
    """None if the notes' claim BODY holds for the lesson in FOLDER, built by
    COMPILER in STANDARD; else what to say of why (the compiler may have said
    it already)."""
    if body.startswith("value ") and " = " in body[6:]:
        expression, value = body[6:].rsplit(" = ", 1)
        return None if compiles(compiler, standard, 'static_assert((%s) == (%s), "");\n' % (expression, value)) else ()
    if body.startswith("undefined "):
        expression = body[10:]
        # It compiles as code, so no mistake in the claim keeps it from being a constant.
        if not compiles(compiler, standard, "int f() { return (%s); }\n" % expression):
            return ()
        if compiles(compiler, standard, "constexpr int undefined = (%s);\n" % expression, quiet=True):
            return ("%s is a constant" % expression,)
        return None
    edit = EDIT_CLAIM.fullmatch(body)
    if not edit:
        return ("a claim is value, undefined or edit, in the form .ci/build_lesson --help gives",)
    outcome, argument = edit[6], edit[7]
    edited = os.path.join(work, "edited")
    shutil.rmtree(edited, ignore_errors=True)
    shutil.copytree(folder, edited, symlinks=True)
    main_cpp = os.path.join(edited, "main.cpp")
    lines = read(main_cpp).removesuffix("\n").split("\n")
    for old, new in re.findall(EDIT, edit[1]):
        found = [number for number, line in enumerate(lines) if line.lstrip(" \t") == old]
        if len(found) != 1:
            return ("main.cpp has no line, or more than one, that is: %s" % old,)
        line = lines[found[0]]
        lines[found[0]] = line[:len(line) - len(old)] + new
    with open(main_cpp, "w") as source:
        source.write("".join(line + "\n" for line in lines))
    build = subprocess.run(["sh", "-c", "%s%s -std=%s" % (compiler, checking[3:], standard)],
                           cwd=edited, stdout=PIPE, stderr=subprocess.STDOUT)
    if build.returncode:
        return (build.stdout,)
    if outcome == "warns":
        if any(b"warning: " in line and b"[%s]" % argument.encode() in line for line in build.stdout.split(b"\n")):
            return None
        return ("the compiler did not warn %s; it said:" % argument, build.stdout)
    ran = subprocess.run(["./" + program_of(checking)], cwd=edited, stdout=PIPE, stderr=PIPE)
    status = status_of(ran.returncode)
    if outcome == "reports":
        reported = re.findall(rb"^main\.cpp:[0-9]*:[0-9]*: runtime error: (.*)$", ran.stderr, re.M)
        if status and any(report.startswith(argument.encode()) for report in reported):
            return None
        return ("the run (exit status %d) did not stop with runtime error: %s; it said:" % (status, argument),
                ran.stderr)
    # runs: to the end, with nothing to report, the eleven labels, and the values the claim gives.
    def labels(output):
        return re.sub(rb"(?m): [^:\n]*$", b":", output)
    if status or ran.stderr or labels(ran.stdout) != labels(read(GOLDEN, "rb")):
        return ("the run (exit status %d) did not print the eleven lines alone; it said:" % status,
                ran.stdout, ran.stderr)
    printed = ran.stdout.decode(errors="replace").split("\n")
    for value in argument.split():
        line = re.fullmatch(r"([0-9]+)=(-?[0-9]+)", value)
        if not line:
            return ("runs takes LINE=VALUE, not %s" % value,)
        shown = printed[int(line[1]) - 1] if 1 <= int(line[1]) <= len(printed) else ""
        if ": " not in shown or shown.rsplit(": ", 1)[1] != line[2]:
            return ("line %s is not %s:" % (line[1], line[2]), ran.stdout)
    return None


def notes_claims(folder):
    """Every claim of FOLDER's lesson-notes.md, tried on FOLDER's main.cpp
    with FOLDER's README's checking command."""
    notes = os.path.join(folder, "lesson-notes.md")
    if not os.path.isfile(notes):
        raise Failed("%s holds no lesson-notes.md" % folder)
    checking = the_command(os.path.join(folder, "README.md"), "g++", checking=True)
    claims = 0
    for line in read(notes).replace("\r", "").split("\n"):
        if not line.startswith("<!--"):
            continue
        note = NOTE.fullmatch(line)
        if not note:
            raise Failed("lesson-notes.md: every comment is a claim, <!-- check SCOPE: ... -->, on its own line; "
                         "this is not: %s" % line)
        scope, body = note[1].split(), note[2]
        for word in scope:
            if word not in COMPILERS + STANDARDS:
                raise Failed("lesson-notes.md: %s is no compiler or standard: %s" % (word, line))
        compilers = [word for word in scope if word in COMPILERS] or COMPILERS
        standards = [word for word in scope if word in STANDARDS] or STANDARDS
        for compiler in compilers:
            for standard in standards:
                why = unheld(folder, compiler, standard, body, checking)
                if why is not None:
                    say(*why)
                    raise Failed("with %s -std=%s, this claim of lesson-notes.md does not hold: %s"
                                 % (compiler, standard, line))
        claims += 1
        print("ok: %s, %s: %s" % (" ".join(compilers), " ".join(standards), body))
    if not claims:
        raise Failed("lesson-notes.md makes no claim")
    print("ok: the %d claims of lesson-notes.md hold" % claims)


def names_notes(readme, notes):
    """README points to the lesson's notes by the name they have beside it."""
    if not os.path.isfile(os.path.join(os.path.dirname(readme), notes)):
        raise Failed("%s holds no %s" % (os.path.dirname(readme), notes))
    if notes not in read(readme):
        raise Failed("%s does not point to %s" % (readme, notes))


def package(build, generator, extension):
    """One package made from BUILD: its path."""
    packages = tempfile.mkdtemp(prefix="packages.", dir=work)
    made = subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", generator,
                           "-B", packages], stdout=PIPE, stderr=subprocess.STDOUT)
    if made.returncode:
        say(made.stdout)
        raise Failed()
    found = sorted(glob.glob(os.path.join(glob.escape(packages), "assignops*." + extension)))
    if not found:
        raise Failed("cpack -G %s made no assignops*.%s from %s" % (generator, extension, build))
    return found[0]


def linux_lessons(build):
    """The lesson of BUILD's tarball and .deb, and of this checkout, built
    and checked, and the notes' claims tried."""
    with tarfile.open(package(build, "TGZ", "tar.gz")) as tgz:
        tgz.extractall(os.path.join(work, "tgz"))
    subprocess.run(["dpkg-deb", "-x", package(build, "DEB", "deb"), os.path.join(work, "deb")], check=True)
    tgz_docs = glob.glob(os.path.join(glob.escape(work), "tgz", "*", "share", "doc", "assignops"))
    built = None
    for docs in sorted(tgz_docs) + [os.path.join(work, "deb", "usr", "share", "doc", "assignops")]:
        names_notes(os.path.join(docs, "README.md"), "lesson-notes.md")
        # A lesson that is one already built, byte for byte, README and its commands included, builds as that one did.
        if built and tree(built) == tree(docs):
            print("ok: the lesson in %s is the one in %s, byte for byte: built once"
                  % (os.path.relpath(docs, work), os.path.relpath(built, work)))
            continue
        builds(docs, "as its README says")
        built = docs

    # The lesson in a checkout, as README.md gives it: the checkout's files (build folders aside), copied.
    checkout = os.path.join(work, "checkout")
    if os.path.exists(".git"):
        listed = subprocess.run(["git", "ls-files", "-z", "-co", "--exclude-standard"], stdout=PIPE, check=True)
        for name in filter(None, map(os.fsdecode, listed.stdout.split(b"\0"))):
            os.makedirs(os.path.join(checkout, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(name, os.path.join(checkout, name), follow_symlinks=False)
    else:
        shutil.copytree(".", checkout, symlinks=True,
                        ignore=lambda folder, names: ["build", "lesson"] if folder == "." else [])
    readme = os.path.join(checkout, "README.md")
    names_notes(readme, "doc/lesson-notes.md")
    builds(checkout, "in a checkout as README.md says")

    # What the notes say of each step, as the tarball ships them.
    notes_claims(tgz_docs[0])

    # The checkout's checking command is the packages' one with the checkout's
    # paths, so that the claims tried above hold for it too.
    ours, theirs = (the_command(path, "g++", checking=True)
                    for path in (readme, os.path.join(tgz_docs[0], "README.md")))
    def options(command):
        return sorted(word for word in command.split() if word.startswith("-") and not word.startswith("-I"))
    if options(ours) != options(theirs):
        raise Failed("README.md's checking command and the packages' differ in their options:\n%s\n%s"
                     % (ours, theirs))
    print("ok: README.md's checking command has the packages' options")


def windows_lesson(build, count):
    """The lesson of BUILD's zip, built as its README says by the build's
    cross compiler and run under the build's Wine."""
    zip_path = package(build, "ZIP", "zip")
    unpacked, home = os.path.join(work, "zip-%d" % count), os.path.join(work, "home-%d" % count)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(unpacked)
    top = os.path.join(unpacked, os.path.basename(zip_path).removesuffix(".zip"))
    readme = os.path.join(top, "README.txt")
    names_notes(readme, "lesson-notes.txt")
    the_command(readme, "cl")
    mingw = the_command(readme, "g++")
    # On Windows MinGW-w64's compiler is g++; here it is the build's cross
    # compiler, and the build's emulator runs what it makes.
    cache = read(os.path.join(build, "CMakeCache.txt"))
    def cached(name):
        return "\n".join(re.findall(r"(?m)^%s:[A-Z]*=(.*)$" % name, cache))
    compiler, wine = cached("CMAKE_CXX_COMPILER"), cached("CMAKE_CROSSCOMPILING_EMULATOR").split(";")[0]
    if not compiler or not wine:
        raise Failed("%s names no cross compiler and emulator" % build)
    build_in(top, "'%s'%s" % (compiler, mingw[3:]))
    os.mkdir(home)
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_CACHE_HOME=home + "/.cache",
                       XDG_DATA_HOME=home + "/.local/share", WINEPREFIX=os.path.join(work, "wineprefix"),
                       WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    output = os.path.join(work, "windows-output")
    # (Into a file: Wine's server, which outlives the program, would hold a pipe open.)
    with open(output, "wb") as printed:
        subprocess.run([wine, "./" + program_of(mingw)], cwd=os.path.join(work, "lesson"), env=environment,
                       stdin=subprocess.DEVNULL, stdout=printed, check=True)
    # Wine's server and its helpers go on writing into the home for a moment;
    # its server is the one beside the emulator.
    server = os.path.join(os.path.dirname(shutil.which(wine) or wine), "wineserver")
    subprocess.run([server if os.access(server, os.X_OK) else "wineserver", "-w"], env=environment, check=True)
    golden = read(GOLDEN, "rb").removesuffix(b"\n").split(b"\n")
    subprocess.run(["cmp", "-", output], input=b"".join(line + b"\r\n" for line in golden), check=True)
    print("ok: the lesson built from %s's README prints the eleven lines, each ended in CR LF"
          % os.path.basename(zip_path))


def main(argv):
    global work
    if argv[:1] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    if argv in ([], ["-"]):
        say("usage: .ci/build_lesson LINUX_BUILD|- [WINDOWS_BUILD...]")
        return 2
    sys.stdout.reconfigure(line_buffering=True)
    os.chdir(ROOT)
    become_subreaper()
    stop_on_signals()
    work = tempfile.mkdtemp()
    try:
        if argv[0] != "-":
            linux_lessons(os.path.realpath(argv[0]))
        for count, build in enumerate(argv[1:], 1):
            windows_lesson(os.path.realpath(build), count)
        return 0
    except Failed as failure:
        if failure.message:
            say(failure.message)
        return failure.status
    except subprocess.CalledProcessError as failure:  # its own words said why
        return status_of(failure.returncode)
    except OSError as problem:
        say("build_lesson: %s" % problem)
        return 1
    except Stopped as stopped:
        say("build_lesson: stopped by %s" % SIGNALS[stopped.number])
        return 128 + stopped.number
    finally:
        ignore_signals()
        end_wine([os.path.join(work, "wineprefix")], os.environ)
        end_all()
        shutil.rmtree(work, ignore_errors=True)
