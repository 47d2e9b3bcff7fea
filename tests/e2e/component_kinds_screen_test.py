#!/usr/bin/env python3
"""The player program plays the content group "kinds" of tests/fixtures/kinds, whose slides show
one kind of component each (most of them built from outside data), looping, 8 s a slide, each on
a background of its own by which the test knows it:

  calendar  a calendar of one daily event, read from the group's media folder: its row's bar
            with the event's white summary in it, under the calendar's blue;
  ticker    the items of an RSS feed served on loopback, in the ticker's font colour;
  weather   the current weather of Berlin from the fake weather service: the condition's picture
            over the whole frame with the white texts on it;
  qrcode    a code that zbarimg reads as its template text with the player's serial put in;
  clock     an analogue face whose hands move between two screens 1.5 s apart, and a digital one;
  texts     a plain text in its colour, an HTML text's two spans as red and green blocks, a shape
            in its colour;
  vast      the picture of an in-line VAST ad served on loopback over the component's frame, its
            impression asked for;
  playlist  the program of the folder's second content group, "nested", played inside the
            component's frame: its slide's colour there with its text;
  audio     a sound file of the media folder (the sound demo's evening track): its panel over
            the frame with the file's cover in it.

Every kind must look right at least once, and the player must still run 35 s after the calendar
first showed (a calendar once ended the player within seconds).

Usage: component_kinds_screen_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, Player, fail, screen_pixels, wait_for  # noqa: E402

SERIAL = "KINDS-E2E"
WEATHER_TOKEN = "kinds-token"
FEED = """<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Kinds</title><link>http://127.0.0.1/</link><description>d</description>
<item><title>First headline of the feed</title><description>One</description></item>
<item><title>Second headline of the feed</title><description>Two</description></item>
</channel></rss>
"""
VAST = """<?xml version="1.0" encoding="UTF-8"?>
<VAST version="3.0"><Ad id="kinds"><InLine><AdSystem>kinds</AdSystem><AdTitle>Picture</AdTitle>
<Impression><![CDATA[@BASE@/impression]]></Impression>
<Creatives><Creative sequence="1"><Linear><Duration>00:00:06</Duration><MediaFiles>
<MediaFile delivery="progressive" type="image/png" width="1600" height="900"><![CDATA[@BASE@/ad.png]]></MediaFile>
</MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>
"""
AD_PICTURE = "#12A4B4"
WHITE = (255, 255, 255)


class Shot:
    """One screenshot, read by fractions of the screen."""

    def __init__(self):
        self.width, self.height, self.data = screen_pixels()

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def points(self, frame, step=3):
        """The pixels of a frame (x, y, width, height in fractions of the screen), every `step`th."""
        fx, fy, fw, fh = frame
        for y in range(int(fy * self.height), int((fy + fh) * self.height), step):
            for x in range(int(fx * self.width), int((fx + fw) * self.width), step):
                yield x, y, self.at(x, y)

    def count(self, frame, colour, tolerance=30, step=3):
        return sum(1 for _, _, p in self.points(frame, step) if near(p, colour, tolerance))


def near(a, b, tolerance=30):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


# The calendar's frame, its row bars' colours (running, coming) and the blue of its background.
CALENDAR = (0.1, 0.1, 0.8, 0.8)
BARS = ((52, 199, 89), (255, 149, 0))
CALENDAR_BLUE = (0, 122, 255)


def calendar(shot):
    bar = [(x, y) for x, y, p in shot.points(CALENDAR, 2) if any(near(p, b, 20) for b in BARS)]
    blue = shot.count(CALENDAR, CALENDAR_BLUE, 40)
    if len(bar) < 2000 or blue < 1000:
        return False, "%d points of a row's bar, %d of the calendar's blue" % (len(bar), blue)
    top, bottom = min(y for _, y in bar), max(y for _, y in bar)
    band = (CALENDAR[0], top / shot.height, CALENDAR[2], (bottom - top) / shot.height)
    summary = shot.count(band, WHITE, 25, 2)
    if summary < 150:
        return False, "a row's bar in rows %d..%d without its summary (%d white points)" % (top, bottom, summary)
    return True, "a bar in rows %d..%d, %d white points of its summary" % (top, bottom, summary)


TICKER = (0.05, 0.4, 0.9, 0.15)
TICKER_FONT = colour("#B000B0")


def ticker(shot):
    ink = shot.count(TICKER, TICKER_FONT, 40, 2)
    return ink >= 300, "%d points of the feed's items in the ticker's font colour" % ink


WEATHER = (0.2, 0.2, 0.6, 0.6)
WEATHER_SLIDE = colour("#203048")


def weather(shot):
    slide = shot.count(WEATHER, WEATHER_SLIDE, 6)
    white = shot.count(WEATHER, WHITE, 20, 2)
    ok = slide == 0 and white >= 300
    return ok, "%d points of the slide behind the weather, %d white points of its texts" % (slide, white)


def qrcode(shot):
    del shot  # zbarimg reads a screenshot of its own
    png = subprocess.run(["import", "-window", "root", "png:-"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout
    read = subprocess.run(["zbarimg", "-q", "--raw", "-"], input=png, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=60).stdout.decode("utf-8", "replace").strip()
    return read == "kinds " + SERIAL, "zbarimg read %r" % read


ANALOGUE = (0.05, 0.1, 0.4, 0.7111)
DIGITAL = (0.52, 0.3, 0.43, 0.4)
CLOCK_SLIDE = colour("#103020")


def clock(shot):
    face = sum(1 for _, _, p in shot.points(ANALOGUE, 4) if not near(p, CLOCK_SLIDE, 6))
    digits = sum(1 for _, _, p in shot.points(DIGITAL, 2) if not near(p, CLOCK_SLIDE, 6))
    time.sleep(1.5)
    later = Shot()
    if not near(later.at(5, 5), CLOCK_SLIDE, 2):
        return False, "the slide ended between the two screens"
    moved = sum(1 for (_, _, p), (_, _, q) in zip(shot.points(ANALOGUE, 2), later.points(ANALOGUE, 2))
                if not near(p, q, 10))
    ok = face >= 2000 and digits >= 300 and moved >= 20
    return ok, "%d points of the face, %d of the digits, %d moved in 1.5 s" % (face, digits, moved)


TEXT = (0.05, 0.05, 0.9, 0.15)
HTML_TEXT = (0.05, 0.3, 0.9, 0.3)
SHAPE_CENTRE = (0.75, 0.8)


def texts(shot):
    text = shot.count(TEXT, colour("#FFC000"), 30, 2)
    red = [x for x, _, p in shot.points(HTML_TEXT, 3) if near(p, (255, 0, 0), 20)]
    green = [x for x, _, p in shot.points(HTML_TEXT, 3) if near(p, (0, 255, 0), 20)]
    shape = shot.at(int(SHAPE_CENTRE[0] * shot.width), int(SHAPE_CENTRE[1] * shot.height))
    ok = (text >= 300 and len(red) >= 1000 and len(green) >= 1000 and max(red) < min(green)
          and near(shape, colour("#2060FF"), 4))
    return ok, "%d points of the text's colour, %d red and %d green of the HTML text's spans, the shape %s" % (
        text, len(red), len(green), shape)


VAST_FRAME = (0.2, 0.2, 0.6, 0.6)


def vast(shot):
    picture = shot.count(VAST_FRAME, colour(AD_PICTURE), 6, 4)
    points = sum(1 for _ in shot.points(VAST_FRAME, 4))
    impressions = SERVED.count("/impression")
    ok = picture >= points * 0.95 and impressions >= 1
    return ok, "%d of %d points of the frame in the ad's colour, %d impressions" % (picture, points, impressions)


PLAYLIST_FRAME = (0.2, 0.2, 0.6, 0.6)


def playlist(shot):
    ground = shot.count(PLAYLIST_FRAME, colour("#C8A000"), 6, 4)
    text = shot.count(PLAYLIST_FRAME, colour("#000080"), 30, 2)
    points = sum(1 for _ in shot.points(PLAYLIST_FRAME, 4))
    ok = ground >= points * 0.6 and text >= 300
    return ok, "%d of %d points of the frame in the nested slide's colour, %d of its text" % (ground, points, text)


SOUND_PANEL = (0.3, 0.42, 0.4, 0.16)
SOUND_SLIDE = colour("#183018")
# The sound demo's track with a cover picture, made by the build.
SOUND_FILE = os.path.join(SOURCE, "examples", "AudioDemo", "audiodemo", "media", "evening.mp3")


def audio(shot):
    slide = shot.count(SOUND_PANEL, SOUND_SLIDE, 4, 2)
    cover = shot.count(SOUND_PANEL, (0xE0, 0x7A, 0x2E), 24, 2)
    points = sum(1 for _ in shot.points(SOUND_PANEL, 2))
    # The pane lies over the whole frame but for its rounded corners.
    ok = slide < points * 0.03 and cover >= 500
    return ok, "%d of %d points of the panel's frame show the slide, %d the cover" % (slide, points, cover)


# Each slide: its name, the colour its background shows at the top left corner, its check.
SLIDES = (
    ("calendar", colour("#402040"), calendar),
    ("ticker", colour("#E8E8E8"), ticker),
    ("weather", WEATHER_SLIDE, weather),
    ("qrcode", colour("#404040"), qrcode),
    ("clock", CLOCK_SLIDE, clock),
    ("texts", colour("#301008"), texts),
    ("vast", colour("#0C2A2A"), vast),
    ("playlist", colour("#2A0C2A"), playlist),
    ("audio", SOUND_SLIDE, audio),
)


# What the loopback server answers, by path: (content type, body); and the paths it was asked.
ANSWERS = {}
SERVED = []


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802 (the library's name)
        path = self.path.split("?")[0]
        SERVED.append(path)
        if path not in ANSWERS:
            self.send_error(404)
            return
        kind, body = ANSWERS[path]
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def start_weather_service(work):
    process = subprocess.Popen([sys.executable, "-u", os.path.join(SOURCE, "tests", "widgets", "weather",
                                                                  "fake_weather_server.py"),
                                "--token", WEATHER_TOKEN, "--requests", os.path.join(work, "weather.jsonl")],
                               stdout=subprocess.PIPE, text=True)
    first = process.stdout.readline().split()
    if len(first) != 2 or first[0] != "port":
        fail("the fake weather service did not start")
    return process, int(first[1])


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-kinds-")
    feed = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=feed.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % feed.server_address[1]
    ANSWERS["/news.xml"] = ("application/rss+xml", FEED.encode("utf-8"))
    ANSWERS["/vast.xml"] = ("application/xml", VAST.replace("@BASE@", base).encode("utf-8"))
    ANSWERS["/ad.png"] = ("image/png", subprocess.run(["convert", "-size", "1600x900", "xc:" + AD_PICTURE, "png:-"],
                                                      check=True, stdout=subprocess.PIPE).stdout)
    ANSWERS["/impression"] = ("image/gif", b"GIF89a")
    service = player = None
    try:
        service, weather_port = start_weather_service(work)
        content = os.path.join(work, "content")
        shutil.copytree(os.path.join(SOURCE, "tests", "fixtures", "kinds"), content)
        if not os.path.exists(SOUND_FILE):
            fail("the sound demo's tracks are not made (scripts/make-demo-media AudioDemo)")
        shutil.copy(SOUND_FILE, os.path.join(content, "kinds", "media"))
        for name in ("ticker.xml", "vast.xml"):
            slide = os.path.join(content, "kinds", "slides", name)
            with open(slide, encoding="utf-8") as f:
                text = f.read().replace("@PORT@", str(feed.server_address[1]))
            with open(slide, "w", encoding="utf-8") as f:
                f.write(text)
        player = Player(binary, work, None, managed={"MDMSerial": SERIAL},
                        settings={"weatherServiceHost": "http://127.0.0.1:%d" % weather_port,
                                  "weatherServiceToken": WEATHER_TOKEN},
                        extra_env={"OBLANTO_DEFAULT_CONTENT": content, "TZ": "UTC"})
        player.start()

        shown, last = {}, {}  # when each kind first looked right; what each looked like last

        def step():
            if player.process.poll() is not None:
                return True
            shot = Shot()
            corner = shot.at(5, 5)
            for name, background, check in SLIDES:
                if name in shown or not near(corner, background, 2):
                    continue
                ok, detail = check(shot)
                last[name] = detail
                if ok:
                    shown[name] = time.time()
                    print("%s: %s" % (name, detail))
            return len(shown) == len(SLIDES)

        # A loop of the slides takes 72 s; a slow start or load still meets each on a later round.
        wait_for(step, 240)
        if player.process.poll() is not None:
            fail("the player ended with %s; shown: %s" % (player.process.returncode, sorted(shown)), player.stderr)
        missing = [name for name, _, _ in SLIDES if name not in shown]
        if missing:
            looks = ("%s (last: %s)" % (name, last.get(name, "never on screen")) for name in missing)
            fail("not shown as they should be: %s" % "; ".join(looks), player.stderr)
        calendar_at = shown["calendar"]
        if wait_for(lambda: player.process.poll() is not None, calendar_at + 35 - time.time()):
            fail("the player ended %.0f s after the calendar showed" % (time.time() - calendar_at), player.stderr)
        print("every kind shown; the player still runs %.0f s after the calendar showed" % (time.time() - calendar_at))
    finally:
        if player:
            player.stop()
        if service:
            service.terminate()
            service.wait(10)
        feed.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
