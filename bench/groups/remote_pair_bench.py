#!/usr/bin/env python3
"""The controller's remote on a real pair of players, timed against socat sending the same
messages straight to the actor's peer listener in the same run (each player in a namespace with a
DNS-SD daemon of its own, see tests/groups/remote_players_test.py for the layout):

- Drawing: an xdotool stroke of 200 points over 2 s on the drawing surface, from each pointer move
  to the first frame of the actor's screen that shows the line reaching it; the same points sent
  as prepared line messages at the same moments. A reader in the actor's namespace polls a strip
  of the actor's screen along the stroke. Prints the medians and their ratio (target: at most
  1.5), the line messages per second against the display's frame rate, and the bytes the actor
  received for a stroke of 2,000 points.
- Tile drag: a film's tile dragged back and forth with 200 pointer moves over 2 s, the placements
  the actor applied per second, against socat sending one placement per move at the same
  moments. Prints both rates and their ratio (target: at least 0.8).

Usage (as root; the release build's player):
  XVFB_SCREEN=1280x1024x24 tests/support/with-xvfb tests/support/with-dns-sd-pair \\
      python3 bench/groups/remote_pair_bench.py build/release/bin/oblanto
"""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "groups"))
from player_harness import Player, end_processes, fail, screen_pixels, wait_for  # noqa: E402
from remote_players_test import (PAD_TOP, TOP, W, H, near, blue_box, bluish, click, drag_film_off_top_edge, panel_row, pixel, swatch,  # noqa: E402
                                 tool, white_board_tile, write_film_group, xdotool)

MOVES = 200
SPAN = 2.0
STROKE_Y = 600        # the controller's stroke, in touchpad points (the actor's screen points)
REFERENCE_Y = 660     # socat's
COLOUR = "#eb5b49"    # the second swatch
LINE_WIDTH = 0.005

# Polls a strip of rows of an X screen and prints, at each change, the CLOCK_MONOTONIC time and
# the rightmost reddish x of the strip (-1 for none). Runs in the actor's namespace, where its X
# server's abstract socket is.
STRIP_READER = r'''
import ctypes, ctypes.util, sys, time
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.POINTER(XImage)
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XGetSubImage.restype = ctypes.POINTER(XImage)
x.XGetSubImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.POINTER(XImage), ctypes.c_int,
                           ctypes.c_int]
display, y, rows, width, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
dpy = x.XOpenDisplay(display.encode())
root = x.XDefaultRootWindow(dpy)
image = x.XGetImage(dpy, root, 0, y, width, rows, 0xFFFFFFFF, 2)
stride = image.contents.bytes_per_line
last = None
print("ready", flush=True)
end = time.monotonic() + seconds
while time.monotonic() < end:
    x.XGetSubImage(dpy, root, 0, y, width, rows, 0xFFFFFFFF, 2, image, 0, 0)
    now = time.monotonic()
    data = ctypes.string_at(image.contents.data, stride * rows)
    right = -1
    for r in range(rows):
        row = data[r * stride:r * stride + width * 4]
        for i in range(width - 1, right, -1):
            b, g, red = row[4 * i], row[4 * i + 1], row[4 * i + 2]
            if red > 180 and g < 130 and b < 130:
                right = i
                break
    if right != last:
        print("%.6f %d" % (now, right), flush=True)
        last = right
'''


def frame_of(points, area_width):
    """The line's frame and its points relative to it, as the controller makes them."""
    lw = LINE_WIDTH * area_width
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    fx, fy = min(xs) - lw, min(ys) - lw
    fw, fh = max(xs) - min(xs) + 2 * lw, max(ys) - min(ys) + 2 * lw
    return (fx, fy, fw, fh), [{"x": (px - fx) / fw, "y": (py - fy) / fh} for px, py in points]


