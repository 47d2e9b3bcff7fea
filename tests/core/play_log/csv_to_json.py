#!/usr/bin/env python3
"""Reads play-log CSV files with Python's csv module, an outside reader, and prints the rows as
JSON: {"<file>": {"bom": bool, "rows": [[field, ...], ...]}}. Used by the play-log tests.
With --zip, reads every entry of a zip archive instead of files."""
import csv
import io
import json
import sys
import zipfile


def read(data):
    bom = data.startswith(b"\xef\xbb\xbf")
    text = data.decode("utf-8", errors="strict")
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=";", quotechar='"', lineterminator="\r\n",
                           strict=True))
    return {"bom": bom, "rows": rows, "endsWithCrLf": data.endswith(b"\r\n")}


def main():
    args = sys.argv[1:]
    out = {}
    if args and args[0] == "--zip":
        with zipfile.ZipFile(args[1]) as z:
            for info in z.infolist():
                out[info.filename] = read(z.read(info))
                out[info.filename]["deflated"] = info.compress_type == zipfile.ZIP_DEFLATED
    else:
        for name in args:
            with open(name, "rb") as f:
                out[name] = read(f.read())
    sys.stdout.write(json.dumps(out))


main()
