#!/usr/bin/env python3
"""The player program with something other than a regular file in every place where it reads its
own files: a FIFO that nothing writes, a folder or a link to /dev/zero (one kind a run, in all the
places at once). Each place is taken as absent with a line naming it: the player comes up,
heartbeats go on, verified by the fake management server, its memory stays small, and SIGTERM ends
it in order, not by its watchdog. A folder in the instance lock's place keeps the player from
coming up, as another player would: it says why in one line and ends with 1.

Usage: player_own_files_test.py <oblanto binary> fifo|folder|zero|lock   (under tests/support/with-xvfb)
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import FakeServer, Player, answer, fail, wait_for  # noqa: E402

# The player's own files, under its home, that it reads without having just written them.
PLACES = (
    "config/keys/proxy.json",
    "config/keys/serverMove.json",
    "data/settings/onOffBookings.json",
    "data/settings/onOffSchedules.json",
    "data/settings/ScreenArrangement.plist",
    "data/tmpFiles/systemLogs.json",
)

# Far more than the player takes; a read of /dev/zero without bound passes it within seconds.
MAX_RESIDENT_KB = 3 * 1024 * 1024


def put(kind, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if kind == "fifo":
        os.mkfifo(path, 0o600)
    elif kind == "folder":
        os.mkdir(path)
    else:
        os.symlink("/dev/zero", path)


def resident_kb(pid):
    try:
        with open("/proc/%d/status" % pid, encoding="utf-8") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def lock_folder(binary, work):
    server = FakeServer(os.path.join(work, "server"), {"answers": [answer()]})
    player = Player(binary, work, server.url)
    lock = os.path.join(player.home, "data", "oblanto.lock")
    os.makedirs(lock)
    try:
        player.start()
        if not wait_for(lambda: player.process.poll() is not None, 60):
            fail("the player came up with a folder for its lock", player.stderr)
        if player.process.returncode != 1:
            fail("the player ended with %d" % player.process.returncode, player.stderr)
        with open(player.stderr, encoding="utf-8", errors="replace") as f:
            said = [line.rstrip("\n") for line in f if line.startswith("oblanto:")]
        if said != ["oblanto: cannot open the lock file: it is a folder (%s); not starting" % lock]:
            fail("the player said %r" % said, player.stderr)
        if server.beats():
            fail("a heartbeat went out")
        print("a folder as the lock: one line, status 1")
    finally:
        player.kill()
        server.stop()


def own_files(binary, kind, work):
    server = FakeServer(os.path.join(work, "server"), {"answers": [answer()]})
    player = Player(binary, work, server.url)
    for place in PLACES:
        put(kind, os.path.join(player.home, place))
    try:
        player.start()
        largest = [0]

        def beating():
            largest[0] = max(largest[0], resident_kb(player.process.pid))
            if player.process.poll() is not None:
                fail("the player ended (status %s)" % player.process.returncode, player.stderr)
            return len([b for b in server.beats() if b["verified"]]) >= 5

        if not wait_for(beating, 120):
            fail("fewer than 5 verified heartbeats came (%d)" % len(server.beats()), player.stderr)
        # Every place is named as taken for absent.
        lines = player.log_text().splitlines()
        wanted = "is not read, taken as absent: it is not a regular file"
        missing = [p for p in PLACES if not any(p in line and wanted in line for line in lines)]
        if missing:
            fail("no line named %s" % ", ".join(missing), player.stderr)
        if largest[0] > MAX_RESIDENT_KB:
            fail("the player grew to %d kB" % largest[0])
        status = player.stop(60)
        if status != 0:
            fail("the player ended with %d" % status, player.stderr)
        if "did not end within" in player.log_text():
            fail("the stop was ended by the watchdog", player.stderr)
        print("%s in %d places: each named as absent, %d heartbeats, at most %d kB, an orderly stop" %
              (kind, len(PLACES), len(server.beats()), largest[0]))
    finally:
        player.kill()
        server.stop()


def main():
    binary, kind = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="oblanto-own-files-")
    if kind == "lock":
        lock_folder(binary, work)
    else:
        own_files(binary, kind, work)


if __name__ == "__main__":
    main()
