#!/usr/bin/env python3
"""The player program plays the PDF demo group (examples/PdfDemo) as its default content: pages 1,
3, 5, 6 and 7 of the ten-page PDF come in that order on their timer, page 6 (drawn turned, stored
with /Rotate 90) upright; the slider shows the level 30 its device script answers, a mouse drag up
on the slider gives the device a higher level, and a swipe to the right turns the page back.
The group is copied with the device's port put in; the script runs on loopback.

Usage: pdf_demo_screen_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, fail, wait_for  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
PAGE = (0.05, 0.05, 0.6, 0.9)      # the document's frame, fractions of the screen
SLIDER = (0.75, 0.1, 0.12, 0.8)
BAR = (0xF2, 0xB2, 0x33)


def shot():
    return subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout


def colour(data, fx, fy, frame=(0, 0, 1, 1)):
    x = int(WIDTH * (frame[0] + frame[2] * fx))
    y = int(HEIGHT * (frame[1] + frame[3] * fy))
    i = 3 * (y * WIDTH + x)
    return tuple(data[i:i + 3])


def page_number(data):
    """The number the eight blocks of the page on screen spell (red: bit set), 0 when none shows."""
    n = 0
    for k in range(8):
        r, g, b = colour(data, 0.1 + k * 0.1125, 0.5, PAGE)
        if r > 150 and g < 100 and b < 100:
            n |= 1 << k
        elif not (g > 100 and r < 80):
            return 0  # mid-change or no page
    return n


def blue(c):
    return c[2] > 180 and c[0] < 80 and c[1] < 80


def near(a, b, tolerance=30):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def drag(points):
    xdotool("mousemove", *points[0])
    xdotool("mousedown", 1)
    for p in points[1:]:
        xdotool("mousemove", *p)
        time.sleep(0.05)
    xdotool("mouseup", 1)


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-pdf-demo-")
    device = player = None
    try:
        device = subprocess.Popen([sys.executable, os.path.join(SOURCE, "examples/PdfDemo/slider_device.py"),
                                   "--port", "0"], stdout=subprocess.PIPE, text=True)
        first = device.stdout.readline().split()
        if len(first) != 2 or first[0] != "port":
            fail("the device script did not start")
        port = first[1]
        # What the device prints, read as it comes.
        levels = []

        def read_levels():
            for line in device.stdout:
                if line.startswith("level"):
                    levels.append(line.strip())
        threading.Thread(target=read_levels, daemon=True).start()
        content = os.path.join(work, "content")
        shutil.copytree(os.path.join(SOURCE, "examples/PdfDemo/pdfdemo"), os.path.join(content, "pdfdemo"))
        if not os.path.exists(os.path.join(content, "pdfdemo/media/pages.pdf")):
            fail("the build made no demo PDF")
        slide = os.path.join(content, "pdfdemo/slides/document.xml")
        with open(slide, encoding="utf-8") as f:
            text = f.read().replace("127.0.0.1:8099", "127.0.0.1:" + port)
        with open(slide, "w", encoding="utf-8") as f:
            f.write(text)
        log = os.path.join(work, "player.log")
        env = dict(os.environ, OBLANTO_HOME=os.path.join(work, "home"), OBLANTO_DEFAULT_CONTENT=content)
        with open(log, "w") as out:
            player = subprocess.Popen([binary], env=env, stdout=out, stderr=subprocess.STDOUT)

        # The pages in their order, each seen whole at least once: six in a row in the selection's
        # order, looping. A slow start may miss a page, on a loaded machine even one of the first
        # round, whose page timer runs on while the pages are still being drawn the first time.
        order = [1, 3, 5, 6, 7]
        seen = []
        upright = False

        def in_order(pages):
            return pages[0] in order and all(pages[i] == order[(order.index(pages[0]) + i) % 5]
                                             for i in range(len(pages)))

        def next_pages():
            nonlocal upright
            data = shot()
            n = page_number(data)
            if n and (not seen or seen[-1] != n):
                seen.append(n)
                if n == 6:
                    upright = blue(colour(data, 0.15, 0.106, PAGE))
            return len(seen) >= 6 and in_order(seen[-6:])
        if not wait_for(next_pages, 180):
            fail("pages came in the order %s" % seen, log)
        if not upright:
            fail("page 6 was not upright", log)

        # The slider at the device's 30: filled in the bottom 30 % of its bar.
        data = shot()
        if not near(colour(data, 0.5, 0.9, SLIDER), BAR) or near(colour(data, 0.5, 0.6, SLIDER), BAR):
            fail("the slider does not show 30 %%: %s at 0.9, %s at 0.6"
                 % (colour(data, 0.5, 0.9, SLIDER), colour(data, 0.5, 0.6, SLIDER)), log)
        x = int(WIDTH * (SLIDER[0] + SLIDER[2] / 2))
        drag([(x, 700), (x, 650), (x, 600), (x, 550), (x, 500), (x, 450)])
        # The drag's last value is always sent; the device prints each level it gets.
        if not wait_for(lambda: levels and float(levels[-1].split()[1]) > 30, 30):
            fail("the device got no higher level: %r" % levels, log)
        last = levels[-1]

        # A swipe to the right over the page turns back.
        before = wait_for(lambda: page_number(shot()), 30)
        cx, cy = int(WIDTH * 0.2), int(HEIGHT * 0.5)
        drag([(cx, cy), (cx + 100, cy), (cx + 200, cy), (cx + 300, cy), (cx + 400, cy)])
        back = order[(order.index(before) - 1) % len(order)]
        if not wait_for(lambda: page_number(shot()) == back, 30):
            fail("a swipe right from page %d did not show page %d" % (before, back), log)
        print("pages %s, page 6 upright, slider at 30 %%, device got %s, swipe back to %d"
              % (seen, last.split()[1], back))
    finally:
        for p in (player, device):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
