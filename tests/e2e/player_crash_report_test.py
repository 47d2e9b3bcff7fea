#!/usr/bin/env python3
"""The player program killed with SIGSEGV: it leaves a crash report under its home that names its
serial and the signal, and dies of the signal; its next start warns of the crash in its log,
hands the report to the management server's log once and keeps the newest ten reports; the start
after that hands nothing again.

Usage: player_crash_report_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import json
import os
import re
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, FakeServer, Player, answer, fail, wait_for  # noqa: E402

SERIAL = "CRASH-E2E"
WARNING = "The player crashed at "


def handed(beats):
    return [b for b in beats if "Crash report crash-" in json.dumps(b["heartbeat"].get("log") or [])]


def readme_report_names():
    """The README's names of a report before and after it is sent (the first two of its row), as
    patterns of a file name with <time> and <pid> in them."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        row = next((line for line in f if line.startswith("| crash reports |")), "")
    names = [os.path.basename(n) for n in re.findall(r"`([^`]*crash-[^`]*)`", row)]
    if len(names) != 2:
        fail("the README's row of crash reports names no report before and after it is sent: %s" % row)

    def pattern(name):
        text = re.escape(name).replace("<time>", r"\d{8}T\d{6}Z").replace("<pid>", r"(?P<pid>\d+)")
        return re.compile(text + "$")
    return [pattern(n) for n in names]


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-crash-report-")
    server = None
    player = None
    try:
        server = FakeServer(os.path.join(work, "server"), {"answers": [answer()]})
        player = Player(binary, work, server.url, managed={"MDMSerial": SERIAL})
        crashes = os.path.join(player.home, "state", "Crashes")
        os.makedirs(crashes)
        older = [os.path.join(crashes, "crash-20000101T00000%dZ-7.txt" % i) for i in range(10)]
        for path in older:
            with open(path, "w", encoding="utf-8") as f:
                f.write("Oblanto crash report\n")

        # Up: its heartbeats come.
        player.start()
        if not wait_for(lambda: server.beats(), 90):
            fail("the player sent no heartbeat", player.stderr)
        player.process.send_signal(signal.SIGSEGV)
        killed = time.time()

        def report():
            for name in os.listdir(crashes):
                if name.endswith(".new"):
                    with open(os.path.join(crashes, name), encoding="utf-8", errors="replace") as f:
                        text = f.read()
                    if "serial: %s\n" % SERIAL in text and "SIGSEGV" in text:
                        return name
            return None
        name = wait_for(report, 5)
        if not name:
            fail("no report naming %s and SIGSEGV within 5 s of the kill: %s" % (SERIAL, sorted(os.listdir(crashes))),
                 player.stderr)
        pending, sent = readme_report_names()
        matched = pending.match(name)
        if not matched or matched.group("pid") != str(player.process.pid):
            fail("the report %s is not named as the README says: %s" % (name, pending.pattern))
        status = player.process.wait(timeout=30)
        player.process = None
        if status != -signal.SIGSEGV:
            fail("the player ended with %s, not of SIGSEGV" % status, player.stderr)
        print("report %s %.1f s after the kill" % (name, time.time() - killed))

        # The next start warns of it and hands it to the server's log; ten reports are left.
        player.start()
        if not wait_for(lambda: WARNING in player.log_text(), 90):
            fail("the next start logged nothing of the crash", player.stderr)
        line = next(l for l in player.log_text().splitlines() if WARNING in l)
        if "SIGSEGV" not in line or name[:-len(".new")] + ".txt" not in line:
            fail("the warning names neither the signal nor the report: %s" % line)
        if not wait_for(lambda: handed(server.beats()), 90):
            fail("no heartbeat carried the crash report", player.stderr)
        left = sorted(os.listdir(crashes))
        if not any(sent.match(n) and n.startswith(name[:-len(".new")]) for n in left):
            fail("the report sent is not named as the README says (%s): %s" % (sent.pattern, left))
        if len(left) != 10 or os.path.basename(older[0]) in left or name[:-len(".new")] + ".txt" not in left:
            fail("the reports kept are %s" % left)
        if player.stop() != 0:
            fail("the player did not end in order", player.stderr)

        # The start after it hands nothing more.
        seen = len(server.beats())
        player.start()
        if not wait_for(lambda: len(server.beats()) >= seen + 3, 90):
            fail("the third start sent no heartbeats", player.stderr)
        if handed(server.beats()[seen:]):
            fail("the report was handed over again")
        if player.log_text().count(WARNING) != 1:
            fail("the crash was warned of %d times" % player.log_text().count(WARNING))
        if player.stop() != 0:
            fail("the player did not end in order", player.stderr)
        print("the report named the serial and the signal, was warned of and handed over once; ten kept")
    finally:
        if player:
            player.kill()
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
