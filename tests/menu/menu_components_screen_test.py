#!/usr/bin/env python3
"""The menu demo's menu components on a real player under a private X server, in a network
namespace of its own with the local API on: the "Elsewhere" slide lists the player's own
programmes fetched from itself over HTTP and a click on one plays it through play; on the bar and
list slide a click on a label and on a row play what they name; on the keyboard slide shift then
"a" types "A" into the page's field, caps lock then "1" types "!", xdotool's typing lands in the
same field, the delete key takes the last letter back, the return key sends the field, and "Close"
hides the keyboard. The page reports its field's value to the test's own
server on every change.

Usage: menu_components_screen_test.py <oblanto binary>   (under tests/support/with-xvfb, as root)
"""

import ctypes
import json
import os
import plistlib
import subprocess
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from player_harness import SOURCE, fail, screen_pixels, wait_for  # noqa: E402
from player_api_test import Player, skip  # noqa: E402
from menu_screen_support import at, menu_demo_copy, near, shot_where, white_runs  # noqa: E402

CLONE_NEWNET = 0x40000000
WIDTH, HEIGHT = 1920, 1080
M01 = (0x1F, 0x4E, 0x79)
E1 = (0x4B, 0x2E, 0x6B)
ELSEWHERE = (0x3B, 0x2E, 0x5E)
BAR_LIST = (0x2E, 0x5E, 0x4E)
KEYBOARD_SLIDE = (0x20, 0x24, 0x28)


def shows(colour, x=960, y=20):
    return near(at(screen_pixels(), x, y), colour)


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(int(x)), str(int(y)), "click", "1"], check=True)


class FieldReports:
    """The keyboard slide's page on 127.0.0.1:8091 in the player's namespace, keeping what its field
    reports."""

    def __init__(self, player):
        self.values = []
        page = os.path.join(SOURCE, "examples/MenuDemo/pages/field.html")
        with open(page, "rb") as f:
            html = f.read().replace(b"</body>", b"""<script>
const f = document.getElementById("field");
let sent = 0;
f.addEventListener("input", () => fetch("/report?n=" + (++sent) + "&value=" + encodeURIComponent(f.value)));
f.addEventListener("keydown", e => {
  if (e.key === "Enter") fetch("/report?n=" + (++sent) + "&value=" + encodeURIComponent("sent " + f.value));
});
</script></body>""")
        reports = self.values

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path.startswith("/report?"):
                    query = urllib.parse.parse_qs(self.path.split("?", 1)[1])
                    reports.append((int(query.get("n", ["0"])[0]), query.get("value", [""])[0]))
                    body = b""
                else:
                    body = html
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        # The server runs in the player's namespace: a child process that execs python there.
        self.process = player_side_server(player, Handler)

    def last(self):
        # The field's latest value: the page's reports go out on several connections at once, so
        # they can come in out of order.
        return max(self.values)[1] if self.values else None


def player_side_server(player, handler):
    """Serves `handler` on 127.0.0.1:8091 inside the player's namespace, from a thread of this
    process that entered it."""
    ready = threading.Event()

    def serve():
        fd = os.open(player.ns, os.O_RDONLY)
        if ctypes.CDLL(None, use_errno=True).setns(fd, CLONE_NEWNET) != 0:
            fail("cannot enter the player's network namespace")
        server = ThreadingHTTPServer(("127.0.0.1", 8091), handler)
        ready.set()
        server.serve_forever()

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    ready.wait(20)
    return thread


def play(player, slide):
    got = player.curl("/play", "-X", "POST", "-d", json.dumps({"id": slide}))[0]
    if got != 200:
        fail("play %s answered %s" % (slide, got), player.log)


def keys_of(language):
    with open(os.path.join(SOURCE, "src/widgets/keyboard/keys/keys_%s.plist" % language), "rb") as f:
        return plistlib.load(f)


