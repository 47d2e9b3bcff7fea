#!/usr/bin/env python3
"""The player program plays a sound stream from a private icecast2 on loopback (ffmpeg its source)
on a slide of its own (tests/fixtures/radio), its sound going to a null sink of the test's own
PulseAudio server: the stream's panel shows the title on air below "Now Playing", and when the
source's title changes to a longer one the panel's title row follows, its text reaching further.

Usage: audio_stream_screen_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, Player, end_processes, fail, screen_pixels, start_pulse, wait_for  # noqa: E402

PANEL = (0.2, 0.35, 0.6, 0.3)        # the stream's frame, fractions of the screen
TITLE_ROWS = (0.6, 0.74)             # the title's row in the panel, fractions of its height
FIRST, SECOND = "First Song", "Second Song With A Much Longer Title"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def title_reach():
    """How far right the title row's text reaches, as a fraction of the panel's width (0: none)."""
    width, height, data = screen_pixels()

    def rgb(x, y):
        i = 3 * (y * width + x)
        return data[i:i + 3]

    left, top = int(PANEL[0] * width), int(PANEL[1] * height)
    w, h = int(PANEL[2] * width), int(PANEL[3] * height)
    reach = 0
    for y in range(top + int(TITLE_ROWS[0] * h), top + int(TITLE_ROWS[1] * h), 2):
        # From the text column's start (right of the glyph's square) to the pane's trailing edge.
        for x in range(left + int(0.25 * w), left + int(0.95 * w), 2):
            # The texts' grey (0x5D), where the frosted pane over the slide's green is greenish
            # and a screen not drawn yet black.
            p = rgb(x, y)
            if max(p) - min(p) <= 6 and 70 <= min(p) and max(p) <= 120:
                reach = max(reach, x - left)
    return reach / w


class Icecast:
    """icecast2 on a loopback port with a configuration of the test's own, and ffmpeg sending it a
    tone as MP3 at /live.mp3."""

    def __init__(self, work):
        self.port = free_port()
        logs = os.path.join(work, "icecast-logs")
        os.makedirs(logs)
        root = os.geteuid() == 0
        if root:  # icecast2 does not run as root: it drops to nobody, who must reach its logs
            os.chmod(work, 0o755)
            os.chmod(logs, 0o777)
        config = os.path.join(work, "icecast.xml")
        with open(config, "w") as f:
            f.write("<icecast><limits><sources>2</sources></limits>"
                    "<authentication><source-password>source-secret</source-password>"
                    "<admin-user>admin</admin-user><admin-password>admin-secret</admin-password></authentication>"
                    "<hostname>127.0.0.1</hostname><listen-socket><port>%d</port>"
                    "<bind-address>127.0.0.1</bind-address></listen-socket><paths>"
                    "<basedir>/usr/share/icecast2</basedir><logdir>%s</logdir>"
                    "<webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>"
                    "</paths><logging><loglevel>2</loglevel><errorlog>error.log</errorlog>"
                    "<accesslog>access.log</accesslog></logging><security><chroot>0</chroot>%s</security>"
                    "</icecast>" % (self.port, logs, "<changeowner><user>nobody</user><group>nogroup</group>"
                                                     "</changeowner>" if root else ""))
        self.server = subprocess.Popen(["icecast2", "-c", config], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.source = None
        if not wait_for(lambda: self.admin("listmounts") is not None, 30):
            fail("icecast2 did not start")
        self.source = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100", "-c:a", "libmp3lame", "-b:a", "64k", "-content_type",
             "audio/mpeg", "-f", "mp3", "icecast://source:source-secret@127.0.0.1:%d/live.mp3" % self.port],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: "/live.mp3" in (self.admin("listmounts") or ""), 30):
            fail("ffmpeg's stream did not reach icecast2")

    def admin(self, what):
        r = subprocess.run(["curl", "-s", "--max-time", "5", "-u", "admin:admin-secret",
                            "http://127.0.0.1:%d/admin/%s" % (self.port, what)], capture_output=True, text=True)
        return r.stdout if r.returncode == 0 else None

    def set_title(self, title):
        if "successful" not in (self.admin("metadata?mount=/live.mp3&mode=updinfo&song=" + title.replace(" ", "%20"))
                                or ""):
            fail("icecast2 did not take the title %r" % title)

    def url(self):
        return "http://127.0.0.1:%d/live.mp3" % self.port

    def stop(self):
        end_processes(self.source, self.server)


def main():
    binary = sys.argv[1]
    for tool in ("icecast2", "ffmpeg", "curl", "pulseaudio", "pactl"):
        if not shutil.which(tool):
            print("SKIP: %s missing" % tool)
            sys.exit(77)
    work = tempfile.mkdtemp(prefix="oblanto-radio-")
    pulse = icecast = player = None
    try:
        pulse, address = start_pulse(work)
        icecast = Icecast(work)
        icecast.set_title(FIRST)
        content = os.path.join(work, "content")
        shutil.copytree(os.path.join(SOURCE, "tests", "fixtures", "radio"), content)
        slide = os.path.join(content, "radio", "slides", "radio.xml")
        with open(slide, encoding="utf-8") as f:
            text = f.read().replace("@STREAM@", icecast.url())
        with open(slide, "w", encoding="utf-8") as f:
            f.write(text)
        player = Player(binary, work, None, extra_env={"OBLANTO_DEFAULT_CONTENT": content, "PULSE_SERVER": address})
        player.start()

        first = wait_for(lambda: player.process.poll() is not None or title_reach(), 90)
        if player.process.poll() is not None:
            fail("the player ended with %s" % player.process.returncode, player.stderr)
        if not first:
            fail("no title on air in the stream's panel", player.stderr)
        icecast.set_title(SECOND)
        if not wait_for(lambda: title_reach() > first + 0.15, 90):
            fail("the panel's title reaches %.2f of its width with the first title and %.2f after the change"
                 % (first, title_reach()), player.stderr)
        print("the stream's title on air in its panel: reaching %.2f of its width, %.2f after a longer one came"
              % (first, title_reach()))
    finally:
        if player:
            player.stop()
        if icecast:
            icecast.stop()
        end_processes(pulse)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
