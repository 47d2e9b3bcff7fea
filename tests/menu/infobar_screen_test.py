#!/usr/bin/env python3
"""The player program with "infobar" on in its settings, against the fake management server, on a
still screen (no content: the starry sky), under a private X server: the top bar shows the serial
number at its place, the clock ticks (two screens a second apart differ only in the clock's box),
and the server's task "systeminfooff" takes the bars away at once and stores "infobar" false. With
the content area shifted 200 px right of the window's edge, the bars lie only over the part the
window shows.

Usage: infobar_screen_test.py <oblanto binary>   (under tests/support/with-xvfb, 1920x1080)
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from player_harness import (FakeServer, Player, answer, fail, put_object, screen_pixels, start_s3rver,  # noqa: E402
                            wait_for, write_json)

W, H = 1920, 1080
P = min(W, H) * 0.025                 # the bars' margin
S2 = min(W, H) * 0.055 * 0.85         # the bars' height
S1 = min(W, H) * 0.05 * 0.5 * 0.85    # the text size
BADGE = S2 * 0.8
CLOCK_RIGHT = W - P - S2 * 0.1 - BADGE - W * 0.005
CLOCK_BOX = (int(CLOCK_RIGHT - S1 * 4.6) - 3, int(P) - 1, int(CLOCK_RIGHT) + 4, int(P + S2) + 2)


class Shot:
    def __init__(self):
        self.width, self.height, self.data = screen_pixels()

    def at(self, x, y):
        i = 3 * (int(y) * self.width + int(x))
        return tuple(self.data[i:i + 3])

    def bright(self, box):
        """Near-white pixels in the box: the bars' texts (the sky's stars are few and small)."""
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if min(self.at(x, y)) >= 190)


def serial_box(left):
    """Where the serial number's first characters lie in a top bar that starts at `left`."""
    x = int(left + W * 0.015)
    return (x, int(P + S2 * 0.2), x + 220, int(P + S2 * 0.8))


def fill_width(shot):
    """How far the download fill reaches from the bottom bar's leading end (0: no fill)."""
    y = int(H - P - S2 / 2)
    x = int(P + 30)  # past the rounded end
    start = x
    while x < W - P - S2 and min(shot.at(x, y)) >= 100:
        x += 1
    return x - start


