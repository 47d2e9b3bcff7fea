#!/usr/bin/env python3
"""Kill test of the play-log writer: a child writes play records in a loop and is killed with
SIGKILL at random moments, many times over, each child appending to the same day's file. At the
end the file is read with Python's csv module: every row must be whole and exactly as written,
every row a child reported as written must be there, and nothing may be half-written.
Usage: play_log_kill_test.py <play_log_kill_writer>"""
import csv
import io
import os
import random
import select
import signal
import subprocess
import sys
import tempfile
import time

ROUNDS = 40
TIMEOUT = 20.0  # seconds for any one wait on a child


def expected_row(round_no, i):
    return ["KILL", "Kill Test", "2026-12-16", "12:00:00", "", "", "", "", "", "",
            "Slide;%d" % i, "id-%d" % i, "", "0.00", "%d:%d" % (round_no, i),
            "c" * ((i * 131) % 5000) + "\"q\";\r\n%d" % i, "touch", "active", "Slide"]


def run_child(writer, folder, round_no, count, kill_after, stderr_log):
    """Starts a writer; kills it after it reported `kill_after` rows (None: let it finish).
    Returns the number of rows it reported."""
    child = subprocess.Popen([writer, folder, str(round_no), str(count)], stdout=subprocess.PIPE,
                             stderr=stderr_log)
    reported = 0
    deadline = time.monotonic() + TIMEOUT
    buffer = b""
    while kill_after is None or reported < kill_after:
        left = deadline - time.monotonic()
        if left <= 0:
            child.kill()
            child.wait()
            sys.exit("child %d did not report in time" % round_no)
        ready, _, _ = select.select([child.stdout], [], [], left)
        if not ready:
            continue
        chunk = os.read(child.stdout.fileno(), 65536)
        if not chunk:
            break
        buffer += chunk
        reported = buffer.count(b"\n")
    if kill_after is not None:
        # A random extra moment, so the kill lands anywhere in the next write.
        for _ in range(random.randrange(0, 20000)):
            pass
        os.kill(child.pid, signal.SIGKILL)
    child.wait(timeout=TIMEOUT)
    buffer += child.stdout.read()
    child.stdout.close()
    return buffer.count(b"\n")


def main():
    writer = sys.argv[1]
    seed = int(os.environ.get("KILL_TEST_SEED", str(random.randrange(1 << 30))))
    random.seed(seed)
    print("seed", seed)
    with tempfile.TemporaryDirectory(prefix="oblanto-kill-") as root:
        folder = os.path.join(root, "playLogs")
        os.mkdir(folder)
        reported = {}
        stderr_log = open(os.path.join(root, "stderr.txt"), "w+b")
        for round_no in range(ROUNDS):
            reported[round_no] = run_child(writer, folder, round_no, -1, random.randrange(1, 60), stderr_log)
        # A last child ends normally, after trimming whatever the last kill cut off.
        final = ROUNDS
        reported[final] = run_child(writer, folder, final, 1, None, stderr_log)
        if reported[final] != 1:
            sys.exit("the last child wrote %d rows" % reported[final])

        names = os.listdir(folder)
        if names != ["KILL-2026-12-16_playLog.csv"]:
            sys.exit("unexpected files %r" % names)
        with open(os.path.join(folder, names[0]), "rb") as f:
            data = f.read()
        rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline=""), delimiter=";", strict=True))
        if rows[0][0] != "Serial" or len(rows[0]) != 19:
            sys.exit("bad header %r" % rows[0])
        seen = {}
        for n, row in enumerate(rows[1:], start=2):
            if len(row) != 19:
                sys.exit("row %d has %d fields" % (n, len(row)))
            round_no, i = (int(x) for x in row[14].split(":"))
            if row != expected_row(round_no, i):
                sys.exit("row %d is not what was written: %r" % (n, row[:15]))
            if i != seen.get(round_no, -1) + 1:
                sys.exit("row %d: round %d jumps to %d" % (n, round_no, i))
            seen[round_no] = i
        for round_no, count in reported.items():
            written = seen.get(round_no, -1) + 1
            # Every row reported as written is there; at most the one being written when killed
            # may be there unreported.
            if not count <= written <= count + 1:
                sys.exit("round %d reported %d rows, the file has %d" % (round_no, count, written))
        stderr_log.seek(0)
        cut = stderr_log.read().count(b"incomplete last row")
        print("ok: %d rows from %d children; %d cut-off rows trimmed" % (len(rows) - 1, len(reported), cut))


main()
