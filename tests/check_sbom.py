"""Checks a package's bill of materials: that it is an SPDX 2.3 JSON
document with the fields SPDX 2.3 requires, that its licence expressions
are SPDX's (parsed by Debian's node-spdx-expression-parse, against SPDX's
lists of licences and exceptions), that every package in it has NTIA's
minimum elements, and that it names the same Debian packages, at the same
versions, as the notices of the links it was made from.

  check_sbom.py SBOM NODE NOTICES...

Exit status 0 passed, 1 failed, 77 skipped (CI=true makes a skip a failure).
"""

import json
import os
import re
import subprocess
import sys

RELATIONSHIP_TYPES = {
    "DESCRIBES", "DESCRIBED_BY", "CONTAINS", "CONTAINED_BY", "DEPENDS_ON", "DEPENDENCY_OF",
    "DEPENDENCY_MANIFEST_OF", "BUILD_DEPENDENCY_OF", "DEV_DEPENDENCY_OF", "OPTIONAL_DEPENDENCY_OF",
    "PROVIDED_DEPENDENCY_OF", "TEST_DEPENDENCY_OF", "RUNTIME_DEPENDENCY_OF", "EXAMPLE_OF",
    "GENERATES", "GENERATED_FROM", "ANCESTOR_OF", "DESCENDANT_OF", "VARIANT_OF", "DISTRIBUTION_ARTIFACT",
    "PATCH_FOR", "PATCH_APPLIED", "COPY_OF", "FILE_ADDED", "FILE_DELETED", "FILE_MODIFIED",
    "EXPANDED_FROM_ARCHIVE", "DYNAMIC_LINK", "STATIC_LINK", "DATA_FILE_OF", "TEST_CASE_OF",
    "BUILD_TOOL_OF", "DEV_TOOL_OF", "TEST_OF", "TEST_TOOL_OF", "DOCUMENTATION_OF",
    "OPTIONAL_COMPONENT_OF", "METAFILE_OF", "PACKAGE_OF", "AMENDS", "PREREQUISITE_FOR",
    "HAS_PREREQUISITE", "REQUIREMENT_DESCRIPTION_FOR", "SPECIFICATION_FOR", "OTHER",
}
PURPOSES = {"APPLICATION", "FRAMEWORK", "LIBRARY", "CONTAINER", "OPERATING-SYSTEM", "DEVICE",
            "FIRMWARE", "SOURCE", "ARCHIVE", "FILE", "INSTALL", "OTHER"}
SPDX_ID = re.compile(r"^SPDXRef-[A-Za-z0-9.-]+$")
ACTOR = re.compile(r"^(Person|Organization): \S.*$")
CREATOR = re.compile(r"^(Person|Organization|Tool): \S.*$")
TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
PURL = re.compile(r"^pkg:[a-z][a-z0-9.+-]*/[^@?#]+@[^?#]+(\?[^#]*)?$")


def purl_of(package):
    for ref in package.get("externalRefs", []):
        if ref.get("referenceType") == "purl":
            return ref.get("referenceLocator", "")
    return None


def is_asserted(value):
    return isinstance(value, str) and value.strip() not in ("", "NOASSERTION", "NONE")


# NTIA's minimum elements of each component: what each is, and whether a
# package has it.
NTIA_ELEMENTS = [
    ("supplier name", lambda p: is_asserted(p.get("supplier")) and bool(ACTOR.match(p["supplier"]))),
    ("component name", lambda p: is_asserted(p.get("name"))),
    ("version", lambda p: is_asserted(p.get("versionInfo"))),
    ("other unique identifier (purl)", lambda p: bool(PURL.match(purl_of(p) or ""))),
]


def structure_problems(doc):
    """What makes DOC other than an SPDX 2.3 document."""
    problems = []
    need = {"spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT"}
    for field, value in need.items():
        if doc.get(field) != value:
            problems.append("%s is %r, not %r" % (field, doc.get(field), value))
    if not is_asserted(doc.get("name")):
        problems.append("the document has no name")
    namespace = doc.get("documentNamespace", "")
    if not re.match(r"^[a-z][a-z0-9+.-]*://[^#\s]+$", namespace):
        problems.append("documentNamespace %r is not an absolute URI without #" % namespace)
    info = doc.get("creationInfo", {})
    if not TIME.match(info.get("created", "")):
        problems.append("creationInfo.created %r is not a UTC time (YYYY-MM-DDThh:mm:ssZ)" % info.get("created"))
    creators = info.get("creators", [])
    if not creators or not all(CREATOR.match(c) for c in creators):
        problems.append("creationInfo.creators %r names no Person, Organization or Tool" % creators)
    packages = doc.get("packages", [])
    if not packages:
        problems.append("the document has no packages")
    ids = [p.get("SPDXID", "") for p in packages]
    for spdx_id in ids:
        if not SPDX_ID.match(spdx_id):
            problems.append("SPDXID %r is not SPDXRef-[A-Za-z0-9.-]+" % spdx_id)
    duplicates = sorted({i for i in ids if ids.count(i) > 1})
    if duplicates:
        problems.append("SPDXIDs used more than once: %s" % ", ".join(duplicates))
    for p in packages:
        where = p.get("SPDXID", "a package")
        for field in ("name", "downloadLocation"):
            if not isinstance(p.get(field), str) or not p[field]:
                problems.append("%s has no %s" % (where, field))
        if p.get("filesAnalyzed", True) is not False and "packageVerificationCode" not in p:
            problems.append("%s says its files were analysed but has no packageVerificationCode" % where)
        for field in ("supplier", "originator"):
            if field in p and p[field] != "NOASSERTION" and not ACTOR.match(p[field]):
                problems.append("%s's %s %r is not Person: or Organization:" % (where, field, p[field]))
        if "primaryPackagePurpose" in p and p["primaryPackagePurpose"] not in PURPOSES:
            problems.append("%s's primaryPackagePurpose %r is not SPDX's" % (where, p["primaryPackagePurpose"]))
    known = set(ids) | {"SPDXRef-DOCUMENT"}
    relationships = doc.get("relationships", [])
    for r in relationships:
        if r.get("relationshipType") not in RELATIONSHIP_TYPES:
            problems.append("relationship type %r is not SPDX 2.3's" % r.get("relationshipType"))
        for end in ("spdxElementId", "relatedSpdxElement"):
            if r.get(end) not in known:
                problems.append("a relationship names %r, which the document does not define" % r.get(end))
    defined_refs = {e.get("licenseId") for e in doc.get("hasExtractedLicensingInfos", [])
                    if e.get("extractedText")}
    for p in packages:
        for field in ("licenseConcluded", "licenseDeclared"):
            for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", p.get(field, "")):
                if ref not in defined_refs:
                    problems.append("%s's %s uses %s, whose text the document does not give" % (p.get("SPDXID"), field, ref))
    return problems