def main():
    binary = sys.argv[1]
    if os.geteuid() != 0:
        skip("network namespaces need root")
    player = Player(binary, {"webservices_enabled": True, "advancedLogging": True}, menu_demo_copy)
    try:
        # The page is served from the start: the slide before the keyboard's loads it ahead.
        reports = FieldReports(player)
        # Elsewhere: its iconview asks this player at 127.0.0.1 for the programmes of News.
        play(player, "x2")
        if not wait_for(lambda: shows(ELSEWHERE), 60):
            fail("the Elsewhere slide did not show", player.log)
        # The cards and the slide's own colour in one shot: a click on it lands on this slide.
        card_row = int(HEIGHT * (0.45 + 0.45 * 0.5))
        shot = shot_where(lambda shot: near(at(shot, 960, 20), ELSEWHERE) and white_runs(shot, card_row), 60)
        if shot is None:
            fail("the Elsewhere slide shows no cards of the programmes", player.log)
        # The log is written behind the screen: on a loaded machine the line may come later.
        def asked():
            with open(player.log, encoding="utf-8", errors="replace") as f:
                return "getMenuInformation" in f.read()
        if not wait_for(asked, 30):
            fail("the player did not ask itself for its menu", player.log)
        first, last = white_runs(shot, card_row)[0]
        click((first + last) / 2, card_row)
        if not wait_for(lambda: shows(M01, 960, 200), 30):
            fail("a click on the Morning card did not play Morning on this player", player.log)

        # The bar and the list: a label plays its programme, a row its slide.
        bar_y = int(HEIGHT * 0.05)
        play(player, "x1")
        shot = shot_where(lambda shot: near(at(shot, 100, 500), BAR_LIST)
                          and white_runs(shot, bar_y, 0, 600, 60, 1), 60)
        if shot is None:
            fail("the bar and list slide shows no labels", player.log)
        # Its first row shows the slide's name beside the preview: dark letters in the name column.
        name_y = int(HEIGHT * (0.15 + 0.8 * 0.237))
        name_x0, name_x1 = int(WIDTH * (0.2 + 0.6 * 0.25)), int(WIDTH * (0.2 + 0.6 * 0.6))
        letters = sum(1 for y in range(name_y - 12, name_y + 13, 4) for x in range(name_x0, name_x1)
                      if max(at(shot, x, y)) < 60)
        if letters < 40:
            fail("the list's first row shows no name (%d dark pixels in its name column)" % letters, player.log)
        # The row's corners are rounded: its top edge lies lower at its very left than further in.
        left = next((x for x in range(int(WIDTH * 0.2), name_x0) if not near(at(shot, x, name_y), BAR_LIST)), None)

        def top_at(x):
            return next((y for y in range(name_y, 0, -1) if near(at(shot, x, y), BAR_LIST)), 0)
        if left is None or top_at(left + 1) < top_at(left + 40) + 3:
            fail("the list's rows have square corners", player.log)
        # The first row of the list: its slide e1 plays.
        list_x, list_y = int(WIDTH * 0.5), int(HEIGHT * (0.15 + 0.8 * 0.05)) + int(HEIGHT * 0.8 * 0.2)
        click(list_x, list_y)
        if not wait_for(lambda: shows(E1, 960, 200), 30):
            fail("a click on the list's first row did not play its slide", player.log)
        play(player, "x1")
        shot = shot_where(lambda shot: near(at(shot, 100, 500), BAR_LIST)
                          and white_runs(shot, bar_y, 0, 600, 60, 1), 60)
        if shot is None:
            fail("the bar and list slide did not come back", player.log)
        first, last = white_runs(shot, bar_y, 0, 600, 60, 1)[0]
        click((first + last) / 2, bar_y)
        if not wait_for(lambda: shows(M01, 960, 200), 30):
            fail("a click on the bar's first label did not play Morning", player.log)

        # The keyboard over the page.
        play(player, "x3")
        if not wait_for(lambda: shows(KEYBOARD_SLIDE, 20, 20), 60):
            fail("the keyboard slide did not show", player.log)
        kx, ky, kw, kh = WIDTH * 0.1, HEIGHT * 0.5, WIDTH * 0.8, HEIGHT * 0.45

        def key(name):
            for k in keys_of("en"):
                if k["type"] == name or (k["type"] == "Keyboard" and k["char"] == name):
                    return (kx + (k["x"] + k["width"] / 2) * kw / 630, ky + (k["y"] + k["height"] / 2) * kh / 255)
            fail("no key %s" % name)

        # Into the field: a click on the page gives it the keys.
        if not wait_for(lambda: not shows(KEYBOARD_SLIDE, 960, int(HEIGHT * 0.25)), 60):
            fail("the page did not show", player.log)
        click(960, HEIGHT * 0.25)
        for name in ("Shift", "a"):
            click(*key(name))
        if not wait_for(lambda: reports.last() == "A", 30):
            fail("shift then a typed %r" % reports.last(), player.log)
        for name in ("CapsLock", "1"):
            click(*key(name))
        if not wait_for(lambda: reports.last() == "A!", 30):
            fail("caps then 1 typed %r" % reports.last(), player.log)
        subprocess.run(["xdotool", "type", "--delay", "50", "b"], check=True)
        if not wait_for(lambda: reports.last() == "A!b", 30):
            fail("xdotool's b did not reach the field: %r" % reports.last(), player.log)
        # Twenty presses a second, caps lock still on: every one lands, in order.
        x, y = key("a")
        subprocess.run(["xdotool", "mousemove", str(int(x)), str(int(y)), "click", "--repeat", "20", "--delay", "50",
                        "1"], check=True)
        if not wait_for(lambda: reports.last() == "A!b" + "A" * 20, 30):
            fail("twenty quick presses typed %r" % reports.last(), player.log)
        # A typo is mended with the delete key, and the return key sends the field.
        click(*key("Backspace"))
        if not wait_for(lambda: reports.last() == "A!b" + "A" * 19, 30):
            fail("the delete key left %r" % reports.last(), player.log)
        click(*key("Return"))
        if not wait_for(lambda: reports.last() == "sent A!b" + "A" * 19, 30):
            fail("the return key did not send the field: %r" % reports.last(), player.log)
        close = key("Close")
        click(*close)
        if not wait_for(lambda: near(at(screen_pixels(), *close), KEYBOARD_SLIDE, 20), 30):
            fail("Close did not hide the keyboard", player.log)
        print("menu components: Elsewhere listed and played this player's programmes over HTTP; bar and list "
              "played what they name; the keyboard typed A! beside xdotool's b, twenty presses a second, deleted one, "
              "sent the field and closed")
    finally:
        player.stop()


if __name__ == "__main__":
    main()
