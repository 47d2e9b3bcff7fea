#!/usr/bin/env python3
"""Checks that the sources each unity target compiles together can share one compile.

A function local to its file (in an anonymous namespace, or static) that has the name of one
local to another source of the same target would, in one batch, become a second definition or an
overload that may silently win over the one meant; a file-wide using-directive would reach the
sources after it. A variable, class or alias local to its file that meets one of the same name
fails the batch's compile, and a name a using-declaration brings in meets the file's own. Any of these keeps the source out of the batches
(OBLANTO_OWN_UNITS in cmake/OblantoTargets.cmake). The whole target counts, not the batch of
eight a development build makes: CI compiles each target as one batch. Reads the build's
oblanto_unity.json; needs universal-ctags.
    check_unity_units.py <oblanto_unity.json> <source dir>
"""
import json
import os
import re
import shutil
import subprocess
import sys

USING = re.compile(r"^using\s+namespace\s+([\w:]+)\s*;", re.M)


def file_locals(paths):
    """{path: {name: alias}} of the functions, variables, classes, type and namespace aliases and
    using-declarations local to each file; alias is the declaration of an alias or using-declaration
    (one declared alike in two sources is the same), None for the others."""
    found = {path: {} for path in paths}
    out = subprocess.run(["ctags-universal", "--output-format=json", "--fields=+SnKZfE", "--kinds-C++=fvcsugtNA",
                          "--languages=C++", "-L", "-", "-o", "-"],
                         input="\n".join(paths), capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        tag = json.loads(line)
        name, scope = tag["name"], tag.get("scope", "")
        if tag.get("scopeKind") not in (None, "namespace") or name.startswith("__anon"):
            continue
        if re.fullmatch(r"[A-Z0-9_]+", name):  # a test macro (TEST, TEST_F), not a function
            continue
        if "__anon" in scope or tag.get("file"):
            # A type alias, a using-declaration or a namespace alias may be declared alike twice.
            alias = tag.get("pattern", "").strip("/^$ ") if tag.get("kind") in ("typedef", "name", "alias") else None
            found.setdefault(tag["path"], {})[name] = alias
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not shutil.which("ctags-universal"):
        print("check_unity_units: ctags-universal missing (scripts/install-deps installs universal-ctags)")
        return 1
    targets = json.load(open(sys.argv[1]))
    root = sys.argv[2]
    faults = []
    targets = {target: paths for target, paths in targets.items() if len(paths) > 1}  # alone: nothing to meet
    every = sorted({path for paths in targets.values() for path in paths})
    local = file_locals(every)
    for path in every:
        for match in USING.finditer(open(path, errors="replace").read()):
            if not match.group(1).endswith("_literals"):
                faults.append(f"{os.path.relpath(path, root)}: using namespace {match.group(1)} at file scope")
    for target, paths in sorted(targets.items()):
        owners = {}
        for path in paths:
            for name, alias in local.get(path, {}).items():
                owners.setdefault(name, []).append((os.path.relpath(path, root), alias))
        for name, places in sorted(owners.items()):
            aliases = {alias for _, alias in places}
            if len(places) > 1 and (None in aliases or len(aliases) > 1):
                files = sorted(path for path, _ in places)
                faults.append(f"{target}: {name} is local to each of {', '.join(files)}")
    for fault in faults:
        print(fault)
    checked = sum(len(paths) for paths in targets.values())
    if faults:
        print(f"check_unity_units: {len(faults)} problem(s); add the source to OBLANTO_OWN_UNITS "
              "(cmake/OblantoTargets.cmake) or rename one")
        return 1
    print(f"check_unity_units: {checked} sources of {len(targets)} unity targets can share their batches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
