#!/usr/bin/env python3
"""Every text element of the views draws its text as plain text unless it says otherwise.

A Text, TextEdit or TextInput left at Qt's default format draws a string that looks like markup
as rich text, and rich text fetches the pictures it names. So each such element in the views
either is the project's PlainText, states its textFormat, or shows a fixed label of the player's
own (its text a string literal, optionally through qsTr). An inline component built on a bare Text
is refused whatever it holds: its texts are set where it is used.

Usage: plain_text_views_test.py <qml folder>
       plain_text_views_test.py --self-test
"""

import os
import re
import sys

ELEMENT = re.compile(r"(?<![\w.])(?:QtQuick\.)?(Text|TextEdit|TextInput)\s*\{")
INLINE_BASE = re.compile(r"component\s+\w+\s*:\s*$")
LITERAL = re.compile(r'^(?:qsTr\(\s*)?"(?:[^"\\]|\\.)*"(?:\s*\))?$')


def without_comments(source):
    """The source with comments blanked out and string contents kept, line numbers unchanged."""
    out, i, n = [], 0, len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            j = source.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif source.startswith("/*", i):
            j = source.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in source[i:j]))
            i = j
        elif c in "\"'`":
            j = i + 1
            while j < n and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            out.append(source[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def top_level_statements(source, open_brace):
    """The statements directly inside the block opened at `open_brace` (nested blocks left out)."""
    depth, nested, i, current, statements = 0, 0, open_brace, [], []
    while i < len(source):
        c = source[i]
        if c in "\"'`":
            j = i + 1
            while j < len(source) and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            if depth == 1:
                current.append(source[i:j + 1])
            i = j + 1
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                break
        elif depth == 1 and c in "([":
            nested += 1
        elif depth == 1 and c in ")]":
            nested -= 1
        if depth == 1 and nested == 0 and c in "\n;":
            statements.append("".join(current).strip())
            current = []
        elif depth == 1 and c != "{":
            current.append(c)
        i += 1
    statements.append("".join(current).strip())
    return [s for s in statements if s]


def faults(source):
    """(line, what) for each text element that may draw outside text as rich text."""
    found = []
    clean = without_comments(source)
    for match in ELEMENT.finditer(clean):
        line = clean.count("\n", 0, match.start()) + 1
        kind = match.group(1)
        statements = top_level_statements(clean, match.end() - 1)
        if any(re.match(r"textFormat\s*:", s) for s in statements):
            continue
        before = clean[:match.start()].rsplit("\n", 1)[-1]
        if INLINE_BASE.search(before):
            found.append((line, "an inline component on a bare %s: build it on PlainText" % kind))
            continue
        texts = [s.split(":", 1)[1].strip() for s in statements if re.match(r"text\s*:", s)]
        if kind == "Text" and len(texts) == 1 and LITERAL.match(texts[0]):
            continue
        found.append((line, "a %s without a textFormat shows %s: use PlainText or state its format"
                      % (kind, texts[0] if texts else "a text set from outside")))
    return found


def self_test():
    cases = [
        ("fixed label", 'Text { text: "Flingo" }', 0),
        ("fixed label through qsTr", 'Text {\n  text: qsTr("Now Playing")\n}', 0),
        ("a model's name", "Text {\n  text: entry.name\n}", 1),
        ("a model's name after a semicolon", 'Text { color: "white"; text: entry.name }', 1),
        ("a literal joined to a model's text", 'Text { text: "Now: " + entry.name }', 1),
        ("text set where it is used", "Text {\n  id: label\n}", 1),
        ("plain text stated", "Text {\n  textFormat: Text.PlainText\n  text: entry.name\n}", 0),
        ("the project's type", "PlainText {\n  text: entry.name\n}", 0),
        ("the format of a nested element is not the text's",
         "Text {\n  text: entry.name\n  Item { textFormat: Text.PlainText }\n}", 1),
        ("an inline component on Text", "component Label: Text {\n  color: \"white\"\n}", 1),
        ("an inline component on PlainText", "component Label: PlainText {\n  color: \"white\"\n}", 0),
        ("a rich-text editor that says so", "TextEdit {\n  textFormat: TextEdit.RichText\n  text: m.html\n}", 0),
        ("an editor left at the default", "TextEdit {\n  text: m.html\n}", 1),
        ("a text input", "TextInput {\n  text: m.value\n}", 1),
        ("in a comment", "// Text { text: entry.name }\nItem {}", 0),
        ("qualified", "QtQuick.Text {\n  text: entry.name\n}", 1),
        ("a brace in a string", 'Text {\n  text: "{"\n}\nText {\n  text: entry.name\n}', 1),
    ]
    bad = [(name, len(faults(src)), want) for name, src, want in cases if len(faults(src)) != want]
    for name, got, want in bad:
        print("self-test %s: %d faults, expected %d" % (name, got, want))
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if self_test() != 0:
        sys.exit(1)
    root = sys.argv[1]
    failures, checked = [], 0
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(".qml") or name == "PlainText.qml":
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                source = f.read()
            checked += 1
            for line, what in faults(source):
                failures.append("%s:%d: %s" % (os.path.relpath(path, root), line, what))
    if checked == 0:
        print("no views found under %s" % root)
        sys.exit(1)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
