#!/usr/bin/env python3
"""The player program touched with the mouse of a private X server: a click on a button whose
touch listener has request, TCP and play actions shows the target slide, the web server logs
GET /hit and the TCP peer answering OK is logged as "TCP answere was T0s="; a 200-point drag to
the left runs the slide's swipeLeft listener; a long press runs a longpress listener; a double
click makes a draggable picture fill the screen and another puts it back.

Usage: player_touch_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, fail, screen_pixels, wait_for  # noqa: E402

BLACK, RED, BLUE, YELLOW, GREEN = (0, 0, 0), (0xC0, 0, 0), (0, 0, 0xC0), (0xC0, 0xC0, 0), (0, 0xC0, 0)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def colour_at(fx, fy):
    width, height, pixels = screen_pixels()
    i = 3 * (int(fy * height) * width + int(fx * width))
    return tuple(pixels[i:i + 3])


def near(a, b):
    return all(abs(x - y) <= 24 for x, y in zip(a, b))


def shows(colour, fx=0.01, fy=0.01):
    return lambda: near(colour_at(fx, fy), colour)


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def size():
    width, height, _ = screen_pixels()
    return width, height


def main():
    player = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-touch-")
    content = os.path.join(work, "content")
    shutil.copytree(os.path.join(SOURCE, "tests", "fixtures", "touch"), content)
    http_port, tcp_port = free_port(), free_port()
    start = os.path.join(content, "touch-demo", "slides", "start.xml")
    with open(start, encoding="utf-8") as f:
        text = f.read().replace("@HTTP@", str(http_port)).replace("@TCP@", str(tcp_port))
    with open(start, "w", encoding="utf-8") as f:
        f.write(text)
    served = os.path.join(work, "served")
    os.makedirs(served)
    web_log = open(os.path.join(work, "http.log"), "wb")
    web = subprocess.Popen([sys.executable, "-u", "-m", "http.server", str(http_port), "--bind", "127.0.0.1"],
                           cwd=served, stdout=subprocess.DEVNULL, stderr=web_log)
    got = os.path.join(work, "tcp-got")
    peer = subprocess.Popen(["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr,fork" % tcp_port,
                             "SYSTEM:head -c 2 >%s; printf OK" % got], stderr=subprocess.DEVNULL)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "config"))
    env = dict(os.environ, OBLANTO_HOME=home, OBLANTO_DEFAULT_CONTENT=content,
               XDG_RUNTIME_DIR=os.path.join(work, "run"), QT_QPA_PLATFORM="xcb")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    log = os.path.join(work, "stderr")
    with open(log, "wb") as err:
        process = subprocess.Popen([player], env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        if not wait_for(lambda: near(colour_at(0.5, 0.5), (0x40, 0x40, 0x40)), 60):
            fail("the start slide with its button did not come on screen", log)
        width, height = size()

        # The button: request, TCP and the target slide.
        xdotool("mousemove", width // 2, height // 2, "click", 1)
        if not wait_for(shows(RED), 20):
            fail("a click on the button did not show the target slide", log)
        if not wait_for(lambda: b"GET /hit" in open(os.path.join(work, "http.log"), "rb").read(), 20):
            fail("the web server was not asked for /hit", log)
        if not wait_for(lambda: b"TCP answere was T0s=" in open(log, "rb").read(), 20):
            fail("the TCP answer was not logged", log)
        if not wait_for(lambda: os.path.exists(got) and open(got, "rb").read() == b"\r\n", 20):
            fail("the TCP peer did not get the bytes", log)
        xdotool("mousemove", width // 2, height // 2, "click", 1)
        if not wait_for(shows(BLACK), 20):
            fail("a tap on the target slide did not go back", log)

        # A drag of 200 points to the left on the slide: its swipeLeft listener.
        x, y = int(width * 0.6), int(height * 0.3)
        xdotool("mousemove", x, y, "mousedown", 1)
        for step in range(1, 11):
            xdotool("mousemove", x - 20 * step, y)
            time.sleep(0.03)
        xdotool("mouseup", 1)
        if not wait_for(shows(BLUE), 20):
            fail("a drag to the left did not run the swipeLeft listener", log)
        xdotool("mousemove", width // 2, height // 2, "click", 1)
        if not wait_for(shows(BLACK), 20):
            fail("back from the swiped slide", log)

        # A long press: held until its listener runs, as a finger would be. The player times the
        # press itself; on a loaded machine it may take the press in later than it was made.
        xdotool("mousemove", int(width * 0.15), int(height * 0.8), "mousedown", 1)
        held = wait_for(shows(YELLOW), 20)
        xdotool("mouseup", 1)
        if not held:
            fail("a long press did not run the longpress listener", log)
        xdotool("mousemove", width // 2, height // 2, "click", 1)
        if not wait_for(shows(BLACK), 20):
            fail("back from the held slide", log)

        # A double click fills the screen with the draggable picture; another puts it back.
        xdotool("mousemove", int(width * 0.85), int(height * 0.15), "click", "--repeat", 2, "--delay", 80, 1)
        if not wait_for(shows(GREEN), 20):
            fail("a double click did not make the picture fill the screen", log)
        xdotool("mousemove", width // 2, height // 2, "click", "--repeat", 2, "--delay", 80, 1)
        if not wait_for(shows(BLACK), 20):
            fail("a second double click did not put the picture back", log)
        if not near(colour_at(0.85, 0.15), GREEN):
            fail("the picture is not back in its place", log)
        if process.poll() is not None:
            fail("the player ended with %s" % process.returncode, log)
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
        for helper in (web, peer):
            helper.terminate()
            helper.wait(10)
        web_log.close()
        shutil.rmtree(work, ignore_errors=True)
    print("touch: button, swipe, long press and double click run their listeners")


if __name__ == "__main__":
    main()
