#!/usr/bin/env python3
"""The player program plays examples/WebDemo, its pages served by the demo's own serve script on
127.0.0.1:8090: the page comes on screen full-screen, its pop-up button opens a pop-up over 90 %
of the screen that its lower close button closes, a mouse drag scrolls the page, and its "Next
slide" button moves the show on to the next slide. The console (the journal) has the engine's start
banner only when the settings log every level. The pointer is xdotool's, in the player's window.

Usage: web_demo_screen_test.py <oblanto binary> <examples/WebDemo>   (under tests/support/with-xvfb)
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1920, 1080
HEADER = (0x2A, 0x6F, 0x97)
POPUP = (0xF4, 0xA2, 0x61)
AFTER = (0x1E, 0x3A, 0x5A)


def fail(message, log=None):
    print("FAIL:", message)
    if log and os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            print(f.read()[-4000:])
    sys.exit(1)


# The first line of the web engine's start banner on the console.
BANNER = "qt.webenginecontext:"


def console(log):
    with open(log, encoding="utf-8", errors="replace") as f:
        return f.read()


def pixel(x, y):
    """One pixel of the X root window, from ImageMagick."""
    out = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "rgb:-"],
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return tuple(out[:3])


def near(a, b, tolerance=24):
    return len(a) == 3 and all(abs(p - q) <= tolerance for p, q in zip(a, b))


def wait_for(condition, limit):
    end = time.time() + limit
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.25)
    return condition()


def serving():
    try:
        with socket.create_connection(("127.0.0.1", 8090), timeout=5):
            return True
    except OSError:
        return False


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)
    time.sleep(0.15)


def click(x, y):
    xdotool("mousemove", x, y)
    xdotool("click", 1)


def drag(x, y0, y1, steps=8):
    xdotool("mousemove", x, y0)
    xdotool("mousedown", 1)
    for i in range(1, steps + 1):
        xdotool("mousemove", x, y0 + (y1 - y0) * i // steps)
    xdotool("mouseup", 1)


def in_own_namespace():
    """Runs this script again in a network namespace of its own, with its loopback up, where no
    other test's server holds the demo's port or the player's API port (root only)."""
    if os.environ.get("OBLANTO_WEB_DEMO_NETNS") == "1" or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    env = dict(os.environ, OBLANTO_WEB_DEMO_NETNS="1")
    script = 'ip link set lo up && exec "$0" "$@"'
    result = subprocess.run(["unshare", "--net", "sh", "-c", script, sys.executable, os.path.abspath(__file__)]
                            + sys.argv[1:], env=env)
    sys.exit(result.returncode)


def main():
    in_own_namespace()
    player, demo = sys.argv[1], os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="oblanto-web-demo-")
    env = dict(os.environ, OBLANTO_HOME=os.path.join(work, "home"), XDG_RUNTIME_DIR=os.path.join(work, "run"),
               QT_QPA_PLATFORM="xcb", OBLANTO_DEFAULT_CONTENT=demo, QTWEBENGINE_DISABLE_SANDBOX="1")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    log = os.path.join(work, "stderr")
    server = subprocess.Popen([os.path.join(demo, "serve")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_for(serving, 60):
        server.kill()
        fail("the demo's serve script did not listen on 127.0.0.1:8090")
    with open(log, "wb") as err:
        process = subprocess.Popen([player], env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        if not wait_for(lambda: near(pixel(1800, 20), HEADER), 90):
            fail("the demo page did not come on screen; top right %s" % (pixel(1800, 20),), log)
        # The journal (the console) gets no start banner of the engine.
        if BANNER in console(log):
            fail("the web engine's start banner reached the console", log)

        click(680, 305)  # "Open pop-up"
        if not wait_for(lambda: near(pixel(WIDTH // 2, HEIGHT // 2), POPUP), 30):
            fail("no pop-up in the middle of the screen; %s" % (pixel(WIDTH // 2, HEIGHT // 2),), log)
        if not near(pixel(60, 40), HEADER):
            fail("the pop-up covers more than 90 %% of the screen; %s at its edge" % (pixel(60, 40),))
        # The lower close button sits on the pop-up's lower right corner (96 + 1728, 54 + 972).
        click(1824, 1026)
        if not wait_for(lambda: not near(pixel(WIDTH // 2, HEIGHT // 2), POPUP), 30):
            fail("the close button did not close the pop-up", log)

        drag(1500, 800, 300)
        if not wait_for(lambda: not near(pixel(1800, 20), HEADER), 30):
            fail("a drag did not scroll the page; top right %s" % (pixel(1800, 20),), log)
        drag(1500, 300, 900)
        if not wait_for(lambda: near(pixel(1800, 20), HEADER), 30):
            fail("a drag down did not scroll the page back", log)

        click(240, 305)  # "Next slide"
        if not wait_for(lambda: near(pixel(5, 5), AFTER, 4), 30):
            fail("the page's next button did not move the show on; corner %s" % (pixel(5, 5),), log)
        if process.poll() is not None:
            fail("the player ended with %s" % process.returncode, log)
        process.send_signal(signal.SIGTERM)
        process.wait(60)

        # Stopped while a page is on screen, the player ends in order (it once crashed in the web
        # engine's shutdown, after the views' engine had gone). With every level logged, the
        # console has the engine's banner.
        settings = os.path.join(env["OBLANTO_HOME"], "config", "settings.json")
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w", encoding="utf-8") as f:
            f.write('{"advancedLogging": true}')
        before = len(console(log))
        with open(log, "ab") as err:
            process = subprocess.Popen([player], env=env, stdout=subprocess.DEVNULL, stderr=err)
        if not wait_for(lambda: near(pixel(1800, 20), HEADER), 90):
            fail("the page did not come back on screen; top right %s" % (pixel(1800, 20),), log)
        if not wait_for(lambda: BANNER in console(log)[before:], 30):
            fail("with every level logged the console has no banner of the web engine", log)
        process.send_signal(signal.SIGTERM)
        try:
            status = process.wait(60)
        except subprocess.TimeoutExpired:
            fail("the player did not stop within a minute of SIGTERM", log)
        if status != 0:
            fail("the player stopped with %s on SIGTERM while a page was on screen" % status, log)
    finally:
        for p in (process, server):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(20)
                except subprocess.TimeoutExpired:
                    p.kill()
        subprocess.run(["rm", "-rf", work], check=False)
    print("web demo: page on screen, pop-up opened and closed, drags scroll, next moves the show on, stops in order")


if __name__ == "__main__":
    main()
