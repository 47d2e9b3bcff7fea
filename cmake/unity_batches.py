#!/usr/bin/env python3
"""Packs the tests merged into one executable into unity batches: each test's sources stay
together, and two tests share a batch only where no name local to a source of one (a function,
variable, class, alias or using-declaration) meets one of the other, as the unity_units test reads
them; a test with a file-wide using-directive, which would reach the sources after it, has a batch
of its own.
Prints the batch of each test, in order, as a CMake list. Needs universal-ctags.
    unity_batches.py --root <source dir> --member <test> <source>... [--member ...]
"""
import os
import sys

# Past this many sources a batch's compile takes long enough to hold up a build on few cores.
MOST_SOURCES = 16


def members(args):
    found = []
    for arg in args:
        if arg == "--member":
            found.append([])
        elif found:
            found[-1].append(arg)
    return [(member[0], member[1:]) for member in found if member]


def main():
    args = sys.argv[1:]
    if len(args) < 2 or args[0] != "--root":
        print(__doc__, file=sys.stderr)
        return 2
    root = args[1]
    sys.path.insert(0, os.path.join(root, "tests", "build"))
    import check_unity_units  # pylint: disable=import-outside-toplevel

    tests = members(args[2:])
    local = check_unity_units.file_locals(sorted({source for _, sources in tests for source in sources}))
    batches = []  # [{name: alias}, number of sources]
    chosen = []
    for _, sources in tests:
        names = {}
        for source in sources:
            names.update(local.get(source, {}))
        if any(match for source in sources
               for match in check_unity_units.USING.findall(open(source, errors="replace").read())
               if not match.endswith("_literals")):
            batches.append([{}, MOST_SOURCES])
            chosen.append(len(batches) - 1)
            continue

        def meets(batch):
            return any(name in batch and (alias is None or batch[name] != alias) for name, alias in names.items())

        for index, (batch, count) in enumerate(batches):
            if count + len(sources) <= MOST_SOURCES and not meets(batch):
                batch.update(names)
                batches[index][1] += len(sources)
                chosen.append(index)
                break
        else:
            batches.append([dict(names), len(sources)])
            chosen.append(len(batches) - 1)
    print(";".join(str(index) for index in chosen))
    return 0


if __name__ == "__main__":
    sys.exit(main())
