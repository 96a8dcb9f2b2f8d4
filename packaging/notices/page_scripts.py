#!/usr/bin/env python3
"""Names the files that the JavaScript of a web link came from.

em++ writes one script, made of Emscripten's runtime (src/shell.js,
preamble.js, postamble.js and whatever they include, polyfills among them,
as the link's settings choose), the functions of src/library*.js that the
module calls, a few that its Python writes, the program's own EM_JS
functions and the scripts the link was given (--pre-js, ...). No list of what went in comes with it, so it is
measured: every function the script defines is looked up among the
definitions of those files, and a file is in the page when one of its
functions is. A function that none of them defines stops the link, as an
archive member that no line of coverage.txt covers stops the notices.

    page_scripts.py SCRIPT SRC_DIR [--object FILE]... [--given FILE]...

prints LOAD FILE for each file found, as packaging/notices/notices.cmake
reads a map.
"""

import argparse
import collections
import pathlib
import re
import sys

# (On one line: a comment that ends in "function" is no definition.)
DEFINITION = re.compile(r"function[ \t]+([A-Za-z_$][\w$]*)[ \t]*\(([^)]*)\)")
# A macro of Emscripten's preprocessor that writes a function of the name
# it is given: {{{ makeRemovedRuntimeFunction('alignMemory') }}}.
MACRO = re.compile(r"\{\{\{\s*make\w*\(\s*['\"]([A-Za-z_$][\w$]*)['\"]")
# A library's functions are the keys of an object: NAME: function(...),
# which the script calls _NAME ($NAME is called NAME).
LIBRARY_KEY = re.compile(r"^\s*['\"]?(\$?[A-Za-z_][\w$]*)['\"]?\s*:\s*function\s*\(([^)]*)\)", re.M)
# A polyfill may define no function of its own name: Object.assign = ...
ASSIGNMENT = re.compile(r"^\s*([A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)+)\s*=\s*function\s*\(([^)]*)\)", re.M)


def parameters(text):
    # Emscripten's macros ({{{ defineI64Param('offset') }}}) change a
    # function's parameters as they are expanded: such a list matches any.
    if "{{{" in text or "#" in text:
        return None
    return re.sub(r"\s+", "", text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("script")
    parser.add_argument("src")
    parser.add_argument("--object", action="append", default=[])
    parser.add_argument("--given", action="append", default=[])
    options = parser.parse_args()
    script = pathlib.Path(options.script).read_text(encoding="utf-8", errors="replace")

    definitions = collections.defaultdict(list)  # name: [(parameters, file)]
    assignments = collections.defaultdict(set)  # the text as the script has it: files
    src = pathlib.Path(options.src)
    # Emscripten's Python writes some functions itself (emscripten.py's
    # checkIncomingModuleAPI, in a Debug build).
    candidates = sorted(src.rglob("*.js")) + sorted(src.parent.glob("*.py")) + sorted(src.parent.glob("tools/*.py"))
    candidates += [pathlib.Path(given).resolve() for given in options.given]
    for path in candidates:
        text = path.read_text(encoding="utf-8", errors="replace")
        for found in DEFINITION.finditer(text):
            definitions[found[1]].append((parameters(found[2]), path))
        for found in MACRO.finditer(text):
            definitions[found[1]].append((None, path))
        if path.name.startswith("library"):
            for found in LIBRARY_KEY.finditer(text):
                name = found[1][1:] if found[1].startswith("$") else "_" + found[1]
                definitions[name].append((parameters(found[2]), path))
        for found in ASSIGNMENT.finditer(text):
            if parameters(found[2]) is not None:
                assignments[f"{found[1]}=function({parameters(found[2])})"].add(path)

    own = [pathlib.Path(name).read_bytes() for name in options.object]
    found_in = set()
    undecided = []
    unknown = []
    for found in DEFINITION.finditer(script):
        name, given_parameters = found[1], re.sub(r"\s+", "", found[2])
        files = {path for wanted, path in definitions.get(name, []) if wanted in (None, given_parameters)}
        if len(files) == 1:
            found_in |= files
        elif files:
            undecided.append(files)
        elif not any(b"__em_js__" + name.encode() + b"\0" in data for data in own):
            # (The program's own EM_JS functions are in its objects.)
            unknown.append(f"{name}({given_parameters})")
    compact = re.sub(r"\s+", "", script)
    for text, files in assignments.items():
        if re.sub(r"\s+", "", text) in compact:
            found_in |= files
    # A function that several files define is from the one already found,
    # or else from each of them: a notice too many, never one too few.
    for files in undecided:
        if not files & found_in:
            found_in |= files
    if unknown:
        print(
            f"page_scripts.py: {options.script} defines {', '.join(sorted(set(unknown)))}, which no "
            f"file of {options.src}, no script given to the link and no EM_JS function of the "
            "program defines: where does it come from, and under what licence?",
            file=sys.stderr,
        )
        return 1
    if not found_in:
        print(f"page_scripts.py: no function of {options.script} comes from {options.src}", file=sys.stderr)
        return 1
    for path in sorted(found_in):
        print(f"LOAD {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
