#!/usr/bin/env python3
"""The player program plays a group of a blue slide and a red one with a screen scanner over the
whole screen (tests/fixtures/scanner/scanner-demo), looping, 4 s each; a fake light on loopback
(scripts/fake-light) records what it is sent. Every request is the red one, through
several passes of the red slide: the first picture of each pass is already of the red slide, and
nothing comes while the blue one shows.

Usage: player_screen_scanner_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, fail, wait_for  # noqa: E402

RED = "GET /color/0?turn=on&blue=0.0&red=255.0&green=0.0&gain=100.0&mode=color"


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-scanner-")
    light = player = None
    lines = []
    try:
        light = subprocess.Popen([sys.executable, "-u", os.path.join(SOURCE, "scripts/fake-light"), "--port", "0"],
                                 stdout=subprocess.PIPE, text=True)
        first = light.stdout.readline().split()
        if len(first) != 2 or first[0] != "port":
            fail("the light did not start")

        def record():
            for line in light.stdout:
                lines.append(line.strip())
        threading.Thread(target=record, daemon=True).start()

        content = os.path.join(work, "content")
        shutil.copytree(os.path.join(SOURCE, "tests/fixtures/scanner/scanner-demo"), os.path.join(content, "scanner-demo"))
        slide = os.path.join(content, "scanner-demo/slides/red.xml")
        with open(slide, encoding="utf-8") as f:
            text = f.read().replace("@LIGHT@", first[1])
        with open(slide, "w", encoding="utf-8") as f:
            f.write(text)
        log = os.path.join(work, "player.log")
        env = dict(os.environ, OBLANTO_HOME=os.path.join(work, "home"), OBLANTO_DEFAULT_CONTENT=content)
        with open(log, "w") as out:
            player = subprocess.Popen([binary], env=env, stdout=out, stderr=subprocess.STDOUT)
        # Four or five a pass of the red slide: seven take two passes at least.
        if not wait_for(lambda: len(lines) >= 7 or player.poll() is not None, 120):
            fail("the light got %d requests: %s" % (len(lines), lines), log)
        if player.poll() is not None:
            fail("the player ended", log)
        others = [line for line in lines if line != RED]
        if others:
            fail("requests other than the red one: %s" % others, log)
        print("scanner: %d red requests over the passes of the red slide, none other" % len(lines))
    finally:
        if player and player.poll() is None:
            player.terminate()
            try:
                player.wait(20)
            except subprocess.TimeoutExpired:
                player.kill()
        if light:
            light.kill()
            light.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
