"""The release recipe and CI of assignops, in one program.

  python3 .ci/recipe release [...]    makes, rebuilds or compares releases (.ci/release)
  python3 .ci/recipe checks [...]     the recipe's own tests, on clones of a commit (.ci/release-checks)
  python3 .ci/recipe interrupts [...]   interrupts releases in their steps, and checks they leave nothing
  python3 .ci/recipe reproducible [...]   rebuilds a release as a stranger, from its source tarball, and compares (.ci/reproducible)
  python3 .ci/recipe lesson [...]     builds the lesson from the packages and a checkout, tries its notes' claims (.ci/build_lesson)
  python3 .ci/recipe ci               runs everything CI proves (.ci/run)
  python3 .ci/recipe COMMAND --help   says what COMMAND does and takes
"""

import sys

import checks
import ci
import interrupts
import lesson
import release
import reproducible

COMMANDS = {"ci": ci.main, "release": release.main, "checks": checks.main, "interrupts": interrupts.main, "lesson": lesson.main,
            "reproducible": reproducible.main}


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if argv else 2
    if argv[0] not in COMMANDS:
        print("recipe: no command %s; the commands: %s" % (argv[0], ", ".join(COMMANDS)), file=sys.stderr)
        return 2
    return COMMANDS[argv[0]](argv[1:])


sys.exit(main(sys.argv[1:]))
