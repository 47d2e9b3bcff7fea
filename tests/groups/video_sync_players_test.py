"""Two players of one sync group in two network namespaces on one X server, both showing a
frame-numbered clip of 60 s at 60 fps (scripts/make-frame-clip) as a synchronised video, each
full-screen on a nested screen of its own shown beside the other on the display: the slave
starts 3 s after the master, and once it has corrected, grabs of the display show both screens
with the same frame number: a median difference of two frames at most, and within four frames in
most grabs (each nested screen reaches the display on a tick of its own, a loaded one later). The video paused on
the master through its local API holds on both at the same frame, and resumed plays on in step
on both; a picture that the slide shows only 20 s after its start, announced by the master,
comes on both screens at once, not by the slave's own later timer (x11grab at 60 grabs a second).

    video_sync_players_test.py <oblanto>
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sync_players  # noqa: E402
from sync_players import FrameLog, Namespaces  # noqa: E402

import player_harness  # noqa: E402
from player_harness import fail, wait_for  # noqa: E402

W, H = 480, 270
PLACES = {"a": 0, "b": 490}
MARK_DELAY = 20  # s after the slide's start
MARK_Y = H // 10  # a row through the picture, above the frame number's blocks

# The synchronised clip and, over its top fifth, a blue picture of its own sync id that comes
# MARK_DELAY s after the slide starts.
MARK = """    <content id="n1-mark">
      <params name="n1-mark" syncid="mark">
        <time durationtype="calculated" childplayback="" duration="0" start="true" delay="%d" loop="false"/>
        <position type="relative" x="0" y="0" z="1" width="1" height="0.2"/>
      </params>
      <data type="image" media_file="mark.png"/>
    </content>
