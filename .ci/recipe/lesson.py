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

USAGE = "usage: .ci/build_lesson LINUX_BUILD|- [WINDOWS_BUILD...]"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GOLDEN = os.path.join(ROOT, "tests", "expected_output.txt")
# The one thing CI adds to the learner's checking command: every warning
# stops the build.
STRICT = "-Werror"
NOTE = re.compile(r"<!-- check((?: [a-z0-9+]+)*): (.*) -->")
EDIT_CLAIM = re.compile(r"edit ((`[^`]*` -> `[^`]*`)(, `[^`]*` -> `[^`]*`)*) (reports|runs|warns) (.+)")
ONE_EDIT = re.compile(r"`([^`]*)` -> `([^`]*)`")
PIPE, DEVNULL = subprocess.PIPE, subprocess.DEVNULL
work = None


class Failed(Exception):
    def __init__(self, message=None, status=1):
        super().__init__(message)
        self.message, self.status = message, status


def say(*parts):
    """Writes PARTS to standard error: texts as lines, bytes as they are."""
    for part in parts:
        sys.stderr.buffer.write(part if isinstance(part, bytes) else (part + "\n").encode())
    sys.stderr.buffer.flush()


def status_of(code):
    return code if code >= 0 else 128 - code


def run(args, **options):
    """Runs ARGS; its failure ends the run with its status (its own words
    being what it printed)."""
    done = subprocess.run(args, **options)
    if done.returncode:
        raise Failed(status=status_of(done.returncode))
    return done


def read(path, mode="r"):
    with open(path, mode) as source:
        return source.read()


def lines_of(data):
    """DATA's lines, as sed and awk see them (a last one may lack its end)."""
    lines = data.split(b"\n" if isinstance(data, bytes) else "\n")
    return lines[:-1] if not lines[-1] else lines


def tree(folder):
    """FOLDER's files and folders, each file with its bytes."""
    found = {}
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(parent, name)
            found[os.path.relpath(path, folder)] = None if os.path.isdir(path) else read(path, "rb")
    return found


def the_command(readme, word, checking=False):
    """The one command in README's code blocks (lines indented by four
    spaces) that begins with WORD: the one with the undefined behaviour
    sanitizer, if CHECKING, or else the one without it."""
    found = [line[4:] for line in read(readme).replace("\r", "").split("\n")
             if line.startswith("    %s " % word) and (" -fsanitize=undefined " in line) == checking]
    if len(found) != 1:
        raise Failed("%s should give exactly one %s command beginning with %s; it gives: %s"
                     % (readme, "checking" if checking else "plain", word, "\n".join(found) or "none"))
    return found[0]


def program_of(command):
    """The program that the build COMMAND writes (its -o)."""
    found = re.match(r".* -o ([^ ]*)", command)
    if not found or not found[1]:
        raise Failed("%s names no program (-o)" % command)
    return found[1]


def build_in(folder, command):
    """Runs COMMAND in a copy of FOLDER, the lesson's folder as it was
    unpacked, and leaves the copy in the work folder's lesson. The build must
    leave every file that came in the package as it was."""
    lesson = os.path.join(work, "lesson")
    shutil.rmtree(lesson, ignore_errors=True)
    shutil.copytree(folder, lesson, symlinks=True)
    print("in %s: %s" % (os.path.relpath(folder, work), command))
    run(["sh", "-c", command], cwd=lesson)
    after = tree(lesson)
    for name, data in tree(folder).items():
        if data is not None and after.get(name) != data:
            raise Failed("%s overwrote the package's %s" % (command, name))


def prints_the_lines(program):
    """Whether PROGRAM runs and prints the golden file (cmp says where not)."""
    ran = subprocess.run([program], stdout=PIPE)
    return subprocess.run(["cmp", GOLDEN, "-"], input=ran.stdout).returncode == 0 and ran.returncode == 0


def builds(folder, readme, said):
    """The lesson in FOLDER, built with README's plain command, prints the
    eleven lines, and so does each checking build."""
    command = the_command(readme, "g++")
    build_in(folder, command)
    if not prints_the_lines(os.path.join(work, "lesson", program_of(command))):
        raise Failed()
    print("ok: the lesson built %s prints the eleven lines" % said)
    checking_builds(folder)


