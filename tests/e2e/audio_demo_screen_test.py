#!/usr/bin/env python3
"""The player program plays the sound demo (examples/AudioDemo) as its README starts it, on a copy
of the group: the sound folder's panel in the middle of the slide shows "Now Playing" in its grey
on its light pane, and it follows the tracks: the evening track's orange cover comes into it, and
a track without a cover (its glyph and title only) comes before or after.

Usage: audio_demo_screen_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, Player, fail, screen_pixels, wait_for  # noqa: E402

PANEL = (0.3, 0.42, 0.4, 0.16)   # the sound folder's frame, fractions of the screen
SLIDE = (0x2E, 0x5E, 0x7E)
TEXT = (0x5D, 0x5D, 0x5D)        # the panel's texts and glyph
COVER = (0xE0, 0x7A, 0x2E)       # the evening track's cover picture


def near(a, b, tolerance=24):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def look():
    """(points of the slide, of the panel's grey, of the cover, in all) in the panel's frame."""
    width, height, data = screen_pixels()
    counts = [0, 0, 0, 0]
    for y in range(int(PANEL[1] * height), int((PANEL[1] + PANEL[3]) * height), 2):
        for x in range(int(PANEL[0] * width), int((PANEL[0] + PANEL[2]) * width), 2):
            i = 3 * (y * width + x)
            p = tuple(data[i:i + 3])
            counts[3] += 1
            for k, colour in enumerate((SLIDE, TEXT, COVER)):
                if near(p, colour, 4 if k == 0 else 24):
                    counts[k] += 1
    return counts


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-audio-demo-")
    player = None
    try:
        demo = os.path.join(SOURCE, "examples", "AudioDemo")
        if not os.path.exists(os.path.join(demo, "audiodemo", "media", "evening.mp3")):
            fail("the demo's tracks are not made (scripts/make-demo-media AudioDemo)")
        content = os.path.join(work, "content")
        shutil.copytree(os.path.join(demo, "audiodemo"), os.path.join(content, "audiodemo"))
        player = Player(binary, work, None, extra_env={"OBLANTO_DEFAULT_CONTENT": content})
        player.start()
        seen, last = set(), []

        def both_tracks():
            if player.process.poll() is not None:
                return True
            slide, text, cover, points = look()
            last[:] = [slide, text, cover]
            # The pane lies over the whole frame but for its rounded corners; its texts are drawn.
            if slide > points * 0.03 or text < 300:
                return False
            seen.add("cover" if cover > 500 else "no cover" if cover == 0 else None)
            return {"cover", "no cover"} <= seen

        # Three tracks of 8 s in random order, shuffled again after the last: the evening one
        # comes within two rounds of them.
        wait_for(both_tracks, 150)
        if player.process.poll() is not None:
            fail("the player ended with %s" % player.process.returncode, player.stderr)
        if not {"cover", "no cover"} <= seen:
            fail("the panel showed %s; last in its frame %d points of the slide, %d of its grey, %d of the cover"
                 % (sorted(s for s in seen if s) or "nothing", *last), player.stderr)
        print("the sound folder's panel: Now Playing with the evening track's cover and with a track without one")
    finally:
        if player:
            player.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
