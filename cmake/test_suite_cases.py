#!/usr/bin/env python3
"""Lists the cases of a test executable that holds several tests and writes, for CTest, which are
each test's: those written in its sources (cases_<test>, a GoogleTest filter), and those written
in none of them (cases_left_over).
    test_suite_cases.py --root <source dir> --out <file.cmake> --run <emulator> <executable>
                        --member <test> <source>... [--member ...]
"""
import json
import os
import subprocess
import sys
import tempfile


def main():
    args = sys.argv[1:]
    try:
        root = args[args.index("--root") + 1]
        out = args[args.index("--out") + 1]
        at = args.index("--run")
        emulator = [part for part in args[at + 1].split(";") if part]
        executable = args[at + 2]
        rest = args[at + 3:]
    except (ValueError, IndexError):
        print(__doc__, file=sys.stderr)
        return 2
    owner = {}
    order = []
    for arg in rest:
        if arg == "--member":
            order.append(None)
        elif order and order[-1] is None:
            order[-1] = arg
        elif order:
            owner.setdefault(os.path.relpath(os.path.normpath(arg), root), order[-1])
    with tempfile.TemporaryDirectory() as work:
        listing = os.path.join(work, "cases.json")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run(emulator + [executable, "--gtest_list_tests", f"--gtest_output=json:{listing}"],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=60,
                             check=False)
        if run.returncode != 0 or not os.path.exists(listing):
            print(f"test_suite_cases: {executable} did not list its cases (exit {run.returncode}):\n{run.stderr}",
                  file=sys.stderr)
            return 1
        suites = json.load(open(listing, encoding="utf-8")).get("testsuites", [])
    cases = {member: [] for member in order}
    left_over = []
    for suite in suites:
        for case in suite.get("testsuite", []):
            name = f"{suite['name']}.{case['name']}"
            # As the compiler was given it: relative to the tree, to the build folder inside it, or whole.
            path = os.path.normpath(case.get("file", ""))
            if os.path.isabs(path):
                path = os.path.relpath(path, root)
            while path.startswith("../"):
                path = path[3:]
            member = owner.get(path)
            (cases[member] if member else left_over).append(name)
    text = "".join(f'set(cases_{member} "{":".join(names)}")\n' for member, names in cases.items())
    text += f'set(cases_left_over "{" ".join(left_over)}")\n'
    # A name of this process's own: two runs in one build folder write the same list at once.
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(out)), prefix=os.path.basename(out) + ".",
                                     suffix=".new")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as file:
            file.write(text)
        os.chmod(temporary, 0o644)
        os.replace(temporary, out)
    except BaseException:
        os.unlink(temporary)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main())
