#!/usr/bin/env python3
"""The player program plays examples/DynamicDemo as its README starts it, the feed served by the
demo's own serve script on 127.0.0.1:8765: the feed's pictures come one after the other over the
component, and below them the page dots, one a picture, each at most 8 pixels across, black but
for the white one of the shown picture, which moves on with the pictures, on a dark pane.

With "late" (in a network namespace of its own), the player starts first, as when the README's two
commands are typed at once: its asks of the feed fail, the serve script starts 3 s after the first
failure, and the pictures come all the same.

Usage: dynamic_demo_screen_test.py <oblanto binary> <examples/DynamicDemo> [late]   (under tests/support/with-xvfb)
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import end_processes, fail, screen_pixels, wait_for  # noqa: E402

# The feed's pictures by the colour ImageMagick gives their names.
COLOURS = {"red": (255, 0, 0), "green": (0, 128, 0), "blue": (0, 0, 255), "orange": (255, 165, 0),
           "purple": (128, 0, 128)}
# The component covers the top 85 % of the screen; the dots' pane is centred at 90 % of that.
COMPONENT_HEIGHT = 0.85


def near(a, b, tolerance=24):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def serving():
    try:
        with socket.create_connection(("127.0.0.1", 8765), timeout=5):
            return True
    except OSError:
        return False


def look():
    """(the picture's colour name or None, the dots as [(x, is white)] left to right, their widest
    width) in a screenshot."""
    width, height, data = screen_pixels()

    def rgb(x, y):
        i = (y * width + x) * 3
        return data[i], data[i + 1], data[i + 2]

    # The picture's colour, away from its white label.
    probe = rgb(width // 2, int(height * COMPONENT_HEIGHT * 0.25))
    picture = next((name for name, colour in COLOURS.items() if near(probe, colour)), None)
    # The dots: runs of black or white along the pane's middle row.
    row = int(height * COMPONENT_HEIGHT * 0.9)
    dots, run, widest = [], None, 0
    for x in range(width // 4, 3 * width // 4):
        p = rgb(x, row)
        kind = "white" if min(p) > 200 else "black" if max(p) < 40 else None
        if run and run[1] != kind:
            dots.append((run[0], run[1] == "white"))
            widest = max(widest, x - run[0])
            run = None
        if kind and not run:
            run = (x, kind)
    return picture, dots, widest


def main():
    binary, demo = sys.argv[1], sys.argv[2]
    late = sys.argv[3:] == ["late"]
    work = tempfile.mkdtemp(prefix="oblanto-dynamic-demo-")
    server = player = None

    def serve():
        started = subprocess.Popen([os.path.join(demo, "serve")], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        if not wait_for(serving, 30):
            fail("the demo's serve script did not serve on 127.0.0.1:8765")
        return started

    try:
        if late and serving():
            # Only where the test could not have a network namespace of its own.
            print("SKIP: something else serves 127.0.0.1:8765")
            sys.exit(77)
        if not late:
            server = serve()
        log = os.path.join(work, "player.log")
        env = dict(os.environ, OBLANTO_HOME=os.path.join(work, "home"), OBLANTO_DEFAULT_CONTENT=demo,
                   QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=os.path.join(work, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        with open(log, "w") as out:
            player = subprocess.Popen([binary], env=env, stdout=out, stderr=subprocess.STDOUT)
        if late:
            def failed():
                with open(log, encoding="utf-8", errors="replace") as f:
                    return "Error parsing remote folder: " in f.read()
            if not wait_for(failed, 60):
                fail("the player never asked for the feed before its server started", log)
            time.sleep(3)
            server = serve()

        seen, whites_at = set(), set()  # the pictures, the places of the white dot

        def pictures_with_dots():
            picture, dots, widest = look()
            if picture is None:
                return False
            if len(dots) != len(COLOURS):
                return False
            whites = [i for i, (_, white) in enumerate(dots) if white]
            if len(whites) != 1:
                fail("%d white dots under the %s picture: %s" % (len(whites), picture, dots))
            if widest > 9:
                fail("a dot %d pixels wide: %s" % (widest, dots))
            seen.add(picture)
            whites_at.add(whites[0])
            return len(seen) >= 3 and len(whites_at) >= 3

        if not wait_for(pictures_with_dots, 120):
            picture, dots, _ = look()
            fail("pictures seen with five dots: %s, the white one at %s; now the %s picture over %d dots %s"
                 % (sorted(seen), sorted(whites_at), picture, len(dots), dots), log)
        print("pictures %s, five dots under each, the white one at %s%s" % (
            sorted(seen), sorted(whites_at), ", the feed served 3 s after the player's first ask failed" if late else ""))
    finally:
        if server and server.poll() is None:
            os.killpg(server.pid, 15)
            server.wait(timeout=10)
        end_processes(player)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