""" % MARK_DELAY
SLIDE = sync_players.VIDEO_SLIDE.replace("  </subelements>", MARK + "  </subelements>")


def skip(message):
    print("SKIP:", message)
    sys.exit(77)


def grab():
    width, _, pixels = player_harness.screen_pixels()
    return tuple(sync_players.frame_number(pixels, width, PLACES[p], 0, W, H) for p in ("a", "b"))


apart = sync_players.frames_apart


def blue(pixels, i):
    r, g, b = pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]
    return b > 150 and r < 100 and g < 100


class MarkWatch:
    """x11grab of both screens from the row MARK_Y down to the clip's frame number, at 60 grabs a
    second: for each screen the time and the grab in which it first shows the blue picture, and the
    frame of the clip it shows with it (the first such grab whose number reads)."""

    def __init__(self):
        self.width = 970
        self.rows = H // 2 - MARK_Y + 1
        self.size = self.width * self.rows * 3
        self.first = {}
        self.frame = {}
        self.grabs = 0
        self.process = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-framerate", "60", "-video_size",
             "%dx%d" % (self.width, self.rows), "-i", os.environ["DISPLAY"] + "+0,%d" % MARK_Y, "-fps_mode",
             "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            data = self.process.stdout.read(self.size)
            if len(data) < self.size:
                return
            self.grabs += 1
            t = time.monotonic()
            for p, left in PLACES.items():
                if p in self.frame or not blue(data, left + W // 2):
                    continue
                if p not in self.first:
                    self.first[p] = (t, self.grabs)
                number = sync_players.frame_number(data, self.width, left, -MARK_Y, W, H)
                if number is not None:
                    self.frame[p] = number

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self.thread.join(5)


def api(ns, letter, path):
    r = subprocess.run(ns.exec_prefix(letter) + ["curl", "-s", "--max-time", "20", "-o", "/dev/null", "-w",
                                                 "%{http_code}", "http://127.0.0.1:8005" + path], capture_output=True)
    return int(r.stdout or 0)


def still_together():
    """Two grabs a quarter of a second apart in which both show one and the same frame."""
    first = grab()
    if first[0] is None or first[0] != first[1]:
        return False
    time.sleep(0.25)  # the stillness is what is looked for: a moving clip passes 15 frames
    return grab() == first


def main():
    binary = sys.argv[1]
    if os.geteuid() != 0:
        skip("network namespaces need root")
    for tool in ("ip", "ffmpeg", "import", "Xephyr", "xdpyinfo", "curl"):
        if not shutil.which(tool):
            fail("%s is not installed (scripts/install-deps, scripts/install-test-tools)" % tool)
    work = tempfile.mkdtemp(prefix="oblanto-video-sync-")
    ns = Namespaces(["a", "b"])
    a = b = None
    screens = []
    watch = None
    try:
        content = sync_players.video_content(work)
        group = os.path.join(content, "syncdemo")
        with open(os.path.join(group, "slides", "n1.xml"), "w", encoding="utf-8") as f:
            f.write(SLIDE)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=64x16",
                        "-frames:v", "1", os.path.join(group, "media", "mark.png")], check=True)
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
        watch = MarkWatch()

        # The slave corrects: five grabs in a row within two frames (each nested screen reaches the
        # display on a tick of its own, a frame late at times). A loaded machine takes its time to
        # start the slave, load its clip and seek it: 25 s on two cores at three tests a core, more
        # than 30 s in a full run at load about 95, so the wait is bounded at 120 s.
        def settled():
            run = 0
            while run < 5:
                na, nb = grab()
                if na is None or nb is None or apart(na, nb) > 2:
                    return False
                run += 1
            return True

        if not wait_for(settled, 120):
            fail("the slave did not catch up with the master (grab %r)" % (grab(),), b.stderr)
        print("the slave caught up %.1f s after its start" % (time.monotonic() - started))

        # From then on the grabs show the same frame on both, within a frame or two; a slave left
        # to itself would be 180 frames behind. How close is the sync benchmark's to judge: a loaded
        # machine draws either nested screen a few frames late at times.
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
        near = sum(1 for d in grabs if d <= 4)
        if median > 2 or near < 0.7 * len(grabs):
            fail("the windows drifted apart: %r" % grabs, b.stderr)
        if "cannot be played" in b.log_text() or "cannot be played" in a.log_text():
            fail("a player could not play the clip", b.stderr)

        # Paused on the master from outside: both hold one and the same frame.
        if api(ns, "a", "/pause?id=n1-clip") != 200:
            fail("the master's API did not pause the clip", a.stderr)
        if not wait_for(still_together, 20):
            fail("the paused players do not hold the same frame (grab %r)" % (grab(),), b.stderr)
        held = grab()
        print("paused at frame %d on both" % held[0])
        # Resumed: both play on from there, in step.
        if api(ns, "a", "/resume?id=n1-clip") != 200:
            fail("the master's API did not resume the clip", a.stderr)
        if not wait_for(lambda: all(n is not None and n != h for n, h in zip(grab(), held)), 20):
            fail("the clip did not play on after resuming (grab %r)" % (grab(),), b.stderr)
        resumed = time.monotonic()
        if not wait_for(settled, 30):
            fail("the players did not play on in step after resuming (grab %r)" % (grab(),), b.stderr)
        print("in step %.1f s after resuming" % (time.monotonic() - resumed))

        # The delayed picture: on both within a frame, the slave's brought by the master's
        # announcement (its own slide started later).
        if not wait_for(lambda: len(watch.frame) == 2, MARK_DELAY + 60):
            fail("the delayed picture did not come on both screens: %r %r" % (watch.first, watch.frame), b.stderr)
        watch.stop()
        (ta, ga), (tb, gb) = watch.first["a"], watch.first["b"]
        fa, fb = watch.frame["a"], watch.frame["b"]
        print("the delayed picture came %d grabs (%.0f ms) apart, of %d grabs, with frames %d and %d of the clip" % (
            gb - ga, (tb - ta) * 1000, watch.grabs, fa, fb))
        announced = [r for r in FrameLog(b.frame_log).receives if r[1] == "play_component" and r[2] == "mark"]
        if not announced:
            fail("the slave did not hear the master announce the delayed picture", b.stderr)
        # The slave's own slide started 3 s later, so its own timer would bring the picture about
        # 180 frames of the clip after the master's. Each screen is judged by the frame of the clip
        # it shows the picture with, which the two players keep in step: a loaded machine brings
        # either screen to the display late at times, by up to a second (the grabs apart, printed
        # above), but both players show the picture with the same frame.
        if apart(fa, fb) > 15:
            fail("the delayed picture came %d frames of the clip apart" % apart(fa, fb), b.stderr)
        for p in (b, a):
            if p.stop() != 0:
                fail("a player did not end cleanly", p.stderr)
        print("PASS")
    finally:
        if watch:
            watch.stop()
        for p in (a, b):
            if p and p.process and p.process.poll() is None:
                p.kill()
        for screen in screens:
            screen.stop()
        ns.remove()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