def checking_builds(folder):
    """The lesson in FOLDER, built with its README's checking command by each
    compiler in each standard, warnings as errors, prints the eleven lines."""
    checking = the_command(os.path.join(folder, "README.md"), "g++", checking=True)
    if " -std=c++17 " not in checking:
        raise Failed("the checking command names no -std=c++17: %s" % checking)
    for compiler in ("g++", "clang++"):
        for standard in ("c++17", "c++20"):
            command = (compiler + checking[3:]).replace(" -std=c++17 ", " -std=%s " % standard, 1) + " " + STRICT
            build_in(folder, command)
            if not prints_the_lines(os.path.join(work, "lesson", program_of(command))):
                raise Failed("built with %s, the lesson did not print the eleven lines" % command)
            print("ok: %s -std=%s, checked, prints the eleven lines" % (compiler, standard))


def compiles(compiler, standard, code, quiet=False):
    """Whether CODE compiles; QUIET keeps the warnings and says nothing."""
    source = os.path.join(work, "claim.cpp")
    with open(source, "w") as claim:
        claim.write(code)
    return subprocess.run([compiler, "-std=" + standard] + ([] if quiet else ["-w"]) + ["-fsyntax-only", source],
                          stderr=DEVNULL if quiet else None).returncode == 0


def claim(folder, compiler, standard, body, checking):
    """Whether the notes' claim BODY holds for the lesson in FOLDER, built by
    COMPILER in STANDARD; when it does not, says why on standard error."""
    if body.startswith("value ") and " = " in body[6:]:
        expression, value = body[6:].rsplit(" = ", 1)
        return compiles(compiler, standard, 'static_assert((%s) == (%s), "");\n' % (expression, value))
    if body.startswith("undefined "):
        expression = body[10:]
        # As code it compiles, so it is no mistake in the claim that keeps it
        # from being a constant.
        if not compiles(compiler, standard, "int f() { return (%s); }\n" % expression):
            return False
        if compiles(compiler, standard, "constexpr int undefined = (%s);\n" % expression, quiet=True):
            say("%s is a constant" % expression)
            return False
        return True
    edit = EDIT_CLAIM.fullmatch(body)
    if not edit:
        say("a claim is value, undefined or edit, in the form .ci/build_lesson --help gives")
        return False
    outcome, argument = edit[4], edit[5]
    edited = os.path.join(work, "edited")
    shutil.rmtree(edited, ignore_errors=True)
    shutil.copytree(folder, edited, symlinks=True)
    main_cpp = os.path.join(edited, "main.cpp")
    for old, new in ONE_EDIT.findall(edit[1]):
        lines, found = lines_of(read(main_cpp)), 0
        for number, line in enumerate(lines):
            indentation = line[:len(line) - len(line.lstrip(" \t"))]
            if line[len(indentation):] == old:
                lines[number], found = indentation + new, found + 1
        if found != 1:
            say("main.cpp has no line, or more than one, that is: %s" % old)
            return False
        with open(main_cpp, "w") as source:
            source.write("".join(line + "\n" for line in lines))
    build = subprocess.run(["sh", "-c", "%s%s -std=%s" % (compiler, checking[3:], standard)],
                           cwd=edited, stdout=PIPE, stderr=subprocess.STDOUT)
    if build.returncode:
        say(build.stdout)
        return False
    if outcome == "warns":
        if any(b"warning: " in line and b"[%s]" % argument.encode() in line for line in build.stdout.split(b"\n")):
            return True
        say("the compiler did not warn %s; it said:" % argument, build.stdout)
        return False
    ran = subprocess.run(["./" + program_of(checking)], cwd=edited, stdout=PIPE, stderr=PIPE)
    status = status_of(ran.returncode)
    if outcome == "reports":
        reported = re.findall(rb"^main\.cpp:[0-9]*:[0-9]*: runtime error: (.*)$", ran.stderr, re.M)
        if status and any(report.startswith(argument.encode()) for report in reported):
            return True
        say("the run (exit status %d) did not stop with runtime error: %s; it said:" % (status, argument), ran.stderr)
        return False
    # runs: to the end, with nothing to report, the eleven labels, and the
    # values the claim gives.
    def labels(output):
        return re.sub(rb"(?m): [^:\n]*$", b":", output)
    if status or ran.stderr or labels(ran.stdout) != labels(read(GOLDEN, "rb")):
        say("the run (exit status %d) did not print the eleven lines alone; it said:" % status, ran.stdout, ran.stderr)
        return False
    printed = ran.stdout.decode(errors="replace").split("\n")
    for value in argument.split():
        line = re.fullmatch(r"([0-9]+)=(-?[0-9]+)", value)
        if not line:
            say("runs takes LINE=VALUE, not %s" % value)
            return False
        shown = printed[int(line[1]) - 1] if 1 <= int(line[1]) <= len(printed) else ""
        if ": " not in shown or shown.rsplit(": ", 1)[1] != line[2]:
            say("line %s is not %s:" % (line[1], line[2]), ran.stdout)
            return False
    return True


