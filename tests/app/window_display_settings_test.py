"""The display settings on a real window under Xvfb (1920x1080): the player's window covers the
whole screen in every case, and its content takes the rectangle the settings give, black around
it. One player a case, playing examples/SyncDemo (full-slide colours).

    window_display_settings_test.py <oblanto>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from player_harness import SOURCE, Player, fail, screen_pixels, wait_for  # noqa: E402

SLIDE_COLOURS = ["C0392B", "2471A3", "F1C40F", "1E8449", "8E44AD", "E67E22", "17A589", "D35400", "2C3E50", "E84393"]
SCREEN = (0, 0, 1920, 1080)

# (name, settings, points inside the content, points outside it, which are black)
CASES = [
    ("full-screen", {"display_0_origin_x": 100.0, "display_0_width": 800.0},
     [(5, 5), (1914, 1074), (960, 20)], []),
    ("windowed at 100,50 of 800x600",
     {"display_0_isFullscreen": False, "display_0_origin_x": 100.0, "display_0_origin_y": 50.0,
      "display_0_width": 800.0, "display_0_height": 600.0},
     [(105, 55), (894, 55), (105, 644), (894, 644)], [(95, 300), (905, 300), (500, 45), (500, 655), (1800, 1000)]),
    ("windowed at 200,0 of the screen's size", {"display_0_isFullscreen": False, "display_0_origin_x": 200.0},
     [(205, 5), (1914, 1074)], [(195, 5), (10, 1074)]),
]


def window_geometry():
    """x, y, width, height of the player's window, or None while there is none."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    found = re.search(r'^\s*(0x[0-9a-f]+) "Oblanto"', tree, re.M)
    if not found:
        return None
    info = subprocess.run(["xwininfo", "-id", found.group(1)], capture_output=True, text=True).stdout
    values = [re.search(pattern + r":\s+(-?\d+)", info) for pattern in
              ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(int(v.group(1)) for v in values) if all(values) else None


def colour_at(width, pixels, x, y):
    i = (y * width + x) * 3
    return tuple(pixels[i:i + 3])


def is_slide(rgb):
    return any(sum((a - int(c[k:k + 2], 16)) ** 2 for a, k in zip(rgb, (0, 2, 4))) < 3 * 30 ** 2 for c in SLIDE_COLOURS)


def is_black(rgb):
    return max(rgb) < 16


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-window-settings-")
    player = None
    try:
        content = os.path.join(work, "SyncDemo")
        shutil.copytree(os.path.join(SOURCE, "examples", "SyncDemo"), content)
        for n, (name, settings, inside, outside) in enumerate(CASES):
            player = Player(binary, os.path.join(work, str(n)), None, settings=settings,
                            extra_env={"OBLANTO_DEFAULT_CONTENT": content, "QTWEBENGINE_DISABLE_SANDBOX": "1"})
            player.start()
            last = {}

            def shown():
                last["geometry"] = window_geometry()
                if last["geometry"] != SCREEN:
                    return False
                width, _, pixels = screen_pixels()
                last["inside"] = [colour_at(width, pixels, x, y) for x, y in inside]
                last["outside"] = [colour_at(width, pixels, x, y) for x, y in outside]
                return all(map(is_slide, last["inside"])) and all(map(is_black, last["outside"]))
            if not wait_for(shown, 60):
                fail("%s: window %s, inside %s, outside %s" % (name, last.get("geometry"), last.get("inside"),
                                                               last.get("outside")), player.stderr)
            print("%s: window %s, content where the settings put it" % (name, last["geometry"]))
            if player.stop() != 0:
                fail("%s: the player did not end cleanly" % name, player.stderr)
            player = None
        print("PASS")
    finally:
        if player and player.process:
            player.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
