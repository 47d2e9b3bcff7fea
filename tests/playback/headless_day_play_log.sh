#!/usr/bin/env bash
# The headless day writes one play-log row per slide play; the files read cleanly as CSV.
set -euo pipefail
tool="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$tool" --play-logs "$dir" > "$dir/day.txt"
plays=$(sed -n 's/^.* changes, \([0-9]*\) slide plays recorded$/\1/p' "$dir/day.txt")
python3 - "$dir" "$plays" <<'PY'
import csv, glob, sys
folder, plays = sys.argv[1], int(sys.argv[2])
rows = 0
for name in sorted(glob.glob(folder + "/*_playLog.csv")):
    with open(name, newline="", encoding="utf-8") as f:
        table = list(csv.reader(f, delimiter=";"))
    assert table[0][0] == "Serial", name
    assert all(len(r) == 19 for r in table), name
    assert all(r[18] == "Slide" for r in table[1:]), name
    rows += len(table) - 1
# every play of the day, and the one on screen at the end
assert rows == plays + 1, (rows, plays)
print(rows, "play-log rows")
PY
