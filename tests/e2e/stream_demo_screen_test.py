#!/usr/bin/env python3
"""The stream demo (examples/StreamDemo) started as the README writes it: scripts/serve-demo-stream
in the background and `demo StreamDemo` at once. The stream's frames (ten red and green blocks that
spell the frame's number, across the middle band of the screen) come, and while they play the
programme guide slides up over the lower part, its white title and description drawn there, and
down again. The server then goes (the frames stop) and comes back: the stream plays again by a
later round of its slide. Runs in a network namespace of its own (the demo's ports are fixed).

Usage: stream_demo_screen_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from default_content_screen_test import pixel, screen  # noqa: E402
from player_harness import (SOURCE, Started, end_processes, fail, readme_demo, rerun_in_own_network_namespace,  # noqa: E402
                            start_readme_line, wait_for)

WIDTH, HEIGHT = 1920, 1080
# The clip is 320 x 64, fitted to the width: its band is 384 high in the middle of the screen.
BAND_TOP, BAND_BOTTOM = (HEIGHT - 384) // 2, (HEIGHT + 384) // 2
# The guide: 96 % of the width and a third of the height above the bottom margin; its texts right
# of the logo box.
GUIDE = (500, BAND_BOTTOM + 10, 1850, HEIGHT - 50)


def frame_number(shot):
    """The number the ten blocks spell (red: bit set), None when no stream frame is on screen."""
    n = 0
    for k in range(10):
        r, g, b = pixel(shot, int(WIDTH * (k + 0.5) / 10), HEIGHT // 2)
        if r > 150 and g < 100 and b < 100:
            n |= 1 << k
        elif not (g > 150 and r < 100 and b < 100):
            return None
    return n


def guide_text(shot):
    """How many white points the guide's texts put below the stream's band (black without it)."""
    x0, y0, x1, y1 = GUIDE
    return sum(1 for y in range(y0, y1, 3) for x in range(x0, x1, 3) if min(pixel(shot, x, y)) > 200)


def serve(log):
    """scripts/serve-demo-stream, as the README's `scripts/serve-demo-stream &`, in a process group of
    its own so that it goes with its servers."""
    with open(log, "a") as out:
        return subprocess.Popen(["bash", "-c", "scripts/serve-demo-stream"], cwd=SOURCE, stdout=out,
                                stderr=subprocess.STDOUT, start_new_session=True)


def stop_serving(server):
    if server and server.poll() is None:
        os.killpg(server.pid, signal.SIGTERM)
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(server.pid, signal.SIGKILL)


def main():
    rerun_in_own_network_namespace("OBLANTO_STREAM_DEMO_NETNS")
    binary = sys.argv[1]
    for tool in ("cvlc", "ffmpeg", "import"):
        if not shutil.which(tool):
            fail("%s is not installed (scripts/install-deps)" % tool)
    work = tempfile.mkdtemp(prefix="oblanto-stream-demo-")
    server = shell = player = None
    try:
        function, command = readme_demo("StreamDemo")
        log = os.path.join(work, "player.log")
        server_log = os.path.join(work, "server.log")
        server = serve(server_log)
        shell = start_readme_line(function, command, binary, work, log)
        player = Started(shell)
        if not wait_for(player.find, 120):
            fail("the README's line started no player", log)

        # The stream and, over it, the guide; then the guide gone while the stream plays on.
        numbers = set()

        def stream_with_guide():
            shot = screen()
            n = frame_number(shot)
            if n is not None:
                numbers.add(n)
            return n is not None and guide_text(shot) > 200
        if not wait_for(stream_with_guide, 150):
            shot = screen()
            fail("no guide over the stream: frame %s, %d white points in the guide's place, frames seen %d" % (
                frame_number(shot), guide_text(shot), len(numbers)), log)
        if not wait_for(lambda: frame_number(screen()) is not None and guide_text(screen()) == 0, 30):
            fail("the guide did not slide down: %d white points in its place" % guide_text(screen()), log)
        if len(numbers) < 2 and not wait_for(lambda: len(numbers | {frame_number(screen())} - {None}) >= 2, 20):
            fail("the stream's frames do not move on: %s" % numbers, log)

        # The server goes: the last frame stays (or the tuning slide's black comes); then the server
        # comes back and a later round of the slide opens the stream again.
        stop_serving(server)

        def still():
            first = frame_number(screen())
            time.sleep(3)
            return first == frame_number(screen())
        if not wait_for(still, 60):
            fail("the stream's frames moved on without its server", log)
        server = serve(server_log)
        seen = set()

        def playing_again():
            n = frame_number(screen())
            if n is not None:
                seen.add(n)
            return len(seen) >= 3
        if not wait_for(playing_again, 120):
            fail("the stream did not play again after its server came back: frames %s" % seen, log)
        print("by the README's lines: the stream with its guide sliding up and down over it, and the stream "
              "again after its server went and came back")
    finally:
        if player and player.pid:
            try:
                player.send_signal(signal.SIGTERM)
            except ProcessLookupError:
                pass
        end_processes(shell)
        stop_serving(server)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
