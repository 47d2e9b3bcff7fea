#!/usr/bin/env python3
"""A tap on a key of the on-screen keyboard until its character is in the page's field, against
xdotool typing the same character into the same field, in the same run on the same player: the
menu demo's keyboard slide over its page with a text field, which reports every change of its
value to this script's server. Both ways are timed from the start of the xdotool command (a click
on the key, or the typed key) to the page's report. Prints the medians and their ratio (target:
at most 1.2).

Usage (as root, for the player's network namespace; the release build's player):
  tests/support/with-xvfb python3 bench/menu/key_tap_bench.py build/release/bin/oblanto [rounds, 15]
"""

import os
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "menu"))
from player_harness import SOURCE, fail, wait_for  # noqa: E402
from player_api_test import Player  # noqa: E402
from menu_screen_support import menu_demo_copy  # noqa: E402
from menu_components_screen_test import (HEIGHT, KEYBOARD_SLIDE, WIDTH, click, keys_of, play,  # noqa: E402
                                         player_side_server, shows)


class TimedReports:
    """The page, and the moment each value it reports arrives."""

    def __init__(self, player):
        self.values = []
        self.changed = threading.Condition()
        with open(os.path.join(SOURCE, "examples/MenuDemo/pages/field.html"), "rb") as f:
            html = f.read().replace(b"</body>", b"""<script>
const f = document.getElementById("field");
f.addEventListener("input", () => fetch("/report?value=" + encodeURIComponent(f.value)));
</script></body>""")
        reports = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                body = html
                if self.path.startswith("/report?"):
                    value = urllib.parse.parse_qs(self.path.split("?", 1)[1]).get("value", [""])[0]
                    with reports.changed:
                        reports.values.append((time.monotonic(), value))
                        reports.changed.notify_all()
                    body = b""
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        player_side_server(player, Handler)

    def last(self):
        with self.changed:
            return self.values[-1][1] if self.values else ""

    def time_of(self, value, limit=30):
        """When the page first reported `value`, waiting at most `limit` seconds; none else."""
        end = time.monotonic() + limit
        with self.changed:
            while True:
                for at, v in self.values:
                    if v == value:
                        return at
                left = end - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)


def main():
    binary = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    if os.geteuid() != 0:
        fail("the player's network namespace needs root")
    player = Player(binary, {"webservices_enabled": True}, menu_demo_copy)
    try:
        reports = TimedReports(player)
        play(player, "x3")
        if not wait_for(lambda: shows(KEYBOARD_SLIDE, 20, 20), 60):
            fail("the keyboard slide did not show", player.log)
        if not wait_for(lambda: not shows(KEYBOARD_SLIDE, 960, int(HEIGHT * 0.25)), 60):
            fail("the page did not show", player.log)
        kx, ky, kw, kh = WIDTH * 0.1, HEIGHT * 0.5, WIDTH * 0.8, HEIGHT * 0.45
        key = next(k for k in keys_of("en") if k["type"] == "Keyboard" and k["char"] == "a")
        at = (int(kx + (key["x"] + key["width"] / 2) * kw / 630), int(ky + (key["y"] + key["height"] / 2) * kh / 255))
        # The field takes the keys once the page has loaded: clicked until a typed key shows there.
        typed = ""
        for _ in range(30):
            click(960, HEIGHT * 0.25)
            subprocess.run(["xdotool", "type", "a"], check=True)
            if reports.time_of("a", 2) is not None:
                typed = "a"
                break
        if not typed:
            fail("the page's field took no keys", player.log)
        # One of each first: the page's and the player's first key press are no measure.
        taps, types = [], []
        for r in range(rounds + 1):
            typed += "a"
            start = time.monotonic()
            subprocess.run(["xdotool", "mousemove", str(at[0]), str(at[1]), "click", "1"], check=True)
            got = reports.time_of(typed)
            if got is None:
                fail("the key tap typed %r, not %r" % (reports.last(), typed), player.log)
            if r > 0:
                taps.append(got - start)
            time.sleep(0.3)
            typed += "a"
            start = time.monotonic()
            subprocess.run(["xdotool", "type", "a"], check=True)
            got = reports.time_of(typed)
            if got is None:
                fail("xdotool typed %r, not %r" % (reports.last(), typed), player.log)
            if r > 0:
                types.append(got - start)
            time.sleep(0.3)
        tap, ref = statistics.median(taps) * 1000, statistics.median(types) * 1000
        print("a key of the on-screen keyboard until its character is in the page's field, %d rounds:" % rounds)
        print("  key tap %.1f ms, xdotool type %.1f ms, ratio %.2f (target: <= 1.2)" % (tap, ref, tap / ref))
    finally:
        player.stop()


if __name__ == "__main__":
    main()
