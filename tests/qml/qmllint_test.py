#!/usr/bin/env python3
"""Runs qmllint over every view and fails on any warning that is not known noise.

The views are checked against the qmltypes the build generates for the C++ types they use, so a
misspelt property, an unknown id, a value of the wrong type or an import that does not resolve
is an error here instead of a blank screen at run time.
"""
import argparse
import json
import re
import subprocess
import sys

# Every category that finds a real fault is a warning, whatever qmllint's defaults say. Left at qmllint's defaults: "compiler" (what qmlcachegen cannot compile to
# C++, not a fault), "unused-imports" and "multiline-strings" (style, reported as info), and
# "controls-sanity" and "multiple-attached-objects" (checks for Qt Quick Controls' own code).
CATEGORIES = [
    "unqualified", "property", "type", "import", "required", "signal", "alias", "deprecated",
    "with", "inheritance-cycle", "deferred-property-id",
]

# Messages that are noise on Debian's Qt 6.4, each matched exactly, never a whole category.
NOISE = [
    # Debian ships Qt5Compat.GraphicalEffects.private without the plugins.qmltypes its qmldir
    # names. The effects are QML files, which qmllint still reads; a real import failure of the
    # module shows up as other messages.
    re.compile(r'Warnings occurred while importing module "Qt5Compat\.GraphicalEffects":'),
    re.compile(r"QML types file does not exist: .*/Qt5Compat/GraphicalEffects/private/plugins\.qmltypes"),
    # Debian's QtWebChannel qmltypes export the channel at version 1.0 from a meta object of
    # revision 0; QtWebEngine, which imports it, passes the complaint on. The types themselves
    # are read and checked.
    re.compile(r'Warnings occurred while importing module "QtWebEngine":'),
    re.compile(r'Warnings occurred while importing module "QtWebChannel":'),
    re.compile(r"[^\n]*/QtWebChannel/plugins\.qmltypes:\d+:\d+: Meta object revision and export version differ\.\n"
               r"Revision 0 corresponds to version 0\.0; it should be 1\.0\.\n?"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qmllint", required=True)
    parser.add_argument("--import", dest="imports", action="append", default=[])
    parser.add_argument("--resources", required=True, help="a file naming one .qrc a line")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    with open(args.resources, encoding="utf-8") as listing:
        resources = [line.strip() for line in listing if line.strip()]
    # No --ignore-settings: on Qt 6.4 it drops the -I import paths too. The levels given here
    # win over a .qmllint.ini anyway.
    command = [args.qmllint, "--bare", "--json", "-"]
    for category in CATEGORIES:
        command += [f"--{category}", "warning"]
    for path in args.imports:
        command += ["-I", path]
    for qrc in resources:
        command += ["--resource", qrc]
    command += args.files

    run = subprocess.run(command, capture_output=True, text=True, timeout=100)
    try:
        report = json.loads(run.stdout)
    except json.JSONDecodeError:
        print(f"qmllint gave no report (exit {run.returncode}):\n{run.stdout}\n{run.stderr}")
        return 1

    faults = []
    for checked in report.get("files", []):
        for warning in checked.get("warnings", []):
            if warning.get("type") == "info":
                continue
            message = warning.get("message", "")
            if any(noise.fullmatch(message) for noise in NOISE):
                continue
            where = f'{checked["filename"]}:{warning.get("line", "?")}:{warning.get("column", "?")}'
            faults.append(f"{where}: {warning.get('type')}: {message}")
    checked_files = len(report.get("files", []))
    if checked_files != len(args.files):
        faults.append(f"qmllint reported on {checked_files} of {len(args.files)} files")
    for fault in faults:
        print(fault)
    print(f"qmllint: {len(args.files)} files, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