def expression_problems(doc, node):
    """The licence expressions that Debian's SPDX expression parser rejects."""
    expressions = sorted({p.get(f) for p in doc.get("packages", []) for f in ("licenseConcluded", "licenseDeclared")
                          if is_asserted(p.get(f))})
    script = ("const parse = require('spdx-expression-parse'); const bad = [];"
              "for (const e of JSON.parse(process.argv[1])) { try { parse(e); } catch (x) { bad.push(e + ': ' + x.message); } }"
              "console.log(JSON.stringify(bad));")
    environment = dict(os.environ, NODE_PATH="/usr/share/nodejs:/usr/lib/nodejs")
    run = subprocess.run([node, "-e", script, json.dumps(expressions)], capture_output=True, text=True,
                         env=environment, timeout=60)
    if run.returncode != 0:
        return None, run.stderr.strip()
    return ["licence expression %s" % bad for bad in json.loads(run.stdout)], None


def ntia_problems(doc):
    problems = []
    packages = doc.get("packages", [])
    for p in packages:
        for element, present in NTIA_ELEMENTS:
            if not present(p):
                problems.append("NTIA: %s (%s) has no %s" % (p.get("SPDXID"), p.get("name"), element))
    info = doc.get("creationInfo", {})
    if not any(c.startswith(("Person: ", "Organization: ")) for c in info.get("creators", [])):
        problems.append("NTIA: no author of the SBOM data (a Person or Organization among the creators)")
    if not TIME.match(info.get("created", "")):
        problems.append("NTIA: no timestamp")
    described = [r["relatedSpdxElement"] for r in doc.get("relationships", [])
                 if r.get("spdxElementId") == "SPDXRef-DOCUMENT" and r.get("relationshipType") == "DESCRIBES"]
    if len(described) != 1:
        problems.append("NTIA: the document describes %d packages, not the one program" % len(described))
        return problems
    related = {r["relatedSpdxElement"] for r in doc.get("relationships", []) if r.get("spdxElementId") == described[0]}
    for p in packages:
        if p.get("SPDXID") not in related and p.get("SPDXID") != described[0]:
            problems.append("NTIA: no relationship says how %s (%s) is in the program" % (p.get("SPDXID"), p.get("name")))
    return problems


def notice_problems(doc, notices_files):
    """The Debian packages the notices name against those the SBOM links in."""
    named = set()
    for path in notices_files:
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"\s+", " ", f.read())
        named |= set(re.findall(r"from Debian package (\S+) (\S+),", text))
    named = {(re.sub(r":.*", "", name), version) for name, version in named}
    by_id = {p["SPDXID"]: p for p in doc.get("packages", [])}
    linked = {(by_id[r["relatedSpdxElement"]]["name"], by_id[r["relatedSpdxElement"]].get("versionInfo"))
              for r in doc.get("relationships", [])
              if r.get("relationshipType") == "STATIC_LINK" and r.get("relatedSpdxElement") in by_id}
    problems = []
    for name, version in sorted(named - linked):
        problems.append("the notices name Debian package %s %s, which the SBOM does not link in statically" % (name, version))
    for name, version in sorted(linked - named):
        problems.append("the SBOM links in %s %s statically, which the notices do not name" % (name, version))
    if not named:
        problems.append("the notices name no Debian package: nothing to compare the SBOM with")
    return problems


def main():
    sbom, node = sys.argv[1], sys.argv[2]
    notices_files = sys.argv[3:]
    with open(sbom, encoding="utf-8") as f:
        doc = json.load(f)
    problems = structure_problems(doc) + ntia_problems(doc) + notice_problems(doc, notices_files)
    if not node or not os.path.isfile("/usr/share/nodejs/spdx-expression-parse/package.json"):
        missing = "node and Debian's node-spdx-expression-parse are not both installed"
        if os.environ.get("CI") == "true":
            problems.append(missing + ", and CI must run every check")
        elif not problems:
            print("SKIP: " + missing + " (Debian packages nodejs, node-spdx-expression-parse)")
            return 77
    else:
        bad, failure = expression_problems(doc, node)
        if failure:
            problems.append("node could not run the SPDX expression parser: " + failure)
        else:
            problems += bad
    for problem in problems:
        print("FAIL: %s: %s" % (sbom, problem))
    if problems:
        return 1
    print("ok: %s is an SPDX 2.3 document of %d packages with NTIA's minimum elements, "
          "naming what its notices name" % (sbom, len(doc["packages"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