def start(binary, work, server, settings, env=None):
    content = os.path.join(work, "no-content")
    os.makedirs(content, exist_ok=True)
    player = Player(binary, work, server.url, managed={"MDMSerial": "INFOBAR-E2E"},
                    extra_env=dict({"OBLANTO_DEFAULT_CONTENT": content}, **(env or {})))
    write_json(player.settings_file(), dict(player.settings(), **settings))
    player.start()
    return player


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-infobar-")
    server = player = store = None
    try:
        server = FakeServer(os.path.join(work, "server"), {"answers": [answer()]})
        player = start(binary, os.path.join(work, "full"), server, {"infobar": True})
        if not wait_for(lambda: Shot().bright(serial_box(P)) >= 150, 90):
            fail("no serial number in the top bar (%d bright pixels)" % Shot().bright(serial_box(P)), player.stderr)

        # A second later only the clock's box has changed. The sky behind the bars is decoded off the
        # main thread and may come in after the bars: the first pairs may differ elsewhere too.
        x0, y0, x1, y1 = CLOCK_BOX

        def outside(a, b):
            return [(x, y) for y in range(a.height) for x in range(a.width)
                    if a.data[3 * (y * W + x):3 * (y * W + x) + 3] != b.data[3 * (y * W + x):3 * (y * W + x) + 3]
                    and not (x0 <= x < x1 and y0 <= y < y1)]
        deadline = time.time() + 30
        first, changes = Shot(), None
        while time.time() < deadline:
            later = wait_for(lambda: (lambda s: s if s.data != first.data else None)(Shot()), 5)
            if not later:
                fail("the screen did not change within 5 s: the clock does not tick", player.stderr)
            changes = outside(first, later)
            if not changes:
                break
            first = later
        if changes:
            fail("the screen changed outside the clock's box %s, e.g. at %s" % (CLOCK_BOX, changes[:5]), player.stderr)
        shown = Shot().bright(serial_box(P))

        # The server switches the bars off: they are gone once the task is reported done.
        task = {"uuid": "off-1", "tasktype": "systeminfooff", "taskdone": 0, "date": time.time() * 1000}
        server.set_script({"answers": [answer([task])]})
        if not wait_for(lambda: (server.reported("off-1") or {}).get("taskdone") == 1, 60):
            fail("systeminfooff was not reported done: %s" % server.reported("off-1"), player.stderr)
        # Gone with the next frame the player draws (a loaded machine may take a moment for it).
        settled = wait_for(lambda: (lambda n: [n] if n * 4 <= shown else None)(Shot().bright(serial_box(P))), 3)
        gone = settled[0] if settled else Shot().bright(serial_box(P))
        if gone * 4 > shown:
            fail("the bars stayed after systeminfooff (%d bright pixels, %d with the bars)" % (gone, shown),
                 player.stderr)
        if player.settings().get("infobar") is not False:
            fail("systeminfooff did not store \"infobar\" false: %s" % player.settings().get("infobar"))
        player.stop()

        # The content area 200 px right of the window's edge: the bars begin there.
        server.set_script({"answers": [answer()]})
        player = start(binary, os.path.join(work, "shifted"), server,
                       {"infobar": True, "display_0_isFullscreen": False, "display_0_origin_x": 200})
        visible = W - 200
        p = min(visible, H) * 0.025
        if not wait_for(lambda: Shot().bright(serial_box(200 + p)) >= 150, 90):
            fail("no serial number at the shifted bar's start (%d bright pixels)" % Shot().bright(serial_box(200 + p)),
                 player.stderr)
        s = Shot()
        if s.bright((0, 0, 200, H)) > 0:
            fail("something bright left of the content area: %d pixels" % s.bright((0, 0, 200, H)), player.stderr)
        # The clock badge still ends at the window's right edge, less the margin.
        badge_right = W - p - min(visible, H) * 0.04675 * 0.1
        if min(s.at(badge_right - 4, p + min(visible, H) * 0.04675 / 2)) < 100:
            fail("no clock badge at the window's right edge: %s" % (s.at(badge_right - 4, p + 25),), player.stderr)
        player.stop()

        # A real download: 100 objects of 1 MB from s3rver. The fill grows while it runs and goes
        # when it ends.
        store, endpoint = start_s3rver(os.path.join(work, "s3"))
        blob = os.path.join(work, "blob.bin")
        for i in range(100):
            with open(blob, "wb") as f:
                f.write(os.urandom(1 << 20))
            put_object(endpoint, "groups/G7/media/part-%02d.bin" % i, blob)
        with open(blob, "w") as f:
            f.write("v1")
        put_object(endpoint, "groups/G7/timestamp", blob)
        credentials = {"key": "S3RVER", "secret": "S3RVER", "token": "SESSION-TOKEN",
                       "expires": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(time.time() + 86400)),
                       "region": "eu-central-1", "folder": "groups/G7", "bucket": "content"}
        download = {"uuid": "dl-7", "tasktype": "contentdownload", "taskid": "G7", "taskdone": 0,
                    "date": time.time() * 1000, "definition": {}}
        server.set_script({"routes": {"/1.0/s3credentials/": [{"status": 200, "payload": credentials}]},
                           "answers": [answer()]})
        player = start(binary, os.path.join(work, "download"), server, {"infobar": True},
                       {"OBLANTO_S3_ENDPOINT": endpoint})
        if not wait_for(lambda: Shot().bright(serial_box(P)) >= 150, 90):
            fail("no bars before the download", player.stderr)
        server.set_script({"routes": {"/1.0/s3credentials/": [{"status": 200, "payload": credentials}]},
                           "answers": [answer([download], contentgroups=["G7"])]})
        widths = []
        done = lambda: (server.reported("dl-7") or {}).get("taskdone", 0) != 0
        deadline = time.time() + 120
        while not done() and time.time() < deadline:
            widths.append(fill_width(Shot()))
        state = server.reported("dl-7") or {}
        if state.get("taskdone") != 1:
            fail("the download did not end well: %s" % state, player.stderr)
        # A loaded machine may take only a few screens while the download runs: at least one shows a
        # part of the bar filled, and the fill never shrinks while the download runs.
        full = int(W - P - S2) - int(P + 30)
        partial = [w for w in widths if 0 < w < full]
        seen = [w for w in widths if w > 0]
        if not partial or seen != sorted(seen):
            fail("the fill did not grow during the download: %s" % widths, player.stderr)
        if not wait_for(lambda: [1] if fill_width(Shot()) == 0 else None, 10):
            fail("the fill stayed after the download: %d px" % fill_width(Shot()), player.stderr)
        player.stop()
        print("OK")
    finally:
        if player:
            player.kill()
        if server:
            server.stop()
        if store:
            store.kill()
            store.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
