"""Two players of one sync group in two network namespaces on one X server, both showing a
frame-numbered clip of 60 s at 60 fps (scripts/make-frame-clip) as a synchronised video, each
full-screen on a nested screen of its own shown beside the other on the display: the slave
starts 3 s after the master, and once it has corrected, grabs of the display show both screens
with the same frame number: a median difference of one frame at most, and within two frames in
most grabs (each nested screen reaches the display on a tick of its own).

    video_sync_players_test.py <oblanto>
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sync_players  # noqa: E402
from sync_players import Namespaces  # noqa: E402

import player_harness  # noqa: E402
from player_harness import fail, wait_for  # noqa: E402

W, H = 480, 270
PLACES = {"a": 0, "b": 490}


def skip(message):
    print("SKIP:", message)
    sys.exit(77)


def grab():
    width, _, pixels = player_harness.screen_pixels()
    return tuple(sync_players.frame_number(pixels, width, PLACES[p], 0, W, H) for p in ("a", "b"))


apart = sync_players.frames_apart


def main():
    binary = sys.argv[1]
    if os.geteuid() != 0:
        skip("network namespaces need root")
    for tool in ("ip", "ffmpeg", "import", "Xephyr", "xdpyinfo"):
        if not shutil.which(tool):
            fail("%s is not installed (scripts/install-deps, scripts/install-test-tools)" % tool)
    work = tempfile.mkdtemp(prefix="oblanto-video-sync-")
    ns = Namespaces(["a", "b"])
    a = b = None
    screens = []
    try:
        content = sync_players.video_content(work)
        players = []
        for letter in "ab":
            screen = sync_players.NestedScreen(PLACES[letter], 0, W, H, letter.upper(),
                                               os.path.join(work, "xephyr-%s.log" % letter))
            screens.append(screen)
            players.append(sync_players.make_player(binary, os.path.join(work, letter), ns.names[letter],
                                                    sync_players.sync_settings(letter == "a", window=None), content,
                                                    extra_env={"DISPLAY": screen.display}))
        a, b = players
        a.start()
        # The slave starts once the master has played 3 s of the clip.
        if not wait_for(lambda: (grab()[0] or 0) >= 180, 90):
            fail("the master did not play the clip (shows %r)" % (grab(),), a.stderr)
        b.start()
        started = time.monotonic()

        # Within 30 s of its start the slave has corrected: five grabs in a row within two frames
        # (each nested screen reaches the display on a tick of its own, a frame late at times).
        def settled():
            run = 0
            while run < 5:
                na, nb = grab()
                if na is None or nb is None or apart(na, nb) > 2:
                    return False
                run += 1
            return True

        if not wait_for(settled, 30):
            fail("the slave did not catch up with the master (grab %r)" % (grab(),), b.stderr)
        print("the slave caught up %.1f s after its start" % (time.monotonic() - started))

        # From then on nearly every grab shows the same frame on both, within one.
        grabs = []
        end = time.monotonic() + 8
        while time.monotonic() < end:
            na, nb = grab()
            if na is not None and nb is not None:
                grabs.append(apart(na, nb))
        if len(grabs) < 10:
            fail("only %d grabs showed both numbers" % len(grabs))
        close = sum(1 for d in grabs if d <= 2)
        median = sorted(grabs)[len(grabs) // 2]
        print("%d grabs: median difference %d, %d within two frames, largest %d" % (
            len(grabs), median, close, max(grabs)))
        if median > 1 or close < 0.8 * len(grabs):
            fail("the windows drifted apart: %r" % grabs, b.stderr)
        if "cannot be played" in b.log_text() or "cannot be played" in a.log_text():
            fail("a player could not play the clip", b.stderr)
        for p in (b, a):
            if p.stop() != 0:
                fail("a player did not end cleanly", p.stderr)
        print("PASS")
    finally:
        for p in (a, b):
            if p and p.process and p.process.poll() is None:
                p.kill()
        for screen in screens:
            screen.stop()
        ns.remove()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