def line_message(line_id, points, finished):
    (fx, fy, fw, fh), relative = frame_of(points, 1280)
    return json.dumps({"add": True, "container": "top", "data": {"color": COLOUR, "mode": "draw", "points": relative,
                                                                "width": LINE_WIDTH},
                       "finished": finished, "id": line_id, "infinite": True, "method": "flingo",
                       "mirror": {"x": "0.0", "y": "0.0"},
                       "position": "%r/%r/%r/%r" % (fx / 1280, fy / 720, fw / 1280, fh / 720), "type": "line"},
                      separators=(",", ":"))


def placement_messages(item_id, x, y):
    place = {"h": 0.3, "w": 0.3, "x": x, "y": y}
    return [json.dumps({"id": item_id, "method": "control", "param": p, "task": task}, separators=(",", ":"),
                       sort_keys=True) for p, task in ((place, "position"), (dict(place, x=0.0, y=0.0), "mirror"))]


def paced(moments, act):
    """act(i) at each of the moments (time.monotonic); what each call ended at."""
    done = []
    for i, at in enumerate(moments):
        delay = at - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        act(i)
        done.append(time.monotonic())
    return done


def settled(value, quiet=0.5, limit=30):
    """value() once it has not changed for `quiet` seconds (at most `limit` seconds on)."""
    end = time.monotonic() + limit
    last, since = value(), time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.1)
        now = value()
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            break
    return last


def latencies(moves, xs, reads):
    """For each move, from its moment to the first read whose rightmost red reaches its x."""
    out = []
    for at, x in zip(moves, xs):
        seen = next((t for t, right in reads if t >= at and right >= x), None)
        if seen is not None:
            out.append(seen - at)
    return out


