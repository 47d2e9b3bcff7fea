#!/usr/bin/env python3
"""The VAST demo as its README starts it (scripts/ad-demo --vast, with the built player program):
one slide with a continuous VAST component whose ad tag is a wrapper of an in-line ad of one 20 s
film, all served by the demo's nginx, whose access log counts what the player asks. In the first
cycle each document is asked twice, once for the cycle that plays and once for the next cycle,
prefetched when the first one started, and the film is asked once by each document's check that
it is there and by the view that plays it. The copy of the endless slide made ahead of a change
that does not come asks nothing: it asked all three again at once.

Usage: vast_demo_fetch_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, fail, wait_for, rerun_in_own_network_namespace  # noqa: E402

WINDOW = 12.0   # seconds watched from the first request, within the first cycle's 20 s


def requests(home):
    """(time, path) of every request nginx logged."""
    found = []
    try:
        with open(os.path.join(home, "nginx", "access.log"), encoding="utf-8", errors="replace") as f:
            for line in f:
                fields = line.split()
                if len(fields) >= 2:
                    try:
                        found.append((float(fields[0]), fields[1].split("?")[0]))
                    except ValueError:
                        pass
    except OSError:
        pass
    return found


def main():
    rerun_in_own_network_namespace("OBLANTO_VAST_DEMO_NETNS")
    player = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-vast-demo-")
    home = os.path.join(work, "home")
    env = dict(os.environ, OBLANTO_HOME=home, OBLANTO_PLAYER=player, XDG_RUNTIME_DIR=os.path.join(work, "run"),
               QT_QPA_PLATFORM="xcb", QTWEBENGINE_DISABLE_SANDBOX="1")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    log = os.path.join(work, "demo.log")
    with open(log, "w") as out:
        demo = subprocess.Popen([os.path.join(SOURCE, "scripts", "ad-demo"), "--vast"], cwd=SOURCE, env=env,
                                stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        first = wait_for(lambda: [t for t, p in requests(home) if p == "/wrapper.xml"], 180)
        if not first:
            fail("the player never asked the demo's ad tag", log)
        start = first[0]
        time.sleep(max(0.0, start + WINDOW - time.time()))
        seen = [p for t, p in requests(home) if t <= start + WINDOW]
        counts = {path: seen.count(path) for path in ("/wrapper.xml", "/inline.xml", "/media/ad-16x9.mp4")}
        impressions = seen.count("/px/impression")
        print("in %.0f s: %s, %d impressions" % (WINDOW, counts, impressions))
        if impressions == 0:
            fail("the ad did not come on screen: %s" % seen, log)
        if counts["/wrapper.xml"] != 2 or counts["/inline.xml"] != 2:
            fail("each document was to be asked twice, for the cycle shown and the next one: %s" % counts, log)
        if counts["/media/ad-16x9.mp4"] > 3:
            fail("the film was to be asked by each document's check and by its view: %s" % counts, log)
        print("PASS")
    finally:
        # The demo's player, nginx and the script itself: the group the script leads.
        try:
            os.killpg(demo.pid, signal.SIGTERM)
            demo.wait(timeout=20)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(demo.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
