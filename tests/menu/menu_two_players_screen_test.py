#!/usr/bin/env python3
"""Two players in two network namespaces joined by a veth pair, each on an X server of its own: B
(10.77.0.2) serves its menu with its local API on; A's "Elsewhere" slide names B as its remote
host, so A shows B's programmes of News, and a click on one of them on A plays it on B, as B's log
and B's screen show. A player's window covers its whole screen, so two players on one X server
would lie over each other and a click would reach whichever was raised last.

Usage: menu_two_players_screen_test.py <oblanto binary>   (under tests/support/with-xvfb, as root)
"""

import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from player_harness import fail, screen_pixels, veth_pair, wait_for  # noqa: E402
from player_api_test import Player, skip  # noqa: E402
from menu_screen_support import at, menu_demo_copy, near, shot_where, white_runs  # noqa: E402

M01 = (0x1F, 0x4E, 0x79)
ELSEWHERE = (0x3B, 0x2E, 0x5E)
BAR_LIST = (0x2E, 0x5E, 0x4E)
HEIGHT = 1080


def content_naming(host):
    def make(work):
        return menu_demo_copy(work, lambda slide, xml: xml.replace('host="127.0.0.1"', 'host="%s"' % host))
    return make


class SecondScreen:
    """A private X server of its own, up until closed: with-xvfb runs a shell that names its display
    and waits for its input to end."""

    def __init__(self):
        self.process = subprocess.Popen(
            [os.path.join(HERE, "..", "support", "with-xvfb"), "sh", "-c", 'echo "$DISPLAY"; read _'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.display = self.process.stdout.readline().strip()
        if not self.display:
            fail("no second X server")

    def close(self):
        self.process.stdin.close()
        self.process.wait(60)


def shows(colour, display=None, y=20):
    return near(at(screen_pixels(display), 960, y), colour)


def log_of(player):
    with open(player.log, encoding="utf-8", errors="replace") as f:
        return f.read()


def both_logs(a, b):
    for name, player in (("A", a), ("B", b)):
        print("--- %s's log" % name)
        print(log_of(player)[-4000:])


def main():
    binary = sys.argv[1]
    if os.geteuid() != 0:
        skip("network namespaces need root")
    settings = {"webservices_enabled": True, "advancedLogging": True}
    screen = SecondScreen()
    a = b = None
    try:
        os.environ["DISPLAY"], a_display = screen.display, os.environ["DISPLAY"]
        try:
            b = Player(binary, settings, content_naming("127.0.0.1"))
        finally:
            os.environ["DISPLAY"] = a_display
        a = Player(binary, settings, content_naming("10.77.0.2"))
        pair = veth_pair(a.process.pid, b.process.pid)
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
        if not wait_for(lambda: shows(BAR_LIST, screen.display), 60):
            fail("B's bar and list slide did not show", b.log)
        if a.curl("/play", "-X", "POST", "-d", json.dumps({"id": "x2"}))[0] != 200:
            fail("A did not take the play of its Elsewhere slide", a.log)
        # The cards and the slide's own colour in one shot, so the click lands on this slide.
        card_row = int(HEIGHT * (0.45 + 0.45 * 0.5))
        shot = shot_where(lambda shot: near(at(shot, 960, 20), ELSEWHERE) and white_runs(shot, card_row), 60)
        if shot is None:
            fail("A shows no cards of B's programmes", a.log)
        seen = len(log_of(b))

        def b_played():
            later = log_of(b)[seen:]
            return "got play command" in later and "Play command successfull" in later
        first, last = white_runs(shot, card_row)[0]
        subprocess.run(["xdotool", "mousemove", str((first + last) // 2), str(card_row), "click", "1"], check=True)
        if not wait_for(b_played, 30):
            both_logs(a, b)
            fail("B's log shows no play from A")
        if not wait_for(lambda: shows(M01, screen.display, 200), 30):
            fail("B's screen does not show Morning", b.log)
        if not shows(ELSEWHERE):
            fail("A left its Elsewhere slide", a.log)
        print("two players: A listed B's programmes over the veth pair, and a click on A played Morning on B")
    finally:
        for player in (a, b):
            if player:
                player.stop()
        screen.close()


if __name__ == "__main__":
    main()