def notes_claims(folder):
    """Every claim that FOLDER's lesson-notes.md makes, tried on FOLDER's
    main.cpp with FOLDER's README's checking command."""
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
            if word not in ("g++", "clang++", "c++17", "c++20"):
                raise Failed("lesson-notes.md: %s is no compiler or standard: %s" % (word, line))
        compilers = [word for word in scope if word.endswith("++")] or ["g++", "clang++"]
        standards = [word for word in scope if word.startswith("c++")] or ["c++17", "c++20"]
        for compiler in compilers:
            for standard in standards:
                if not claim(folder, compiler, standard, body, checking):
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
    """Makes one package from BUILD, and gives its path."""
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
    run(["dpkg-deb", "-x", package(build, "DEB", "deb"), os.path.join(work, "deb")])
    built = None
    for docs in sorted(glob.glob(os.path.join(glob.escape(work), "tgz", "*", "share", "doc", "assignops"))) + [
            os.path.join(work, "deb", "usr", "share", "doc", "assignops")]:
        names_notes(os.path.join(docs, "README.md"), "lesson-notes.md")
        # A lesson that is one already built, file for file and byte for byte,
        # README and its commands included, builds as that one did.
        if built and tree(built) == tree(docs):
            print("ok: the lesson in %s is the one in %s, byte for byte: built once"
                  % (os.path.relpath(docs, work), os.path.relpath(built, work)))
            continue
        builds(docs, os.path.join(docs, "README.md"), "as its README says")
        built = docs

    # The lesson in a checkout, as README.md gives it: the files of the
    # checkout (build folders aside) copied, and built there.
    checkout = os.path.join(work, "checkout")
    if os.path.exists(".git"):
        listed = run(["git", "ls-files", "-z", "-co", "--exclude-standard"], stdout=PIPE).stdout
        for name in filter(None, map(os.fsdecode, listed.split(b"\0"))):
            os.makedirs(os.path.join(checkout, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(name, os.path.join(checkout, name), follow_symlinks=False)
    else:
        shutil.copytree(".", checkout, symlinks=True,
                        ignore=lambda folder, names: ["build", "lesson"] if folder == "." else [])
    readme = os.path.join(checkout, "README.md")
    names_notes(readme, "doc/lesson-notes.md")
    builds(checkout, readme, "in a checkout as README.md says")

    # What the notes say of each step, as the tarball ships them.
    tgz_docs = glob.glob(os.path.join(glob.escape(work), "tgz", "*", "share", "doc", "assignops"))[0]
    notes_claims(tgz_docs)

    # The checkout's checking command is the packages' one, with the
    # checkout's paths: the same options, so that the claims tried above
    # hold for it too.
    ours = the_command(readme, "g++", checking=True)
    theirs = the_command(os.path.join(tgz_docs, "README.md"), "g++", checking=True)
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
    top = os.path.join(unpacked, os.path.basename(zip_path)[:-len(".zip")])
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
    with open(output, "wb") as printed:
        run([wine, "./" + program_of(mingw)], cwd=os.path.join(work, "lesson"), env=environment,
            stdin=DEVNULL, stdout=printed)
    # Wine's server and its helpers go on writing into the home for a
    # moment; its server is the one beside the emulator.
    server = os.path.join(os.path.dirname(shutil.which(wine) or wine), "wineserver")
    run([server if os.access(server, os.X_OK) else "wineserver", "-w"], env=environment)
    run(["cmp", "-", output], input=b"".join(line + b"\r\n" for line in lines_of(read(GOLDEN, "rb"))))
    print("ok: the lesson built from %s's README prints the eleven lines, each ended in CR LF"
          % os.path.basename(zip_path))


def main(argv):
    global work
    if argv[:1] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    if not argv or (argv[0] == "-" and len(argv) < 2):
        say(USAGE)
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
