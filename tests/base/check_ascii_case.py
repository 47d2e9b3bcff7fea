#!/usr/bin/env python3
"""Checks that the player folds the case of keys, hosts, extensions and names through the ASCII
helpers of base/text.h alone.

The C library's tolower/toupper (and their wide and string forms, strcasecmp and the C++ locale's
facets) follow the process locale, which Qt takes from the environment at start: under a Turkish
locale tolower('I') is 'I', so "IsolatedThunderstorms" or a host with a capital I is never found.
JavaScript's toLocaleLowerCase/toLocaleUpperCase in the views are the same fault. Comments are not
looked at.
    check_ascii_case.py <source dir>
"""
import pathlib
import re
import sys

CXX_FAULTS = re.compile(
    r"(?<![\w.>])(?:std::|::)?(?:tolower|toupper|towlower|towupper|_tolower|_toupper|tolower_l|toupper_l)\s*\("
    r"|(?<!\w)(?:strcasecmp|strncasecmp|strcasestr|wcscasecmp|wcsncasecmp)\s*\("
    r"|\bstd::ctype\b|\buse_facet\b"
    r"|\bboost::(?:algorithm::)?(?:to_lower|to_upper|iequals|ilexicographical_compare)"
    r"|\bQLocale\b[^;]*\.to(?:Lower|Upper)\s*\(")
VIEW_FAULTS = re.compile(r"\btoLocale(?:Lower|Upper)Case\s*\(")
# The helpers themselves.
ALLOWED = {"src/base/text.h", "src/base/text.cpp"}


def without_comments(text):
    """The text with its // and /* */ comments blanked, strings and characters kept."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c in "\"'":
            end = i + 1
            while end < len(text) and text[end] != c and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            out.append(text[i:end + 1])
            i = end + 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def faults(root):
    found = []
    for folder, suffixes, pattern in (("src", {".cpp", ".h"}, CXX_FAULTS), ("src", {".js"}, VIEW_FAULTS),
                                      ("qml", {".qml", ".js"}, VIEW_FAULTS)):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in suffixes or not path.is_file():
                continue
            rel = path.relative_to(root).as_posix()
            if rel in ALLOWED:
                continue
            text = without_comments(path.read_text(encoding="utf-8", errors="replace"))
            for number, line in enumerate(text.split("\n"), 1):
                if pattern.search(line):
                    found.append(f"{rel}:{number}: {line.strip()}")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = faults(pathlib.Path(sys.argv[1]))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} case folding(s) under the process locale: use lowerAscii/upperAscii/"
              "equalsIgnoringAsciiCase of base/text.h", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
