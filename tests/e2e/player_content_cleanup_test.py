#!/usr/bin/env python3
"""The player program under a management server that assigns it no content group: the data
folder is cleared of what the player does not keep there, while the player's instance lock and
the web engine's storage stay, so a second player on the same folders is still refused.

Usage: player_content_cleanup_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import FakeServer, Player, answer, fail, wait_for  # noqa: E402


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-content-cleanup-")
    server = None
    player = None
    try:
        server = FakeServer(os.path.join(work, "server"), {"answers": [answer(contentgroups=[])]})
        player = Player(binary, work, server.url, managed={"MDMSerial": "CLEANUP-E2E"})

        # What a player that showed web pages keeps, and what no player keeps.
        data = os.path.join(player.home, "data")
        cookies = os.path.join(data, "web", "web", "Cookies")
        os.makedirs(os.path.dirname(cookies))
        open(cookies, "wb").close()
        stray = os.path.join(data, "stray.zip")
        open(stray, "wb").close()
        os.makedirs(os.path.join(data, "stray-folder"))

        player.start()
        if not wait_for(lambda: not os.path.exists(stray) and not os.path.exists(os.path.join(data, "stray-folder")), 90):
            fail("the data folder was not cleaned: %s" % sorted(os.listdir(data)), player.stderr)
        # A few more answers without a group: each cleans again.
        beats = len(server.beats())
        if not wait_for(lambda: len(server.beats()) >= beats + 2, 60):
            fail("the heartbeats stopped", player.stderr)
        left = sorted(os.listdir(data))
        if "oblanto.lock" not in left:
            fail("the instance lock was removed: %s" % left, player.stderr)
        if not os.path.exists(cookies):
            fail("the web engine's storage was removed: %s" % left, player.stderr)

        second = subprocess.run([binary], env=player.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        if second.returncode != 1 or ("another player is running (process %d" % player.process.pid).encode() not in second.stderr:
            fail("a second player was not refused: %d %r" % (second.returncode, second.stderr[-500:]), player.stderr)

        status = player.stop()
        if status != 0:
            fail("the player ended with %d" % status, player.stderr)
        print("no content group: the data folder cleaned down to %s, a second player refused" % left)
    finally:
        if player:
            player.kill()
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
