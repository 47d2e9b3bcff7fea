#!/usr/bin/env python3
"""The player program plays the menu demo (examples/MenuDemo) with the on-screen menu enabled: a
click on the strip along the bottom edge opens the playing programme's cards with its name above
and the menu sound; a 300 px drag scrolls them by 300 px; a click on a card plays that slide and
closes the menu (the programme has no show_menu); two clicks on the strip climb to the channel
menu, where the wheel moves the page and a row, and a click on the other channel's label switches
the rows to its programme after 0.4 s; the touch timeout then closes the menu. With the menu
disabled no strip is shown. Screens are read back as pixels; the sound is recorded from a private
PulseAudio server's null sink.

Usage: menu_screen_test.py <oblanto binary>   (under tests/support/with-xvfb, 1920x1080)
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from player_harness import SOURCE, end_processes, fail, screen_pixels, wait_for  # noqa: E402

MENU_SIZE = 1.5
TOUCH_TIMEOUT = 15
DARK = (35, 35, 35)       # the channel menu's page, in the player's dark scheme
GREY_TEXT = (105, 105, 105)
M = {"m01": (0x1F, 0x4E, 0x79), "m02": (0x7A, 0x2E, 0x2E), "m04": (0x6B, 0x4E, 0x1F), "m05": (0x4B, 0x2E, 0x6B),
     "g1": (0x3A, 0x3A, 0x3A), "g2": (0x80, 0x50, 0x20)}


class Screen:
    def __init__(self):
        self.width, self.height, self.data = screen_pixels()

    def at(self, x, y):
        i = 3 * (int(y) * self.width + int(x))
        return tuple(self.data[i:i + 3])

    def runs(self, y, colour, tolerance=10, least=8):
        """The runs of pixels of that colour along row y, as (first, one past the last)."""
        out, start = [], None
        for x in range(self.width):
            hit = near(self.at(x, y), colour, tolerance)
            if hit and start is None:
                start = x
            if not hit and start is not None:
                if x - start >= least:
                    out.append((start, x))
                start = None
        if start is not None and self.width - start >= least:
            out.append((start, self.width))
        return out

    def count(self, box, colour, tolerance=10):
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2) if near(self.at(x, y), colour, tolerance))


def near(a, b, tolerance=10):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def click(x, y):
    xdotool("mousemove", int(x), int(y))
    xdotool("click", 1)


def drag(x0, y, dx, steps=15):
    xdotool("mousemove", int(x0), int(y))
    xdotool("mousedown", 1)
    for k in range(1, steps + 1):
        xdotool("mousemove", int(x0 + dx * k / steps), int(y))
        time.sleep(0.03)
    xdotool("mouseup", 1)


def resting(read):
    """A condition for wait_for: what `read` gives, once two reads in a row give the same."""
    last = [None]

    def condition():
        value = read()
        agreed = value is not None and value == last[0]
        last[0] = value
        return value if agreed else None
    return condition


def wheel(x, y, button, times=1):
    xdotool("mousemove", int(x), int(y))
    for _ in range(times):
        xdotool("click", button)


# The program menu's geometry on a 1920x1080 screen (fractions of the menu layer; see the
# layout tests for the formulas).
LAYER = 1080 * 0.3 * MENU_SIZE
LAYER_TOP = 1080 - LAYER
LIST_TOP = LAYER_TOP + LAYER / 9 + LAYER * 0.03
LIST_H = LAYER - LAYER / 9 - LAYER * 0.03
CARD_TOP = LIST_TOP + LIST_H * 0.1
CARD_H = LIST_H * 0.8 * 230 / 222.4
PICTURE_ROW = CARD_TOP + CARD_H * 180 / 230 * 0.15   # above the preview's label
STRIP = (960, 1080 - 1080 * 0.03 + 16 / 32 * 1080 * 0.03)


def start_pulse(work):
    """A private PulseAudio server whose default sink is a null sink; its socket for the player."""
    socket = os.path.join(work, "pulse", "native")
    os.makedirs(os.path.dirname(socket), exist_ok=True)
    config = os.path.join(work, "pulse", "default.pa")
    with open(config, "w") as f:
        f.write("load-module module-null-sink sink_name=oblanto_test\n"
                "load-module module-native-protocol-unix socket=%s auth-anonymous=1\n"
                "set-default-sink oblanto_test\n" % socket)
    env = dict(os.environ, HOME=os.path.join(work, "pulse"), XDG_RUNTIME_DIR=os.path.join(work, "pulse"))
    server = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                               "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-F", config],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["PULSE_SERVER"] = "unix:" + socket
    if not wait_for(lambda: "oblanto_test" in subprocess.run(["pactl", "info"], capture_output=True, text=True).stdout,
                    20):
        fail("the private PulseAudio server did not start")
    return server


def loudest(raw_path):
    with open(raw_path, "rb") as f:
        raw = f.read()
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw[:len(raw) // 2 * 2])
    return max((abs(s) for s in samples), default=0) / 32768


def start_player(binary, work, content, enabled):
    home = os.path.join(work, "home-%s" % enabled)
    os.makedirs(os.path.join(home, "config"), exist_ok=True)
    with open(os.path.join(home, "config", "settings.json"), "w") as f:
        json.dump({"onScreenMenuEnabled": enabled, "touchTimeout": TOUCH_TIMEOUT, "menuSize": MENU_SIZE}, f)
    log = os.path.join(work, "player-%s.log" % enabled)
    env = dict(os.environ, OBLANTO_HOME=home, OBLANTO_DEFAULT_CONTENT=content, QT_QPA_PLATFORM="xcb")
    return subprocess.Popen([binary], env=env, stdout=open(log, "w"), stderr=subprocess.STDOUT), log


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-menu-demo-")
    pulse = player = recorder = None
    try:
        content = os.path.join(work, "content")
        shutil.copytree(os.path.join(SOURCE, "examples/MenuDemo"), content)
        if not os.path.exists(os.path.join(content, "menudemo/news/morning/slides/m01/index.preview")):
            fail("the build made no preview pictures")
        pulse = start_pulse(work)
        player, log = start_player(binary, work, content, True)

        # The first slide plays, with the strip along the bottom edge.
        if not wait_for(lambda: near(Screen().at(960, 200), M["m01"], 12), 90):
            fail("the demo's first slide did not show", log)
        # Its title "Morning 1" whole, the descender of its "g" too: white below the letters'
        # baseline, lower than a line of its size reaches, on the slide itself (not in a change).
        def whole_title(screen):
            return near(screen.at(960, 200), M["m01"], 12) and sum(
                1 for y in range(488, 500, 2) for x in range(600, 1320) if near(screen.at(x, y), (255, 255, 255), 40)) > 20
        if not wait_for(lambda: whole_title(Screen()), 10):
            fail("the title's \"g\" has lost its descender", log)
        if not wait_for(lambda: near(Screen().at(*STRIP), (230, 230, 230), 40), 30):
            fail("no menu strip: %s" % (Screen().at(*STRIP),), log)

        # A click on the strip: the programme's cards with its name above, and the menu sound.
        raw = os.path.join(work, "monitor.raw")
        recorder = subprocess.Popen(["parec", "-d", "oblanto_test.monitor", "--raw", "--format=s16le", "--channels=1",
                                     "--rate=44100", "--latency-msec=20", raw])
        wait_for(lambda: os.path.exists(raw) and os.path.getsize(raw) > 0, 20)
        click(*STRIP)
        if not wait_for(lambda: Screen().runs(PICTURE_ROW, M["m02"]), 20):
            fail("no cards after a click on the strip", log)
        time.sleep(1)
        end_processes(recorder)
        recorder = None
        if loudest(raw) < 0.05:
            fail("the tap was not heard (%.3f)" % loudest(raw), log)
        s = Screen()
        headline = (int(LAYER * 0.25), int(LAYER_TOP + LAYER * 0.03), int(LAYER * 0.25 + 400), int(LIST_TOP))
        if s.count(headline, GREY_TEXT, 30) < 20:
            fail("no headline above the cards", log)

        # A 300 px drag to the left scrolls the cards by 300 px.
        before = s.runs(PICTURE_ROW, M["m02"])[0][0]
        drag(1600, CARD_TOP + CARD_H / 2, -300)
        time.sleep(0.5)
        after = wait_for(lambda: Screen().runs(PICTURE_ROW, M["m02"]), 10)
        if not after or abs((before - after[0][0]) - 300) > 1:
            fail("a 300 px drag moved the cards from %s to %s" % (before, after), log)

        # A click on a card plays its slide; the programme has no show_menu, so the menu closes.
        x0, x1 = wait_for(lambda: Screen().runs(PICTURE_ROW, M["m04"]), 10)[0]
        click((x0 + x1) / 2, CARD_TOP + CARD_H * 0.5)
        if not wait_for(lambda: near(Screen().at(960, 200), M["m04"], 12), 20):
            fail("the card's slide did not play", log)
        if not wait_for(lambda: not Screen().runs(PICTURE_ROW, M["m05"]), 10):
            fail("the menu stayed open after the play", log)

        # Two clicks on the strip: the programme's menu, then the channel menu with its bar.
        click(*STRIP)
        if not wait_for(lambda: Screen().runs(PICTURE_ROW, M["m02"]), 20):
            fail("the menu did not open again", log)
        click(*STRIP)
        if not wait_for(lambda: near(Screen().at(20, 20), DARK, 6), 20):
            fail("the channel menu did not open: %s" % (Screen().at(20, 20),), log)
        bar_y = 25 + 1080 / 10 * MENU_SIZE / 2
        marks = wait_for(lambda: Screen().runs(bar_y, (0x8E, 0x8E, 0x93), 6), 10)
        if not marks:
            fail("no marked channel in the bar", log)
        row_card = 25 + 1080 / 10 * MENU_SIZE + LAYER / 9 + LAYER * 0.03 + LIST_H * 0.1
        row_picture = row_card + CARD_H * 180 / 230 * 0.15
        if not wait_for(lambda: Screen().runs(row_picture, M["m01"]), 10):
            fail("the News channel's first row shows no Morning cards", log)

        # The vertical wheel over a row moves the page, the horizontal one the row.
        def top_of_first_card():
            # The wheel moves the page up; a loaded window takes the wheel's clicks in a burst and
            # glides further, by more than a card.
            s = Screen()
            for y in range(max(0, int(row_card - 3 * CARD_H)), int(row_card) + 120):
                if near(s.at(200, y), M["m01"], 10):
                    return y
            return None
        top = wait_for(top_of_first_card, 5)
        wheel(1000, row_card + CARD_H / 2, 5)

        def moved_page():
            y = top_of_first_card()
            return y if y is not None and top - y >= 40 else None
        # The page glides on for a while after the wheel, longer on a loaded machine: the row is
        # measured, and wheeled, once the page rests.
        moved = wait_for(resting(moved_page), 10)
        if not moved:
            fail("the vertical wheel over a row did not move the page (%s, %s)" % (top, top_of_first_card()), log)
        left = Screen().runs(moved + 10, M["m01"])[0][0]
        wheel(1000, moved + CARD_H / 2, 7)

        def row_moved():
            runs = Screen().runs(moved + 10, M["m01"])   # one picture: the row may move between two
            return bool(runs) and left - runs[0][0] >= 40
        if not wait_for(row_moved, 10):
            fail("the horizontal wheel did not move the row", log)
        wheel(1000, moved + CARD_H / 2, 4)

        # A click on the other channel's label: after 0.4 s its programme's cards come in.
        mark_end = max(end for _, end in marks)   # the mark is cut by the label's text
        # The tap restarts the touch timeout: its moment, not the later sight of the new rows, is
        # where the timeout starts (a loaded machine may show the rows seconds later).
        tapped = time.time()
        click(mark_end + 40, bar_y)
        def sport_rows():
            # Where the first row stood before the wheel, or where the wheel left it.
            s = Screen()
            return any(s.runs(y, M[card]) for y in (row_picture, moved + CARD_H * 180 / 230 * 0.15)
                       for card in ("g1", "g2"))
        if not wait_for(sport_rows, 20):
            fail("the rows did not switch to the Sport channel", log)

        # The touch timeout (restarted by the label's tap) closes the menu.
        if not wait_for(lambda: not near(Screen().at(20, 20), DARK, 6), TOUCH_TIMEOUT + 30):
            fail("the touch timeout did not close the menu", log)
        if time.time() - tapped < TOUCH_TIMEOUT - 1.5:
            fail("the menu closed before the touch timeout", log)
        end_processes(player)

        # With the menu disabled no strip is shown.
        player, log = start_player(binary, work, content, False)
        if not wait_for(lambda: near(Screen().at(960, 200), M["m01"], 12), 90):
            fail("the demo's first slide did not show the second time", log)
        time.sleep(2)
        if near(Screen().at(*STRIP), (230, 230, 230), 40):
            fail("a strip shows while the menu is disabled", log)
        print("OK")
    finally:
        end_processes(recorder, player, pulse)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
