#!/usr/bin/env python3
"""The player program on a fresh machine plays the shipped default content full-screen: the
first slide comes on screen with its background colour, its title in white where the content
places it and, after its delay, the orange subtitle below; then the slides change on their timers.
None of its slides is a web page, so the web engine's libraries are never loaded.

Usage: default_content_screen_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import datetime
import os
import signal
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1920, 1080
BACKGROUND = (0x1B, 0x2A, 0x49)   # the "welcome" slide
WHITE = (255, 255, 255)
ORANGE = (0xF4, 0xA3, 0x00)
# Libraries loaded only for a kind of content, by the start of their file names, with what needs them.
ON_DEMAND_LIBRARIES = (
    ("libQt6WebEngine", "a web page"),
    ("liboblanto_web_engine", "a web page"),
    ("liboblanto_sound_decoder", "a sound file"),
    ("libavformat", "a sound file"),
    ("libavcodec", "a sound file"),
    ("liboblanto_sound_tags", "a sound file"),
    ("libtag.", "a sound file"),
    ("liboblanto_archive_reader", "an archive to unpack"),
    ("libarchive", "an archive to unpack"),
    ("liboblanto_geocoder", "a place to find"),
    ("libgeonames", "a place to find"),
    ("liboblanto_public_suffixes", "a web page"),
    ("libpsl", "a web page"),
)


def fail(message, log=None):
    print("FAIL:", message)
    if log and os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            print(f.read()[-4000:])
    sys.exit(1)


def screen():
    """The X root window as rows of (r, g, b), read from ImageMagick's PPM output."""
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return read_ppm(data)


def read_ppm(data):
    """(width, height, rgb bytes) of a binary PPM picture."""
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b"P6":
        fail("unexpected screenshot format %r" % fields[0])
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos:]


def pixel(shot, x, y):
    width, _, data = shot
    i = 3 * (y * width + x)
    return tuple(data[i:i + 3])


def near(a, b, tolerance=10):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def spots(shot, colour, top, bottom, step=2):
    """Where in the rows top..bottom the colour is drawn: (count, min x, max x)."""
    count, low, high = 0, WIDTH, -1
    for y in range(top, bottom, step):
        for x in range(0, WIDTH, step):
            if near(pixel(shot, x, y), colour, 24):
                count += 1
                low, high = min(low, x), max(high, x)
    return count, low, high


def wait_for(condition, limit):
    end = time.time() + limit
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return condition()


def zone_at_ten():
    """A fixed-offset zone in which it is now about 10:00, outside the content's evening schedule."""
    hour = datetime.datetime.now(datetime.timezone.utc).hour
    offset = (10 - hour) % 24
    if offset > 11:
        offset -= 24
    return "Etc/GMT" if offset == 0 else "Etc/GMT%+d" % -offset


def main():
    player = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-default-content-")
    env = dict(os.environ, OBLANTO_HOME=os.path.join(work, "home"), XDG_RUNTIME_DIR=os.path.join(work, "run"),
               QT_QPA_PLATFORM="xcb", TZ=zone_at_ten())
    env.pop("OBLANTO_DEFAULT_CONTENT", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    log = os.path.join(work, "stderr")
    with open(log, "wb") as err:
        process = subprocess.Popen([player], env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        # The first slide, fully in: its background at the corners, its subtitle drawn. The slides
        # cycle every 24 s, so a slow start still meets it on a later round.
        seen = []
        def first_slide():
            shot = screen()
            if shot[0] != WIDTH or shot[1] != HEIGHT:
                return None
            corners = [pixel(shot, 5, 5), pixel(shot, WIDTH - 5, HEIGHT - 5)]
            seen.append("%.1fs %s" % (time.time() - started, corners[0]))
            if not all(near(c, BACKGROUND, 2) for c in corners):
                return None
            return shot if spots(shot, ORANGE, 594, 724, 6)[0] > 20 else None
        started = time.time()
        shot = wait_for(first_slide, 50)
        if not shot:
            fail("the first slide did not come on screen; corners seen: %s" % ", ".join(seen), log)

        # The title "Welcome to Oblanto": white, in its frame (x 5-95 %, y 30-50 %), centred.
        count, low, high = spots(shot, WHITE, 324, 540)
        if count < 500:
            fail("no title drawn in its frame (%d white points)" % count)
        if low < 96 or high > WIDTH - 96 or abs((low + high) / 2 - WIDTH / 2) > 40:
            fail("title not centred in its frame: x %d..%d" % (low, high))
        for top, bottom in ((0, 320), (545, 590), (730, HEIGHT)):
            stray = spots(shot, WHITE, top, bottom, 4)[0]
            if stray:
                fail("white drawn outside the title's frame in rows %d..%d" % (top, bottom))
        # The subtitle: orange, centred in its frame (x 10-90 %, y 55-67 %).
        count, low, high = spots(shot, ORANGE, 594, 724)
        if low < 192 or high > WIDTH - 192 or abs((low + high) / 2 - WIDTH / 2) > 40:
            fail("subtitle not centred in its frame: x %d..%d" % (low, high))

        # The slide's 8 s end: the next slide (pictures over the whole width) follows on its timer.
        def next_slide():
            corner = pixel(screen(), 5, 5)
            return not near(corner, BACKGROUND, 2) and sum(corner) > 60
        if not wait_for(next_slide, 30):
            fail("the second slide did not follow; corner %s" % (pixel(screen(), 5, 5),), log)
        if process.poll() is not None:
            fail("the player ended with %s" % process.returncode, log)
        # The libraries that only some kinds of content need stay unloaded: no slide of the default
        # content needs them.
        with open("/proc/%d/maps" % process.pid, encoding="utf-8", errors="replace") as f:
            mapped = sorted(set(line.split()[-1] for line in f if "/" in line))
        for prefix, needed_by in ON_DEMAND_LIBRARIES:
            loaded = [path for path in mapped if os.path.basename(path).startswith(prefix)]
            if loaded:
                fail("%s were loaded without %s: %s" % (prefix, needed_by, loaded))
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
        subprocess.run(["rm", "-rf", work], check=False)
    print("default content on screen: first slide placed, second slide on its timer, no on-demand library loaded")


if __name__ == "__main__":
    main()
