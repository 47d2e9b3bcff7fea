#!/usr/bin/env python3
"""The player program against its user unit enabled for a user of its own (a home under the test's
folder, the unit in its ~/.config/systemd/user, enabled by systemctl itself, which reads the unit
files without a running user manager): a demo started by the README's own line, on a fresh home,
plays and leaves the unit enabled, saying so in its log; a player started by hand on the user's
own folders, those of the unit's player, disables the unit and ends before it shows a window.

Usage: player_login_item_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import (SOURCE, Started, end_processes, fail, readme_demo, screen_pixels,  # noqa: E402
                            start_readme_line, wait_for)

LEFT_ALONE = "oblanto.service is enabled, but its player keeps its files in"
DISABLED = "Login Item was enabled, deactivating it to prevent duplicate app launches"


def coloured(fraction=0.01):
    """More than `fraction` of the screen in colour: the demo's pages (the bare server shows grey
    and black)."""
    try:
        _, _, pixels = screen_pixels()
    except subprocess.CalledProcessError:
        return False
    step = 97 * 3  # a sample of the pixels is enough
    samples = [pixels[i:i + 3] for i in range(0, len(pixels) - 2, step)]
    return sum(1 for p in samples if max(p) - min(p) > 80) > fraction * len(samples)


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-login-item-")
    shell = player = None
    try:
        home = os.path.join(work, "user")
        units = os.path.join(home, ".config", "systemd", "user")
        os.makedirs(units)
        shutil.copy(os.path.join(SOURCE, "packaging", "oblanto.service"), units)
        # The user's own session: no user manager is reachable from here, so systemctl reads the files.
        user = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
                "XDG_RUNTIME_DIR": os.path.join(work, "run"), "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}
        os.makedirs(user["XDG_RUNTIME_DIR"], mode=0o700)
        systemctl_env = dict(os.environ, **user)

        def unit_state():
            return subprocess.run(["systemctl", "--user", "is-enabled", "oblanto"], env=systemctl_env, text=True,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout.strip()

        subprocess.run(["systemctl", "--user", "enable", "oblanto"], env=systemctl_env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        if unit_state() != "enabled":
            fail("systemctl did not enable the unit: %r" % unit_state())

        # A demo as the README starts it: it plays, and the unit stays enabled.
        function, command = readme_demo("PdfDemo")
        log = os.path.join(work, "demo.log")
        if coloured():
            fail("the screen showed colours before the demo")
        shell = start_readme_line(function, command, binary, work, log, env=user)
        demo = Started(shell)
        if not wait_for(demo.find, 60):
            fail("the README's line started no player", log)
        if not wait_for(coloured, 90):
            fail("the demo's pages did not show (player %s)" % shell.poll(), log)
        if shell.poll() is not None:
            fail("the demo ended with status %s" % shell.returncode, log)
        if unit_state() != "enabled":
            fail("the demo left the unit %r" % unit_state(), log)
        logs = glob.glob(os.path.join(work, "tmp.*", "state", "Logs", "*.log"))
        if not wait_for(lambda: any(LEFT_ALONE in open(f, errors="replace").read() for f in logs), 30):
            fail("the demo's log does not say it left the unit alone: %s" % logs, log)
        demo.send_signal(signal.SIGTERM)
        shell.wait(timeout=60)
        if not wait_for(lambda: not coloured(0.001), 30):
            fail("the demo's picture stayed after it ended")

        # The player on the user's own folders is the unit's player: the unit goes, the player ends.
        own = os.path.join(work, "own.log")
        with open(own, "w") as out:
            player = subprocess.Popen([binary], env=dict(os.environ, QT_QPA_PLATFORM="xcb", **user), stdout=out,
                                      stderr=subprocess.STDOUT)
        try:
            status = player.wait(timeout=90)
        except subprocess.TimeoutExpired:
            fail("the player on the unit's folders did not end", own)
        if status != 0:
            fail("the player on the unit's folders ended with status %d" % status, own)
        if unit_state() == "enabled":
            fail("the player on the unit's folders left the unit enabled", own)
        text = "".join(open(f, errors="replace").read()
                       for f in glob.glob(os.path.join(user["XDG_STATE_HOME"], "oblanto", "Logs", "*.log")))
        if DISABLED not in text or LEFT_ALONE in text:
            fail("the log of the player on the unit's folders does not say it disabled the unit", own)
        print("a demo by the README's line played with the unit enabled and left it so; the player on the unit's "
              "folders disabled it (now %s) and ended" % unit_state())
    finally:
        end_processes(shell, player)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
