#!/usr/bin/env python3
"""The ad demo as its README starts it (scripts/ad-demo, with the built player program), watched on
screen for two loops of its plan: the ad slot shows each planned element while it is planned,
the welcome picture, the city news film, the two filler programs and the coffee corner's VAST
spot (or its stand-in picture), and never the bare slide behind it; the play log bills each play
of the picture, the film and the programs to the slot's customer reference, and none of the VAST
spot. The plan comes from the player's local API; an element is judged from 1.5 s after its start to 0.5 s before its end, so the
cross-fades between elements do not count. Each element must look right at least once in the two
loops, the welcome picture (prepared ahead) in most of its looks: a loaded machine may show a film's
or a program's first picture late. Before the demo was mended none of them did.

Usage: ad_demo_screen_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import datetime
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, fail, screen_pixels, wait_for, rerun_in_own_network_namespace  # noqa: E402

SLOT = (0.05, 0.12, 0.9, 0.84)     # the ad slot's frame on the demo's slide, fractions of the screen
POINT = (0.5, 0.2)                 # where in the slot it is looked at: above the pictures' words
BARE = (0x23, 0x4B, 0x3A)          # the slide's own colour
EXPECTED = {                       # what each planned element shows there; None: anything but the slide
    "Welcome": (0x1E, 0x6F, 0xD9),
    "Park view": (0x3C, 0x8D, 0x2F),
    "Weather view": (0x2F, 0x6F, 0x8D),
    "City news": None,
    "Coffee corner": None,
}




def near(a, b, tolerance=40):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def slot_colour():
    width, height, data = screen_pixels()
    x = int(width * (SLOT[0] + SLOT[2] * POINT[0]))
    y = int(height * (SLOT[1] + SLOT[3] * POINT[1]))
    i = 3 * (y * width + x)
    return tuple(data[i:i + 3])


def plan():
    """Today's plays from the local API: (start, end, name), local time."""
    out = subprocess.run(["curl", "-s", "--max-time", "10", "http://127.0.0.1:8005/debug/ads?number=0"],
                         capture_output=True, text=True)
    try:
        lines = json.loads(out.stdout)
    except ValueError:
        return None
    plays = []
    for line in lines:
        parts = [p.strip() for p in line.split(" - ")]
        start = datetime.datetime.fromisoformat(parts[0])
        plays.append((start, start + datetime.timedelta(seconds=float(parts[1])), parts[3]))
    return plays or None


def player_log_to(log, home):
    """Adds the player's own log, which says what each element did, to the demo's output."""
    logs = sorted(glob.glob(os.path.join(home, "state", "Logs", "*.log")))
    with open(log, "a", encoding="utf-8") as out:
        for name in logs:
            with open(name, encoding="utf-8", errors="replace") as f:
                out.write(f.read())


def main():
    rerun_in_own_network_namespace("OBLANTO_AD_DEMO_NETNS")
    player = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-ad-demo-")
    env = dict(os.environ, OBLANTO_HOME=os.path.join(work, "home"), OBLANTO_PLAYER=player,
               XDG_RUNTIME_DIR=os.path.join(work, "run"), QT_QPA_PLATFORM="xcb", QTWEBENGINE_DISABLE_SANDBOX="1")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    log = os.path.join(work, "demo.log")
    with open(log, "w") as out:
        demo = subprocess.Popen([os.path.join(SOURCE, "scripts", "ad-demo")], cwd=SOURCE, env=env, stdout=out,
                                stderr=subprocess.STDOUT, start_new_session=True)
    try:
        plays = wait_for(plan, 180)
        if not plays:
            fail("the demo's player did not answer its plan", log)
        seen = {name: [] for name in EXPECTED}
        end = time.time() + 125
        while time.time() < end:
            now = datetime.datetime.now()
            colour = slot_colour()
            for start, stop, name in plays:
                if name in seen and start + datetime.timedelta(seconds=1.5) <= now <= stop - datetime.timedelta(seconds=0.5):
                    seen[name].append(colour)
            time.sleep(0.2)
        for name, colours in seen.items():
            if not colours:
                fail("%s was not planned in the loop watched (%d looks)" % (name, len(colours)), log)
            want = EXPECTED[name]
            good = [c for c in colours if (near(c, want) if want else not near(c, BARE, 12))]
            # A loaded machine may bring a program's or a film's first picture late; the picture,
            # prepared ahead, shows at once.
            if not good or (name == "Welcome" and len(good) < 0.5 * len(colours)):
                player_log_to(log, env["OBLANTO_HOME"])
                fail("%s: the slot showed %s (of %d looks only %d right)" % (name, colours[:6], len(colours), len(good)),
                     log)
        # Proof of play as a shop bills it: a Component row for each play of the picture, the film
        # and the programs, with the slot's customer reference and its slide; the VAST spot's
        # plays leave none.
        rows = []
        for name in glob.glob(os.path.join(env["OBLANTO_HOME"], "data", "playLogs", "*_playLog.csv")):
            with open(name, encoding="utf-8", newline="") as f:
                rows += [line.split(";") for line in f.read().split("\r\n")[1:] if line]
        billed = {r[15] for r in rows if len(r) == 19 and r[18] == "Component" and r[14] == "LOBBY-AD-SLOT"
                  and r[10] == "Plan"}
        for name in ("Welcome", "City news", "Park view", "Weather view"):
            if name not in billed:
                player_log_to(log, env["OBLANTO_HOME"])
                fail("the play log has no Component row of %s on the slot's slide: %s" % (name, rows), log)
        if any(len(r) == 19 and r[15] == "Coffee corner" for r in rows):
            fail("the VAST spot wrote a play-log row: %s" % rows, log)
        print("PASS: " + ", ".join("%s %d looks" % (name, len(c)) for name, c in seen.items()))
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
