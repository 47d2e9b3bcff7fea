#!/usr/bin/env python3
"""The player program on a machine without a session bus (an X display but no
DBUS_SESSION_BUS_ADDRESS and no user bus): it starts no bus of its own, so nothing of it is left
running after it ended.

Usage: player_session_bus_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import Player, fail, wait_for  # noqa: E402


def processes_of(home):
    """The pids of the processes started with this player home in their environment."""
    marker = ("OBLANTO_HOME=" + home).encode()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if marker in f.read().split(b"\0"):
                    found.append(int(name))
        except OSError:
            pass
    return found


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-session-bus-")
    player = None
    try:
        home_dir = os.path.join(work, "user")
        os.makedirs(home_dir)
        player = Player(binary, work, "http://127.0.0.1:9", extra_env={"HOME": home_dir})
        player.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        player.start()
        # Long enough for the window, the views and the heartbeat to have started.
        if not wait_for(lambda: "HBThread created and started" in player.log_text(), 60):
            fail("the player did not start", player.stderr)
        time.sleep(3)
        if player.stop() != 0:
            fail("the player did not end in order", player.stderr)
        left = wait_for(lambda: not processes_of(player.home), 10) or processes_of(player.home)
        if left is not True:
            names = []
            for pid in left:
                try:
                    with open("/proc/%d/cmdline" % pid, "rb") as f:
                        names.append(f.read().replace(b"\0", b" ").decode(errors="replace"))
                except OSError:
                    pass
            for pid in left:
                try:
                    os.kill(pid, 9)  # started by the player under test, found by its own home
                except OSError:
                    pass
            fail("the player left processes running: %s" % names)
        if os.path.exists(os.path.join(home_dir, ".dbus")):
            fail("a session bus was launched for the player (%s)" % os.path.join(home_dir, ".dbus"))
        print("no session bus: the player launched none and left nothing running")
    finally:
        if player:
            player.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
