"""What the menu screen tests share: a copy of the menu demo whose Menus slides stay on for ten
minutes, so that a loaded machine looks at a slide and clicks on it before the slide moves on (a
slide plays for its timing's "calculated" seconds, so that is the figure changed, with "duration"
beside it), and the reading of one screen shot: a pixel, the runs of white in a row, the first shot
that shows what a test waits for."""

import os
import re
import shutil

from player_harness import SOURCE, fail, screen_pixels, wait_for

MENU_SLIDES = "menudemo/sport/menus/slides"


def menu_demo_copy(work, edit=None):
    """The demo copied under `work`; `edit(slide, xml)` may change a slide's text first."""
    content = os.path.join(work, "content")
    shutil.copytree(os.path.join(SOURCE, "examples/MenuDemo"), content)
    slides = os.path.join(content, MENU_SLIDES)
    for slide in os.listdir(slides):
        path = os.path.join(slides, slide, "index.xml")
        with open(path) as f:
            xml = f.read()
        # Only the slide's own timing, the first one in the file: its components play for 0.
        held = re.sub(r"<time [^>]*>", lambda m: re.sub(r'\b(duration|calculated)="[0-9.]+"', r'\1="600"', m.group(0)),
                      xml, count=1)
        if 'calculated="600"' not in held:
            fail("the timing of %s is not where this test expects it" % path)
        xml = held
        if edit:
            xml = edit(slide, xml)
        with open(path, "w") as f:
            f.write(xml)
    return content


def near(a, b, tolerance=14):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def at(shot, x, y):
    width, _, data = shot
    i = 3 * (int(y) * width + int(x))
    return tuple(data[i:i + 3])


def white_runs(shot, y, x0=0, x1=None, tolerance=30, least=40):
    """The runs of white (cards, labels) at least `least` pixels long in row y of one screen shot,
    as (first, last) columns."""
    x1 = shot[0] if x1 is None else x1
    runs, start = [], None
    for x in range(x0, x1):
        if near(at(shot, x, y), (255, 255, 255), tolerance):
            start = x if start is None else start
            continue
        if start is not None and x - start >= least:
            runs.append((start, x - 1))
        start = None
    if start is not None and x1 - start >= least:
        runs.append((start, x1 - 1))
    return runs


def shot_where(condition, limit, display=None):
    """The first screen shot for which condition(shot) holds, within `limit` seconds; none else."""
    found = []
    wait_for(lambda: found.append(screen_pixels(display)) or condition(found[-1]), limit)
    return found[-1] if found and condition(found[-1]) else None
