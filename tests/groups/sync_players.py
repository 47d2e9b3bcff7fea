"""Players of one sync group in network namespaces of their own, joined by veth pairs, drawing on
one X server or each on a screen of its own; and what their frame logs (OBLANTO_FRAME_LOG) say.
Shared by the end-to-end test, scripts/sync-demo and the benchmark."""

import os
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import player_harness  # noqa: E402

SOURCE = player_harness.SOURCE


def run(*command, check=True):
    return subprocess.run(list(command), check=check, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class Namespaces:
    """Namespaces named <prefix>-<letter>, each joined to the first (the hub) by a veth pair on
    10.231.<n>.0/24, with loopback up and the multicast range routed to the veth, so that a
    datagram to the sync group reaches every other namespace and nothing else."""

    def __init__(self, letters, prefix=None, separate=False):
        """`separate`: each other namespace has a veth pair of its own to the first, on
        10.231.<n>.0/24 (the first .1, the other .2), and the first forwards nothing, so the others
        reach only the first and no datagram passes between them."""
        self.prefix = prefix or "oblsync-%d" % os.getpid()
        self.names = {letter: "%s-%s" % (self.prefix, letter) for letter in letters}
        self.addresses = {}
        self.hub_addresses = {}  # separate: the first's address on each other's pair
        self.separate = separate
        try:
            for letter, name in self.names.items():
                run("ip", "netns", "add", name)
                run("ip", "-n", name, "link", "set", "lo", "up")
            self._join()
        except subprocess.CalledProcessError as e:
            self.remove()
            raise RuntimeError("could not make the namespaces: %s" % e.stderr.decode(errors="replace"))

    def _join(self):
        letters = list(self.names)
        hub = letters[0]
        if len(letters) == 1:
            return
        if self.separate:
            for n, letter in enumerate(letters[1:], start=1):
                inner, outer = "%s%dp" % (self._tag(), n), "%s%dq" % (self._tag(), n)
                run("ip", "link", "add", outer, "netns", self.names[hub], "type", "veth", "peer", "name", inner,
                    "netns", self.names[letter])
                run("ip", "-n", self.names[hub], "addr", "add", "10.231.%d.1/24" % n, "dev", outer)
                run("ip", "-n", self.names[hub], "link", "set", outer, "up")
                self.hub_addresses[letter] = "10.231.%d.1" % n
                self._address(letter, inner, "10.231.%d.2" % n)
            return
        # Two namespaces: one veth pair. More: a bridge in the hub namespace, one port for each.
        if len(letters) == 2:
            a, b = "%sa" % self._tag(), "%sb" % self._tag()
            run("ip", "link", "add", a, "netns", self.names[letters[0]], "type", "veth", "peer", "name", b, "netns",
                self.names[letters[1]])
            for letter, dev, address in ((letters[0], a, "10.231.0.1"), (letters[1], b, "10.231.0.2")):
                self._address(letter, dev, address)
            return
        bridge = "br" + self._tag()
        run("ip", "-n", self.names[hub], "link", "add", bridge, "type", "bridge")
        run("ip", "-n", self.names[hub], "link", "set", bridge, "up")
        for n, letter in enumerate(letters[1:], start=1):
            inner, outer = "%s%dx" % (self._tag(), n), "%s%dy" % (self._tag(), n)
            run("ip", "link", "add", outer, "netns", self.names[hub], "type", "veth", "peer", "name", inner, "netns",
                self.names[letter])
            run("ip", "-n", self.names[hub], "link", "set", outer, "master", bridge)
            run("ip", "-n", self.names[hub], "link", "set", outer, "up")
            self._address(letter, inner, "10.231.0.%d" % (n + 1))
        self._address(hub, bridge, "10.231.0.1")

    def _tag(self):
        return "os%d" % (os.getpid() % 100000)

    def _address(self, letter, dev, address):
        name = self.names[letter]
        run("ip", "-n", name, "addr", "add", address + "/24", "dev", dev)
        run("ip", "-n", name, "link", "set", dev, "up")
        run("ip", "-n", name, "route", "add", "224.0.0.0/4", "dev", dev)
        self.addresses[letter] = address

    def exec_prefix(self, letter):
        return ["ip", "netns", "exec", self.names[letter]]

    def remove(self):
        """Deleting a namespace removes its veths and bridge."""
        for name in self.names.values():
            run("ip", "netns", "del", name, check=False)


class NestedScreen:
    """An X server of its own (Xephyr), shown as a window of width x height at (x, y) on the display
    it is started on. A player draws its full-screen window over the whole of this screen as it
    would over a real one, so that players meant to be seen side by side can be: on one screen
    every player's window covers that screen, whatever part of it the content takes. A grab of the
    outer display sees all the nested screens at once."""

    def __init__(self, x, y, width, height, title, log, limit=60):
        if not shutil.which("Xephyr"):
            raise RuntimeError("Xephyr is not installed (scripts/install-deps)")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xephyr", "-displayfd", str(write_end), "-screen", "%dx%d+%d+%d" % (width, height, x, y), "-nolisten",
             "tcp", "-noreset", "-no-host-grab", "-title", title], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=open(log, "ab"))
        os.close(write_end)
        self.display = None
        try:
            number = b""
            deadline = time.monotonic() + limit
            while not number.endswith(b"\n") and time.monotonic() < deadline and self.process.poll() is None:
                ready, _, _ = select.select([read_end], [], [], 0.5)
                if ready:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        break
                    number += chunk
        finally:
            os.close(read_end)
        if not number.strip().isdigit():
            self.stop()
            raise RuntimeError("Xephyr did not come up (its log: %s)" % log)
        self.display = ":" + number.decode().strip()
        while subprocess.run(["xdpyinfo", "-display", self.display], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, timeout=20).returncode != 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise RuntimeError("Xephyr on %s does not answer (its log: %s)" % (self.display, log))
            time.sleep(0.1)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def sync_settings(master, identifier="demo", window=(0, 0, 480, 270), **more):
    """A player of the group `identifier`; windowed at `window` (x, y, width, height) on its
    screen, or full-screen when `window` is None."""
    settings = {"sync_enabled": True, "sync_master": master, "sync_identifier": identifier,
                "webservices_enabled": True}
    if window is not None:
        x, y, width, height = window
        settings.update({"display_0_isFullscreen": False, "display_0_origin_x": float(x),
                         "display_0_origin_y": float(y), "display_0_width": float(width),
                         "display_0_height": float(height)})
    settings.update(more)
    return settings


