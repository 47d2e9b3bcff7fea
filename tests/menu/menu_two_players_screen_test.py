#!/usr/bin/env python3
"""Two players in two network namespaces joined by a veth pair, side by side on one X server: B
(10.77.0.2) serves its menu with its local API on; A's "Elsewhere" slide names B as its remote
host, so A shows B's programmes of News, and a click on one of them on A plays it on B, as B's log
and B's half of the screen show.

Usage: menu_two_players_screen_test.py <oblanto binary>   (under tests/support/with-xvfb, as root)
"""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from player_harness import SOURCE, fail, screen_pixels, wait_for  # noqa: E402
from player_api_test import Player, skip  # noqa: E402

M01 = (0x1F, 0x4E, 0x79)
ELSEWHERE = (0x3B, 0x2E, 0x5E)
BAR_LIST = (0x2E, 0x5E, 0x4E)


def near(a, b, tolerance=14):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def count(colour, x0, x1, step=8):
    width, height, data = screen_pixels()
    n = 0
    for y in range(0, height, step):
        for x in range(x0, x1, step):
            i = 3 * (y * width + x)
            if near(tuple(data[i:i + 3]), colour):
                n += 1
    return n


def white_card(x0, x1):
    """The centre of a run of white (a card without a picture) in the columns x0 to x1."""
    width, height, data = screen_pixels()
    for y in range(0, height, 6):
        run = 0
        for x in range(x0, x1):
            i = 3 * (y * width + x)
            run = run + 1 if near(tuple(data[i:i + 3]), (255, 255, 255), 20) else 0
            if run == 40:
                return x - 20, y
    return None


def content_naming(host):
    def make(work):
        content = os.path.join(work, "content")
        shutil.copytree(os.path.join(SOURCE, "examples/MenuDemo"), content)
        slide = os.path.join(content, "menudemo/sport/menus/slides/x2/index.xml")
        with open(slide) as f:
            xml = f.read()
        with open(slide, "w") as f:
            f.write(xml.replace('host="127.0.0.1"', 'host="%s"' % host))
        return content
    return make


def window(x):
    return {"display_0_isFullscreen": False, "display_0_width": 960, "display_0_height": 1080,
            "display_0_origin_x": x, "display_0_origin_y": 0}


def main():
    binary = sys.argv[1]
    if os.geteuid() != 0:
        skip("network namespaces need root")
    settings = {"webservices_enabled": True, "advancedLogging": True}
    b = Player(binary, dict(settings, **window(960)), content_naming("127.0.0.1"))
    a = None
    try:
        a = Player(binary, dict(settings, **window(0)), content_naming("10.77.0.2"))
        pair = ("obl%da" % (os.getpid() % 10000), "obl%db" % (os.getpid() % 10000))
        subprocess.run(["ip", "link", "add", pair[0], "type", "veth", "peer", "name", pair[1]], check=True)
        subprocess.run(["ip", "link", "set", pair[0], "netns", str(a.process.pid)], check=True)
        subprocess.run(["ip", "link", "set", pair[1], "netns", str(b.process.pid)], check=True)
        for player, device, address in ((a, pair[0], "10.77.0.1/24"), (b, pair[1], "10.77.0.2/24")):
            player.inside(["ip", "addr", "add", address, "dev", device], check=True)
            player.inside(["ip", "link", "set", device, "up"], check=True)
        if not wait_for(lambda: a.inside(["curl", "-s", "-o", "/dev/null", "--max-time", "5", "-X", "POST", "-d",
                                          '{"target":"news","level":3}', "http://10.77.0.2:8005/getMenuInformation"]
                                         ).returncode == 0, 30):
            fail("A does not reach B", b.log)

        # B shows another slide first, so that Morning on it is A's doing.
        if b.curl("/play", "-X", "POST", "-d", json.dumps({"id": "x1"}))[0] != 200:
            fail("B did not take the play of its bar and list slide", b.log)
        if not wait_for(lambda: count(BAR_LIST, 960, 1920) > 200 and count(M01, 960, 1920) < 50, 60):
            fail("B's bar and list slide did not show", b.log)
        if a.curl("/play", "-X", "POST", "-d", json.dumps({"id": "x2"}))[0] != 200:
            fail("A did not take the play of its Elsewhere slide", a.log)
        if not wait_for(lambda: count(ELSEWHERE, 0, 960) > 200, 60):
            fail("A's Elsewhere slide did not show", a.log)
        card = []
        if not wait_for(lambda: card.append(white_card(0, 960)) or card[-1] is not None, 60):
            fail("A shows no cards of B's programmes", a.log)
        with open(b.log, encoding="utf-8", errors="replace") as f:
            seen = len(f.read())
        x, y = card[-1]

        def b_played():
            with open(b.log, encoding="utf-8", errors="replace") as f:
                later = f.read()[seen:]
            return "got play command" in later and "Play command successfull" in later
        # On a loaded machine a view just shown may miss the first click.
        for _ in range(3):
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
            if wait_for(b_played, 15):
                break
        else:
            fail("B's log shows no play from A", b.log)
        if not wait_for(lambda: count(M01, 960, 1920) > 200, 30):
            fail("B's half of the screen does not show Morning", b.log)
        if count(M01, 0, 960) > 200:
            fail("A played Morning itself")
        print("two players: A listed B's programmes over the veth pair, and a click on A played Morning on B")
    finally:
        if a:
            a.stop()
        b.stop()


if __name__ == "__main__":
    main()
