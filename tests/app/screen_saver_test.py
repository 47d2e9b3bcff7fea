#!/usr/bin/env python3
"""The X screen saver set to blank after 5 s never blanks the playing player's screen, and blanks
it again once the player has stopped. DPMS, where the server has it, is off while the player plays
and on again afterwards.

Usage: screen_saver_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import glob
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.environ["OBLANTO_SOURCE_DIR"], "tests", "support"))
sys.path.insert(0, os.path.join(os.environ["OBLANTO_SOURCE_DIR"], "tests", "e2e"))
from player_harness import wait_for  # noqa: E402
from x_screen_saver import ScreenSaver  # noqa: E402

TIMEOUT = 5     # the screen saver's timeout
PLAYING = 12    # seconds of play watched


def fail(message, work=None):
    print("FAIL:", message)
    for log in glob.glob(os.path.join(work or "", "home", "state", "Logs", "*.log")) if work else []:
        with open(log, encoding="utf-8", errors="replace") as f:
            print(f.read()[-3000:])
    sys.exit(1)


def log_has(work, text):
    for log in glob.glob(os.path.join(work, "home", "state", "Logs", "*.log")):
        with open(log, encoding="utf-8", errors="replace") as f:
            if text in f.read():
                return True
    return False


def main():
    player = sys.argv[1]
    saver = ScreenSaver()
    subprocess.run(["xset", "s", str(TIMEOUT), str(TIMEOUT)], check=True)
    dpms = saver.dpms_enabled()
    if dpms is not None:
        subprocess.run(["xset", "+dpms", "dpms", "600", "600", "600"], check=True)

    # The saver works on this server: with nobody holding it, it blanks.
    if not wait_for(saver.blanked, 4 * TIMEOUT):
        fail("the screen saver never blanked without a player")
    subprocess.run(["xset", "s", "reset"], check=True)

    work = tempfile.mkdtemp(prefix="oblanto-screen-saver-")
    env = dict(os.environ, OBLANTO_HOME=os.path.join(work, "home"), XDG_RUNTIME_DIR=os.path.join(work, "run"),
               QT_QPA_PLATFORM="xcb")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    process = subprocess.Popen([player], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: log_has(work, "screen saver") and log_has(work, "held off"), 60):
            fail("the player never held the screen saver off", work)
        # A screen blanked while the player started comes back.
        if not wait_for(lambda: not saver.blanked(), 10):
            fail("the screen stayed blanked after the player took it", work)
        if dpms is not None and saver.dpms_enabled():
            fail("DPMS still on while the player plays", work)
        end = time.time() + PLAYING
        while time.time() < end:
            if saver.blanked():
                fail("the screen saver blanked the playing player after %.1f s" % (PLAYING - (end - time.time())),
                     work)
            if process.poll() is not None:
                fail("the player ended with %s" % process.returncode, work)
            time.sleep(0.5)

        process.send_signal(signal.SIGTERM)
        status = process.wait(30)
        if status != 0:
            fail("the player ended with %s on SIGTERM" % status, work)
        if not log_has(work, "let go"):
            fail("the player did not let the screen saver go", work)
        if dpms is not None and not saver.dpms_enabled():
            fail("DPMS not switched back on after the player stopped", work)
        if not wait_for(saver.blanked, 6 * TIMEOUT):
            fail("the screen saver did not blank after the player stopped", work)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        subprocess.run(["rm", "-rf", work], check=False)
    print("no blanking in %d s of play with a %d s timeout; blanked again after the stop; DPMS %s" %
          (PLAYING, TIMEOUT, "followed" if dpms is not None else "not on this server"))


if __name__ == "__main__":
    main()