def main():
    binary = sys.argv[1]
    ns_a, ns_b, bus_b = os.environ.get("DNSSD_NS_A"), os.environ.get("DNSSD_NS_B"), os.environ.get("DNSSD_BUS_B")
    if not ns_b or os.geteuid() != 0:
        print("needs the namespaces of with-dns-sd-pair, as root")
        sys.exit(2)
    addr_a, addr_b = os.environ["DNSSD_ADDR_A"], os.environ["DNSSD_ADDR_B"]
    work = tempfile.mkdtemp(prefix="oblanto-remote-bench-")
    processes = []
    controller = actor = None
    try:
        actor_display = ":%d" % (400 + os.getpid() % 500)
        processes.append(subprocess.Popen(["ip", "netns", "exec", ns_b, "Xvfb", actor_display, "-screen", "0",
                                           "1280x720x24", "-nolisten", "tcp", "-noreset"],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for(lambda: subprocess.run(["xdpyinfo", "-display", actor_display], stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL).returncode == 0, 60):
            fail("the actor's X server does not answer")
        home_a = os.path.join(work, "controller")
        controller = Player(binary, home_a, None, managed={"MDMSerial": "BENCH-CONTROLLER"},
                            extra_env={"HOME": home_a, "QTWEBENGINE_DISABLE_SANDBOX": "1"},
                            settings={"flingoType": "controller", "enableFlingoTouchpad": True, "RegisteredBefore": True,
                                      "playerisRegistered": True, "advancedLogging": True})
        actor = Player(binary, os.path.join(work, "actor"), None, managed={"MDMSerial": "BENCH-ACTOR"}, netns=ns_b,
                       extra_env={"DBUS_SYSTEM_BUS_ADDRESS": bus_b, "DISPLAY": actor_display,
                                  "QTWEBENGINE_DISABLE_SANDBOX": "1"},
                       settings={"flingoType": "actor", "advancedLogging": True, "RegisteredBefore": True,
                                 "playerisRegistered": True})
        write_film_group(controller.home)
        actor.start()
        controller.start()
        port = wait_for(lambda: re.search(r"ready on port (\d+)", actor.log_text()), 120)
        if not port:
            fail("the actor's peer listener did not start", actor.stderr)
        port = int(port.group(1))
        if not wait_for(lambda: "Bonjour add: " in controller.log_text(), 120):
            fail("the controller did not find the actor", controller.stderr)

        def open_panel():
            return subprocess.run(["ip", "netns", "exec", ns_b, "curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                   "--max-time", "20", "-X", "POST", "-d", "{}",
                                   "http://%s:8005/listFlingoTargets" % addr_a],
                                  stdout=subprocess.PIPE, text=True).stdout == "200"

        def panel_drawn():
            shot = screen_pixels()
            return sum(1 for y in range(int(0.2 * H), int(0.31 * H)) for x in range(int(0.42 * W), int(0.58 * W), 4)
                       if min(pixel(shot, x, y)) > 200) > 20
        # The actor's row, once the panel lists it.
        def selected():
            if not open_panel() or not wait_for(panel_drawn, 30):
                fail("the panel did not open", controller.stderr)
            click(panel_row(0))
            return wait_for(lambda: controller.settings().get("selectedFlingoScreen") == addr_b, 10)
        if not wait_for(selected, 60):
            fail("the actor's row did not select it", controller.stderr)
        if not wait_for(lambda: bluish(pixel(screen_pixels(), W * 0.5, H * 0.12)) and not panel_drawn(), 60):
            fail("the controller does not show its film", controller.stderr)
        drag_film_off_top_edge()
        if not wait_for(lambda: blue_box(screen_pixels(actor_display)), 60):
            fail("the film did not reach the actor", actor.stderr)
        film = re.findall(r"Flingo: video (\S+) is shown on the peer", controller.log_text())[-1]
        if not open_panel() or not wait_for(panel_drawn, 30):
            fail("the panel did not open again", controller.stderr)
        click(white_board_tile())
        if not wait_for(lambda: near(pixel(screen_pixels(), 5, TOP + 3), (0x49, 0x49, 0x49), 8), 30):
            fail("the drawing layout did not open", controller.stderr)
        # The drawing layout's touchpad is the actor's screen point for point: the film's tile
        # into the centred window.
        xdotool("mousemove", 640, PAD_TOP + 360, "click", "--repeat", "2", "--delay", "80", "1")
        if not wait_for(lambda: (blue_box(screen_pixels(actor_display)) or (1, 1))[0] > 0.3, 60):
            fail("the film did not go into its window", actor.stderr)

        def received(text):
            return actor.log_text().count(text)

        def socat():
            return subprocess.Popen(["ip", "netns", "exec", ns_a, "socat", "-", "TCP:%s:%d" % (addr_b, port)],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        # Tile drag: back and forth by 150 points, 3 a move.
        path = [(640 + 3 * (k if k <= 50 else 100 - k if k <= 150 else k - 200), PAD_TOP + 360)
                for k in range(MOVES + 1)]
        placed = '"id":"%s","method":"control","param"' % film
        before = received(placed)
        xdotool("mousemove", path[0][0], path[0][1], "mousedown", "1")
        start = time.monotonic() + 0.2
        moves = paced([start + SPAN * k / MOVES for k in range(1, MOVES + 1)],
                      lambda i: xdotool("mousemove", path[i + 1][0], path[i + 1][1]))
        xdotool("mouseup", "1")
        remote_rate = (settled(lambda: received(placed)) - before) / 2 / (moves[-1] - start)
        sender = socat()
        before = received(placed)
        start = time.monotonic() + 0.2

        def send_placement(i):
            x = 0.35 + (path[i + 1][0] - 640) / 1280
            sender.stdin.write("".join(m + "\r\n" for m in placement_messages(film, x, 0.35)).encode())
            sender.stdin.flush()
        sent = paced([start + SPAN * k / MOVES for k in range(1, MOVES + 1)], send_placement)
        if not wait_for(lambda: received(placed) - before >= 2 * MOVES, 30):
            fail("the actor did not apply socat's placements: %d" % (received(placed) - before))
        socat_rate = (received(placed) - before) / 2 / (sent[-1] - start)
        sender.stdin.close()
        sender.wait()

        # Drawing: red, drawing on, 200 points 5 apart along y, against socat's line at its own y.
        click(swatch(1))
        click(tool("draw"))
        time.sleep(0.5)
        xs = [100 + 5 * k for k in range(MOVES)]

        def reader(y, seconds):
            p = subprocess.Popen(["ip", "netns", "exec", ns_b, "python3", "-c", STRIP_READER, actor_display,
                                  str(y - 1), "3", "1280", str(seconds)], stdout=subprocess.PIPE, text=True)
            if p.stdout.readline().strip() != "ready":
                fail("the strip reader did not start")
            return p

        def reads_of(p):
            out = p.communicate()[0]
            return [(float(t), int(x)) for t, x in (line.split() for line in out.splitlines())]
        strip = reader(STROKE_Y, SPAN + 10)
        xdotool("mousemove", xs[0] - 30, PAD_TOP + STROKE_Y, "mousedown", "1")
        drawn = 'Flingo received message: {"add":true,"container":"top","data":{"color":"%s","mode":"draw"' % COLOUR
        lines_before = actor.log_text().count(drawn)
        start = time.monotonic() + 0.2
        moves = paced([start + SPAN * k / MOVES for k in range(MOVES)],
                      lambda i: xdotool("mousemove", xs[i], PAD_TOP + STROKE_Y))
        xdotool("mouseup", "1")
        remote = latencies(moves, xs, reads_of(strip))
        messages_per_second = (settled(lambda: actor.log_text().count(drawn)) - lines_before) / (moves[-1] - moves[0])

        strip = reader(REFERENCE_Y, SPAN + 10)
        sender = socat()
        line_id = "DRAW-" + str(uuid.uuid4()).upper()
        start = time.monotonic() + 0.2
        points = [(x, REFERENCE_Y) for x in xs]

        def send_line(i):
            sender.stdin.write((line_message(line_id, points[:i + 1], i == MOVES - 1) + "\r\n").encode())
            sender.stdin.flush()
        sent = paced([start + SPAN * k / MOVES for k in range(MOVES)], send_line)
        reference = latencies(sent, xs, reads_of(strip))
        sender.stdin.close()
        sender.wait()

        # The bytes of a stroke of 2,000 points: what the actor's end of the connection received.
        def bytes_received():
            out = subprocess.run(["ip", "netns", "exec", ns_b, "ss", "-tin", "sport", "= :%d" % port],
                                 stdout=subprocess.PIPE, text=True).stdout
            return sum(int(v) for v in re.findall(r"bytes_received:(\d+)", out))
        counted = settled(bytes_received)
        long_stroke = [(40 + 3 * (k % 400) if (k // 400) % 2 == 0 else 40 + 3 * (399 - k % 400), 520 + 40 * (k // 400))
                       for k in range(2000)]
        xdotool("mousemove", long_stroke[0][0] - 30, PAD_TOP + long_stroke[0][1], "mousedown", "1")
        for x, y in long_stroke:
            xdotool("mousemove", x, PAD_TOP + y)
        xdotool("mouseup", "1")
        stroke_bytes = settled(bytes_received) - counted

        if len(remote) < MOVES / 2 or len(reference) < MOVES / 2:
            fail("too few moves seen on the actor: %d by the remote, %d by socat" % (len(remote), len(reference)))
        remote_ms, reference_ms = statistics.median(remote) * 1000, statistics.median(reference) * 1000
        print("drawing, move to the actor's frame: remote median %.1f ms (%d of %d seen), socat %.1f ms (%d): "
              "ratio %.2f (target <= 1.5)" % (remote_ms, len(remote), MOVES, reference_ms, len(reference),
                                              remote_ms / reference_ms))
        print("line messages per second while drawing: %.1f (display: 60 frames a second)" % messages_per_second)
        print("bytes the actor received for a stroke of 2,000 points: %d" % stroke_bytes)
        print("tile drag, placements applied a second: remote %.1f, socat %.1f: ratio %.2f (target >= 0.8)"
              % (remote_rate, socat_rate, remote_rate / socat_rate))
    finally:
        for player in (controller, actor):
            if player:
                player.stop()
        end_processes(*processes)
        if os.environ.get("OBLANTO_KEEP_WORK"):
            print("kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
