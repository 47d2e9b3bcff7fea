#!/usr/bin/env python3
"""The VIOOH demo as its README starts it (scripts/ad-demo --viooh, with the built player program):
the fake exchange bids the demo's four creatives in turn, 8 s each, and the VIOOH component's
frame shows them: the red, green and yellow pictures and the blue film, each over the whole frame.
Runs in a network namespace of its own (the demo's ports are fixed).

Usage: viooh_demo_screen_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, fail, rerun_in_own_network_namespace, screen_pixels, wait_for  # noqa: E402

FRAME = (0.1, 0.1, 0.8, 0.8)   # the component's frame on the demo's slide, fractions of the screen
CREATIVES = {"red": (255, 0, 0), "green": (0, 128, 0), "blue": (0, 0, 255), "yellow": (255, 255, 0)}


def near(a, b, tolerance=40):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def creative_shown():
    """The creative whose colour covers the frame (five points across it), else None."""
    width, height, data = screen_pixels()
    found = set()
    for fx, fy in ((0.5, 0.5), (0.15, 0.15), (0.85, 0.15), (0.15, 0.85), (0.85, 0.85)):
        x = int(width * (FRAME[0] + FRAME[2] * fx))
        y = int(height * (FRAME[1] + FRAME[3] * fy))
        i = 3 * (y * width + x)
        p = tuple(data[i:i + 3])
        found.add(next((name for name, colour in CREATIVES.items() if near(p, colour)), None))
    return found.pop() if len(found) == 1 else None


def main():
    rerun_in_own_network_namespace("OBLANTO_VIOOH_DEMO_NETNS")
    player = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-viooh-demo-")
    env = dict(os.environ, OBLANTO_HOME=os.path.join(work, "home"), OBLANTO_PLAYER=player,
               XDG_RUNTIME_DIR=os.path.join(work, "run"), QT_QPA_PLATFORM="xcb")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    log = os.path.join(work, "demo.log")
    with open(log, "w") as out:
        demo = subprocess.Popen([os.path.join(SOURCE, "scripts", "ad-demo"), "--viooh"], cwd=SOURCE, env=env,
                                stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        seen = set()

        def all_creatives():
            if demo.poll() is not None:
                return True
            shown = creative_shown()
            if shown:
                seen.add(shown)
            return len(seen) == len(CREATIVES)

        # Four ads of 8 s: a round takes 32 s, the first ones wait for their downloads.
        wait_for(all_creatives, 180)
        if demo.poll() is not None:
            fail("the demo ended with %s; creatives seen: %s" % (demo.returncode, sorted(seen)), log)
        if len(seen) != len(CREATIVES):
            fail("creatives seen over the component's frame: %s of %s" % (sorted(seen), sorted(CREATIVES)), log)
        print("the VIOOH component showed the creatives %s over its frame" % sorted(seen))
    finally:
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGTERM)
            try:
                demo.wait(30)
            except subprocess.TimeoutExpired:
                os.killpg(demo.pid, signal.SIGKILL)
                demo.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