def content_copy(work, seconds=None, source=None):
    """examples/SyncDemo, in the work folder; every slide lasting `seconds` when given."""
    source = source or os.path.join(SOURCE, "examples", "SyncDemo")
    content = os.path.join(work, "SyncDemo")
    shutil.copytree(source, content)
    if seconds is not None:
        slides = os.path.join(content, "syncdemo", "slides")
        for name in os.listdir(slides):
            path = os.path.join(slides, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            text = text.replace('duration="2" start="true" delay="0" loop="false" calculated="2"',
                                'duration="%s" start="true" delay="0" loop="false" calculated="%s"' % (seconds, seconds))
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    return content


VIDEO_SLIDE = """<?xml version="1.0" encoding="UTF-8"?>
<group id="n1" version="1">
  <params name="Film" syncid="n1">
    <time durationtype="calculated" childplayback="" duration="0" start="true" delay="0" loop="false" calculated="infinite"/>
    <position type="relative" x="0" y="0" z="0" width="1" height="1"/>
  </params>
  <subelements>
    <content id="n1-clip">
      <params name="n1-clip" syncid="clip">
        <time durationtype="calculated" childplayback="" duration="0" start="true" delay="0" loop="false"/>
        <position type="relative" x="0" y="0" z="0" width="1" height="1"/>
      </params>
      <data type="video" media_file="clip60.mp4"/>
    </content>
  </subelements>
</group>
"""


def video_content(work):
    """examples/SyncDemo with one slide, without end: a synchronised video of the frame-numbered
    clip of 60 s at 60 fps (scripts/make-frame-clip) over the whole window."""
    content = content_copy(work)
    group = os.path.join(content, "syncdemo")
    os.makedirs(os.path.join(group, "media"), exist_ok=True)
    subprocess.run([os.path.join(SOURCE, "scripts", "make-frame-clip"), os.path.join(group, "media", "clip60.mp4"),
                    "60", "60"], check=True)
    with open(os.path.join(group, "slides", "n1.xml"), "w", encoding="utf-8") as f:
        f.write(VIDEO_SLIDE)
    timeline = os.path.join(group, "timeline.xml")
    with open(timeline, encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines() if "<import" not in line or "slides/n1.xml" in line]
    with open(timeline, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return content


def frame_number(pixels, width, left, top, w, h):
    """The number the frame-numbered clip draws (ten blocks, red a set bit, green a clear one) in
    the window at (left, top) of w x h in an RGB screen of `width`; None when a block is neither."""
    n = 0
    y = top + h // 2
    for k in range(10):
        x = left + int((k + 0.5) * w / 10)
        r, g = pixels[(y * width + x) * 3], pixels[(y * width + x) * 3 + 1]
        if r > 150 and g < 100:
            n |= 1 << k
        elif not (g > 150 and r < 100):
            return None
    return n


def frames_apart(a, b):
    """Frames between two numbers of the clip, which wrap every 1,024 frames."""
    d = (a - b) % 1024
    return min(d, 1024 - d)


def make_player(binary, work, netns, settings, content, managed=None, extra_env=None):
    os.makedirs(work, exist_ok=True)
    env = {"OBLANTO_DEFAULT_CONTENT": content, "OBLANTO_FRAME_LOG": os.path.join(work, "frames.log"),
           "QTWEBENGINE_DISABLE_SANDBOX": "1", "TZ": "Etc/GMT"}
    env.update(extra_env or {})
    player = player_harness.Player(binary, work, None, managed=managed, extra_env=env, netns=netns,
                                   settings=settings)
    player.frame_log = env["OBLANTO_FRAME_LOG"]
    return player


class FrameLog:
    """The lines of one player's frame log (see src/groups/frame_log.h); times in seconds of
    CLOCK_MONOTONIC, which network namespaces share."""

    def __init__(self, path):
        self.frames, self.slides, self.changes, self.sends, self.receives = [], [], [], [], []
        self.videos = []  # (swap time, time in the video of the picture it drew, s)
        if not os.path.exists(path):
            return
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.split()
                try:
                    if parts[0] == "frame" and len(parts) == 2:
                        self.frames.append(int(parts[1]) / 1e9)
                    elif parts[0] == "video" and len(parts) == 3:
                        self.videos.append((int(parts[1]) / 1e9, int(parts[2]) / 1e6))
                    elif parts[0] == "change" and len(parts) == 4:
                        self.changes.append((int(parts[1]) / 1e9, parts[3]))
                    elif parts[0] == "slide" and len(parts) == 5:
                        self.slides.append((int(parts[1]) / 1e9, parts[3], parts[4]))
                    elif parts[0] in ("send", "recv") and len(parts) == 6:
                        entry = (int(parts[1]) / 1e9, parts[3], parts[4], parts[5])
                        (self.sends if parts[0] == "send" else self.receives).append(entry)
                except (ValueError, IndexError):
                    pass  # a line being written


def paired_by_cause(master, slave):
    """(sync id, master's first frame, slave's first frame) of every change both showed for the
    same message: the slave's slide line names the uuid of the message that made it, and so does
    the master's, of the announcement it sent."""
    by_cause = {cause: (t, syncid) for t, syncid, cause in master.slides if cause != "-"}
    pairs = []
    for t, syncid, cause in slave.slides:
        if cause in by_cause and by_cause[cause][1] == syncid:
            pairs.append((syncid, by_cause[cause][0], t))
    return pairs


def paired_by_occurrence(a, b):
    """Changes of two players paired by sync id and the how-manieth time each showed it."""
    seen_a, seen_b, times_b = {}, {}, {}
    for t, syncid, _ in b.slides:
        k = seen_b.get(syncid, 0)
        seen_b[syncid] = k + 1
        times_b[(syncid, k)] = t
    pairs = []
    for t, syncid, _ in a.slides:
        k = seen_a.get(syncid, 0)
        seen_a[syncid] = k + 1
        if (syncid, k) in times_b:
            pairs.append((syncid, t, times_b[(syncid, k)]))
    return pairs


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(p / 100.0 * (len(ordered) - 1)))))
    return ordered[index]
