#!/usr/bin/env python3
"""The player program shows a ticker over a news feed of the test's own on loopback whose item's
title looks like markup and holds a picture: "<b>BOLD</b> <img src=...x.png>", the picture a
magenta square on the same server. The title is drawn as written: its letters, dark on the
slide's light ground, fill the ticker's band at a readable size, no magenta shows anywhere on the
screen, and the server is asked for the feed but never for the picture.

Usage: player_outside_text_screen_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import fail, screen_pixels, wait_for  # noqa: E402

GROUND = (0xF4, 0xF1, 0xE8)
MAGENTA = (255, 0, 255)
# The ticker's band, in fractions of the screen.
BAND = (0.05, 0.3, 0.95, 0.7)

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<%(kind)s id="%(id)s" version="1">
  <params name="%(name)s">
    <time durationtype="calculated" childplayback="" duration="0" start="true" delay="0" loop="%(loop)s"%(leading)s/>
    <position type="relative" x="0" y="0" z="0" width="1" height="1"/>
  </params>%(settings)s
  <subelements>
    <import src="%(next)s" shadowtag="" xpath="/"/>
  </subelements>
</%(kind)s>
"""

RESOLUTION = '<resolution width="1920" height="1080"/>'
# The content group's levels, each importing the next, down to the one slide.
LEVELS = [
    ("index.xml", dict(kind="playlist", id="outside-text", name="Outside text", loop="false", leading="",
                       settings="", next="channel.xml")),
    ("channel.xml", dict(kind="group", id="outside-text-channel", name="Channel", loop="false", leading="",
                         settings="", next="program.xml")),
    ("program.xml", dict(kind="group", id="outside-text-program", name="Programme", loop="false", leading="",
                         settings="\n  <settings><setting>" + RESOLUTION + "</setting></settings>",
                         next="timeline.xml")),
    ("timeline.xml", dict(kind="group", id="outside-text-timeline", name="Main", loop="true",
                          leading=' leading="true"', settings="", next="slides/ticker.xml")),
]

SLIDE = """<?xml version="1.0" encoding="UTF-8"?>
<group id="ticker-slide" version="1">
  <params name="Ticker">
    <time durationtype="calculated" childplayback="" duration="600" start="true" delay="0" loop="false"
          calculated="600"/>
    <position type="relative" x="0" y="0" z="0" width="1" height="1"/>
  </params>
  <effects><effect type="color" color="#F4F1E8"/></effects>
  <subelements>
    <content id="news">
      <params name="news">
        <time durationtype="calculated" childplayback="" duration="0" start="true" delay="0" loop="false"/>
        <position type="relative" x="%(x)s" y="%(y)s" z="0" width="%(w)s" height="%(h)s"/>
      </params>
      <data type="ticker" url="%(feed)s">
        <font name="DejaVu Sans" color="#12263A" bold="true"/>
      </data>
    </content>
  </subelements>
</group>
"""


def png(width, height, rgb):
    """A PNG of one colour."""
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class FeedServer:
    """The feed and the picture on a free loopback port, keeping the paths asked for."""

    def __init__(self):
        self.paths = []
        paths = self.paths
        picture = png(400, 400, MAGENTA)
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                paths.append(self.path)
                if self.path.startswith("/feed.xml"):
                    body, kind = server.feed(), "application/rss+xml"
                elif self.path.startswith("/x.png"):
                    body, kind = picture, "image/png"
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def title(self):
        return '<b>BOLD</b> <img src="http://127.0.0.1:%d/x.png">' % self.port

    def feed(self):
        return ("""<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Shop news</title><link>http://127.0.0.1/</link><description>News</description>
<item><title>%s</title><description>Fresh bread every morning.</description></item>
</channel></rss>""" % escape(self.title())).encode("utf-8")


def count(shot, test, box, step=2):
    width, height, data = shot
    x0, y0, x1, y1 = int(box[0] * width), int(box[1] * height), int(box[2] * width), int(box[3] * height)
    n = 0
    for y in range(y0, y1, step):
        row = y * width * 3
        for x in range(x0, x1, step):
            i = row + x * 3
            if test(tuple(data[i:i + 3])):
                n += 1
    return n


def near(colour, target, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def dark(colour):
    return max(colour) < 110


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-outside-text-")
    feeds = FeedServer()
    player = None
    try:
        content = os.path.join(work, "content", "outside-text")
        os.makedirs(os.path.join(content, "slides"))
        for name, level in LEVELS:
            with open(os.path.join(content, name), "w", encoding="utf-8") as f:
                f.write(HEAD % level)
        x0, y0, x1, y1 = BAND
        with open(os.path.join(content, "slides", "ticker.xml"), "w", encoding="utf-8") as f:
            f.write(SLIDE % {"x": x0, "y": y0, "w": x1 - x0, "h": y1 - y0,
                             "feed": "http://127.0.0.1:%d/feed.xml" % feeds.port})
        log = os.path.join(work, "player.log")
        env = dict(os.environ, OBLANTO_HOME=os.path.join(work, "home"),
                   OBLANTO_DEFAULT_CONTENT=os.path.join(work, "content"))
        with open(log, "w") as out:
            player = subprocess.Popen([binary], env=env, stdout=out, stderr=subprocess.STDOUT)
        if not wait_for(lambda: any(p.startswith("/feed.xml") for p in feeds.paths) or player.poll() is not None, 90):
            fail("the player did not ask for the feed", log)
        # The title's letters on the slide's ground: a readable line of them, not a text shrunk
        # beside a picture.
        letters = wait_for(lambda: player.poll() is None and near(tuple(screen_pixels()[2][0:3]), GROUND, 30) and
                           count(screen_pixels(), dark, BAND) > 400, 90)
        if player.poll() is not None:
            fail("the player ended", log)
        shot = screen_pixels()
        if not letters:
            fail("the ticker's band shows %d dark pixels, no title" % count(shot, dark, BAND), log)
        # A while longer: a picture the title named as rich text would be asked for and drawn.
        end = time.time() + 10
        while time.time() < end:
            shot = screen_pixels()
            magenta = count(shot, lambda c: near(c, MAGENTA), (0, 0, 1, 1), 4)
            if magenta or any(p.startswith("/x.png") for p in feeds.paths):
                fail("the title's picture was asked for (%s) or drawn (%d magenta pixels)" % (feeds.paths, magenta),
                     log)
            time.sleep(0.5)
        print("outside text: the feed's title drawn as written (%d dark pixels in the band); asked for %s only"
              % (count(shot, dark, BAND), sorted(set(feeds.paths))))
    finally:
        if player and player.poll() is None:
            player.terminate()
            try:
                player.wait(20)
            except subprocess.TimeoutExpired:
                player.kill()
        feeds.httpd.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
