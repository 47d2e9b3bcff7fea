#!/usr/bin/env python3
"""The controller's remote on a real pair of players: the controller on this namespace's X server
(side a of tests/support/with-dns-sd-pair), the actor in side b on an X server of its own, each
finding the other through its own DNS-SD daemon. Two more screens: avahi-publish records in side
b for addresses in a third namespace, each with a listener on port 8005 that records what it is
sent.

xdotool drives the controller's screen: the settings panel, opened by a peer's POST
/listFlingoTargets, lists the three screens sorted by name and each is asked to show its number;
a row selects the actor; a film the controller shows, dragged off its top edge, fills the actor's
screen and the remote opens with its tile, which a double click puts into the centred window, a
drag moves and a double click makes full screen again, each as the actor shows it; the volume
slider lowers the film's sound on the actor's null sink, and withdraw takes the film from both
screens. Then the "WhiteBoard" tile opens the drawing layout on a white backdrop; a
hooked stroke ends as an arrow on the actor; the circle tool places a circle, whose
tile is dragged, double-clicked to fill the screen and withdrawn; the save button writes the
actor's screen into the controller's desktop folder, close to the actor's own screenshot.

The geometry below is the remote's, on a 1280 × 1024 screen (see FlingoRemote.qml and
ScreenView.qml): the positions follow from its fractions of the width and height.

Usage: remote_players_test.py <oblanto binary>   (under with-xvfb and with-dns-sd-pair, as root)
"""

import glob
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from player_harness import Player, end_processes, fail, screen_pixels, wait_for  # noqa: E402

W, H = 1280, 1024
RED = (255, 0, 0)


def pixel(shot, x, y):
    width, _, data = shot
    i = (int(y) * width + int(x)) * 3
    return tuple(data[i:i + 3])


def near(colour, target, tolerance=60):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def count(shot, test, box, step=2):
    """How many sampled pixels of the box (fractions of the screen) pass the test."""
    width, height, _ = shot
    x0, y0, x1, y1 = (int(box[0] * width), int(box[1] * height), int(box[2] * width), int(box[3] * height))
    return sum(1 for y in range(y0, y1, step) for x in range(x0, x1, step) if test(pixel(shot, x, y)))


def reddish(colour):
    return colour[0] > 180 and colour[1] < 130 and colour[2] < 130


# --- The remote's geometry on W × H.

def panel_row(i):
    """The centre of the screen list's row i: the panel h × 0.59 high in the middle, under a spacer
    of h × 0.005 and the header h × 0.1; rows h × 0.044 high and a separator of 1."""
    top = (H - H * 0.59) / 2 + H * 0.105
    return W / 2, top + i * (H * 0.044 + 1) + H * 0.022


def white_board_tile():
    """The "WhiteBoard" tile: the mode bar h × 0.1 at the panel's foot, two tiles 0.38 of the 310
    wide panel apart by a third of what is left."""
    panel = min(W * 0.95, H * 0.475, 310)
    spacing = (panel - 2 * panel * 0.38) / 3
    bottom = (H + H * 0.59) / 2
    return W / 2 - (2 * panel * 0.38 + spacing) / 2 + panel * 0.38 / 2, bottom - H * 0.05


TOOL_ROW = 0.0441 * W + 16
PAD = 0.5625 * W
BARS = 0.07275 * W
TOP = (H - TOOL_ROW - PAD - BARS) / 2
PAD_TOP = TOP + TOOL_ROW
TOOL = 0.0441 * W
TOOLS = ["draw", "arrow", "line", "rectangle", "triangle", "circle", "pointer"]


def tool(name):
    """A tool's button: the tool row's pickers 5, 3, 7, 3 and 1 tools wide, centred."""
    start = (W - 19 * TOOL) / 2 + 8 * TOOL
    return start + (TOOLS.index(name) + 0.5) * TOOL, TOP + TOOL_ROW / 2


def swatch(i):
    """The colour picker's swatch i, the first item of the tool row."""
    return (W - 19 * TOOL) / 2 + (i + 0.5) * TOOL, TOP + TOOL_ROW / 2


def save_button():
    return (W - 19 * TOOL) / 2 + 18.5 * TOOL, TOP + TOOL_ROW / 2


def in_pad(fx, fy):
    """A point of the touchpad by its fractions: the full width, 16:9, under the tool row."""
    return fx * W, PAD_TOP + fy * PAD


def withdraw_button():
    """The right bar's first button: four of 0.21 of the bar (0.275 W) at its right, 8 in."""
    bar = 0.275 * W
    button = 0.21 * bar
    return W - 8 - 4 * button + button / 2, PAD_TOP + PAD + BARS - button / 2


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(int(a)) if isinstance(a, float) else str(a) for a in args], check=True)


def click(point):
    xdotool("mousemove", point[0], point[1], "click", "1")


def drag(start, end, steps=40, hold=0.0):
    xdotool("mousemove", start[0], start[1], "mousedown", "1")
    for k in range(1, steps + 1):
        xdotool("mousemove", start[0] + (end[0] - start[0]) * k / steps, start[1] + (end[1] - start[1]) * k / steps)
    if hold:
        time.sleep(hold)
    xdotool("mouseup", "1")


# The hooked stroke, in touchpad points (the actor's screen points as well): a shaft to the right
# along y, then a hook of 12 steps back up and to the left, turning by 160 degrees. The recogniser
# samples every fifth point, so a sample across the corner holds shaft and hook in any mixture of
# points: the shaft's last steps are short (12) and the hook's long (80), so such a sample points
# along the hook whatever the mixture, and the stroke turns sharply exactly once. Those points must
# not merge, as a loaded X server merges pointer moves the player has not read yet: each is sent
# once the actor shows the one before. The shaft's first part merges as it will, being straight.
STROKE_Y = 600
SHAFT_END = 1180
TAIL = (12, 6)
HOOK = (-75, -27, 12)
# On the actor, in fractions of its screen: the free-hand line's shaft, the arrow's shaft halfway
# along the frame's diagonal, and the inside of its head (a triangle 165 points wide along the edge
# at the head's corner) at the top-right corner and where it would lie at the bottom-left one.
STROKE_SHAFT = (500 / 1280, 596 / 720, 900 / 1280, 604 / 720)
ARROW_SHAFT = (395 / 1280, 500 / 720, 405 / 1280, 535 / 720)
HEAD_AT_END = (1030 / 1280, 280 / 720, 1060 / 1280, 288 / 720)
HEAD_AT_START = (247 / 1280, 592 / 720, 277 / 1280, 600 / 720)


def hooked_stroke(actor_display):
    def shown(x0, y0, x1, y1):
        return lambda: count(screen_pixels(actor_display), reddish,
                             (x0 / 1280, y0 / 720, x1 / 1280, y1 / 720), 1) > 0

    def confirmed(x, y, check):
        xdotool("mousemove", x, PAD_TOP + y)
        if not wait_for(check, 30):
            fail("the stroke's point (%d, %d) did not reach the actor" % (x, y))

    tail_start = SHAFT_END - TAIL[0] * TAIL[1]
    xdotool("mousemove", 100, PAD_TOP + STROKE_Y, "mousedown", "1")
    for x in range(103, tail_start - TAIL[0] + 1, 3):
        xdotool("mousemove", x, PAD_TOP + STROKE_Y)
    # Each step's line reaches past where the step before it ended, cap included.
    for k in range(0, TAIL[1] + 1):
        x = tail_start + k * TAIL[0]
        confirmed(x, STROKE_Y, shown(x - 7, STROKE_Y - 1, x - 3, STROKE_Y + 2))
    for k in range(1, HOOK[2] + 1):
        x, y = SHAFT_END + k * HOOK[0], STROKE_Y + k * HOOK[1]
        confirmed(x, y, shown(x - 1, y - 1, x + 2, y + 2))
    xdotool("mouseup", "1")


# --- The controller's content group: one slide for good with a film that may be dragged near the
# top edge, blue with a tone, long enough to play through the test.

FILM_BOX = (0.4, 0.02, 0.2, 0.2)


def node(element, id_, time_, inner):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<%s id="%s" version="1">\n  <params name="%s">\n'
            '    <time %s childplayback="" duration="0" start="true" delay="0"/>\n'
            '    <position type="relative" x="0" y="0" z="0" width="1" height="1"/>\n  </params>\n'
            '  <subelements>\n%s  </subelements>\n</%s>\n' % (element, id_, id_, time_, inner, element))


def imported(name):
    return '    <import src="%s" shadowtag="" xpath="/"/>\n' % name


def write_film_group(home):
    root = os.path.join(home, "data", "live", "flremote")
    os.makedirs(os.path.join(root, "slides"), exist_ok=True)
    os.makedirs(os.path.join(root, "media"), exist_ok=True)
    calculated = 'durationtype="calculated" loop="false"'
    files = {
        "index.xml": node("playlist", "flremote", calculated, imported("channel.xml")),
        "channel.xml": node("group", "flremote-channel", calculated, imported("program.xml")),
        "program.xml": node("group", "flremote-program", calculated, imported("timeline.xml")),
        "timeline.xml": node("group", "flremote-timeline", 'durationtype="calculated" loop="true" leading="true"',
                             imported("slides/slide.xml")),
        "slides/slide.xml": node(
            "group", "flremote-slide", 'durationtype="infinite" loop="false"',
            '    <content id="flremote-film">\n      <params name="flremote-film" draggable="true">\n'
            '        <time durationtype="infinite" childplayback="" duration="0" start="true" delay="0" loop="false"/>\n'
            '        <position type="relative" x="%g" y="%g" z="1" width="%g" height="%g"/>\n      </params>\n'
            '      <data type="video" media_file="film.mp4"/>\n    </content>\n' % FILM_BOX),
        "media/film.meta": '<media uuid="film" filename="film.mp4" mediatype="video"/>',
    }
    for name, text in files.items():
        with open(os.path.join(root, name), "w") as f:
            f.write(text)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=blue:s=320x180:r=5:d=600",
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=600", "-c:v", "libx264", "-preset", "ultrafast",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-y", os.path.join(root, "media", "film.mp4")],
                   check=True)


def drag_film_off_top_edge():
    """The film taken near its lower edge and pushed up against the top of the screen, where more
    than three quarters of it lie above the edge. Let go only once the controller shows it moved: a
    loaded X server may hand the drag over as one move, which starts the drag without moving the
    film, so it is nudged along the edge until it moves. Let go still, it does not glide on."""
    x = W * 0.5
    xdotool("mousemove", x, H * 0.2, "mousedown", "1")
    for k in range(1, 9):
        xdotool("mousemove", x, H * 0.2 * (1 - k / 8))

    def moved():
        xdotool("mousemove", x, 1)
        xdotool("mousemove", x, 0)
        return not bluish(pixel(screen_pixels(), x, H * 0.12))
    shown_moved = wait_for(moved, 60)
    xdotool("mouseup", "1")
    if not shown_moved:
        fail("the film did not follow the pointer on the controller")


def bluish(colour):
    return colour[2] > 180 and colour[0] < 80 and colour[1] < 80


def blue_box(shot, step=8):
    """The blue pixels' bounding box (fractions of the screen), or None."""
    width, height, _ = shot
    xs, ys = [], []
    for y in range(0, height, step):
        for x in range(0, width, step):
            if bluish(pixel(shot, x, y)):
                xs.append(x)
                ys.append(y)
    if len(xs) < 4:
        return None
    return min(xs) / width, min(ys) / height, (max(xs) + step) / width, (max(ys) + step) / height


def start_pulse(work):
    """A PulseAudio server of the test's own with a null sink for each player: what reaches the
    actor's tells the film's volume there."""
    folder = os.path.join(work, "pulse")
    os.makedirs(folder, exist_ok=True)
    socket = os.path.join(folder, "native")
    config = os.path.join(folder, "default.pa")
    with open(config, "w") as f:
        f.write("load-module module-null-sink sink_name=oblanto_actor\n"
                "load-module module-null-sink sink_name=oblanto_controller\n"
                "load-module module-native-protocol-unix socket=%s auth-anonymous=1\n"
                "set-default-sink oblanto_actor\n" % socket)
    env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder)
    server = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                               "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-F", config],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    address = "unix:" + socket
    if not wait_for(lambda: "oblanto_actor" in subprocess.run(["pactl", "-s", address, "info"], capture_output=True,
                                                               text=True).stdout, 30):
        fail("the test's PulseAudio server did not start")
    return server, address


def loudest(address, sink, seconds=0.5):
    """The loudest sample that reaches `sink` within the next moment, as a fraction of full scale."""
    rate = 8000
    recorder = subprocess.Popen(["parec", "-s", address, "-d", sink + ".monitor", "--format=s16le", "--channels=1",
                                 "--rate=%d" % rate, "--latency-msec=50", "--raw"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
    try:
        wanted = int(rate * seconds) * 2
        raw = b""
        while len(raw) < wanted:
            piece = recorder.stdout.read(wanted - len(raw))
            if not piece:
                break
            raw += piece
    finally:
        recorder.kill()
        recorder.wait()
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw[:len(raw) // 2 * 2])
    return max((abs(v) for v in samples), default=0) / 32768


# The default layout on W × H (W > H): the bars and the touchpad along the bottom edge. The area's
# inset is the touchpad's corner radius, height / 1.1 × 0.05, at the sides and the top.
BOTTOM_PAD_H = 0.45 * 0.0625 * 9 * W
BOTTOM_INSET = BOTTOM_PAD_H / 1.1 * 0.05
BOTTOM_AREA = (0.275 * W + BOTTOM_INSET, H - BOTTOM_PAD_H + BOTTOM_INSET, 0.45 * W - 2 * BOTTOM_INSET,
               BOTTOM_PAD_H - BOTTOM_INSET)


def in_bottom_area(fx, fy):
    x, y, w, h = BOTTOM_AREA
    return x + fx * w, y + fy * h


def bottom_volume_slider():
    """The left bar's slider: 0.462 of the bar wide, 8 in, at the top of the bar."""
    bar = 0.275 * W
    return 8, H - BARS, bar * 0.462, bar * 0.21


def bottom_withdraw_button():
    bar = 0.275 * W
    button = 0.21 * bar
    return W - 8 - 4 * button + button / 2, H - button / 2


class Listener:
    """What a screen that is not a player was sent: its http.server on <address>:8005 (SCRIPT)
    writes each request's path and body as one JSON line."""

    SCRIPT = r'''
import http.server, json, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0) or 0))
        with open(sys.argv[2], "a") as f:
            f.write(json.dumps({"path": self.path, "body": body.decode(errors="replace")}) + "\n")
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def do_GET(self):
        self.do_POST()
    def log_message(self, *a):
        pass
http.server.ThreadingHTTPServer((sys.argv[1], 8005), H).serve_forever()
'''

    def __init__(self, record):
        self.record = record

    def calls(self):
        try:
            with open(self.record) as f:
                return [json.loads(line) for line in f if line.strip()]
        except OSError:
            return []


def main():
    binary = sys.argv[1]
    ns_b, bus_b = os.environ.get("DNSSD_NS_B"), os.environ.get("DNSSD_BUS_B")
    if not ns_b or os.geteuid() != 0:
        print("needs the namespaces of with-dns-sd-pair: skipped")
        sys.exit(77)
    addr_a, addr_b = os.environ["DNSSD_ADDR_A"], os.environ["DNSSD_ADDR_B"]
    net = addr_b.rsplit(".", 1)[0]
    dev_b = subprocess.run(["ip", "-n", ns_b, "-o", "-4", "addr", "show"], check=True, stdout=subprocess.PIPE,
                           text=True).stdout
    dev_b = next(line.split()[1] for line in dev_b.splitlines() if addr_b + "/" in line)
    work = tempfile.mkdtemp(prefix="oblanto-remote-")
    width, height, _ = screen_pixels()
    if (width, height) != (W, H):
        fail("the controller's screen is %d × %d, not %d × %d (XVFB_SCREEN)" % (width, height, W, H))
    processes = []
    made_ns = []

    def side_b(command, stdout=subprocess.DEVNULL):
        p = subprocess.Popen(["ip", "netns", "exec", ns_b, "env", "DBUS_SYSTEM_BUS_ADDRESS=" + bus_b] + command,
                             stdout=stdout, stderr=subprocess.DEVNULL)
        processes.append(p)
        return p

    controller = actor = None
    actor_display = None
    passed = False
    try:
        # The actor's own X server, made in side b: a player's window covers its whole screen. An X
        # server in a namespace does not see the other namespaces' servers when it looks for a free
        # number, and their socket files all lie in one folder: its number is one no server on the
        # machine holds.
        display_file = os.path.join(work, "actor-display")
        side_b([os.path.join(HERE, "..", "..", "scripts", "x-server-on-free-display"), display_file, "Xvfb",
                "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset"])
        if not wait_for(lambda: os.path.exists(display_file), 90):
            fail("the actor's X server does not answer")
        with open(display_file) as f:
            actor_display = ":" + f.read().strip()

        # Two more screens with numbers to show: their records in side b's daemon, their listeners
        # in a third namespace joined to side a on a subnet of its own (side b's port 8005 is the
        # actor's).
        ns_c = "oblrem%dc" % (os.getpid() % 100000)
        veth = ("orm%da" % (os.getpid() % 100000), "orm%dc" % (os.getpid() % 100000))
        subprocess.run(["ip", "netns", "add", ns_c], check=True)
        made_ns.append(ns_c)
        subprocess.run(["ip", "link", "add", veth[0], "type", "veth", "peer", "name", veth[1], "netns", ns_c],
                       check=True)
        side_net = "10.%d.%d" % (int(net.split(".")[1]), int(net.split(".")[2]) + 100)
        subprocess.run(["ip", "addr", "add", side_net + ".1/24", "dev", veth[0]], check=True)
        subprocess.run(["ip", "link", "set", veth[0], "up"], check=True)
        for command in (["link", "set", "lo", "up"], ["link", "set", veth[1], "up"]):
            subprocess.run(["ip", "-n", ns_c] + command, check=True)
        listeners = []
        for n, name in ((3, "Aaa first screen"), (4, "Zzz last screen")):
            address = "%s.%d" % (side_net, n)
            subprocess.run(["ip", "-n", ns_c, "addr", "add", address + "/24", "dev", veth[1]], check=True)
            host = "screen%d.local" % n
            side_b(["avahi-publish", "-a", "-R", host, address])
            side_b(["avahi-publish", "-s", "-H", host, name, "_oblanto._tcp", "4%d00" % n, "serial=FAKE%d" % n,
                    "name=" + name, "type=macOs", "host=" + host, "ip=" + address])
            record = os.path.join(work, "calls%d" % n)
            listener = subprocess.Popen(["ip", "netns", "exec", ns_c, "python3", "-c", Listener.SCRIPT, address,
                                         record], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            processes.append(listener)
            listeners.append((name, address, Listener(record)))

        pulse, pulse_address = start_pulse(work)
        processes.append(pulse)
        home_a = os.path.join(work, "controller")
        desktop = os.path.join(home_a, "Desktop")
        controller = Player(binary, home_a, None, managed={"MDMSerial": "REMOTE-CONTROLLER"},
                            extra_env={"HOME": home_a, "XDG_DESKTOP_DIR": desktop, "QTWEBENGINE_DISABLE_SANDBOX": "1",
                                       "PULSE_SERVER": pulse_address, "PULSE_SINK": "oblanto_controller"},
                            settings={"flingoType": "controller", "enableFlingoTouchpad": True, "RegisteredBefore": True,
                                      "playerisRegistered": True,
                                      "webservices_enabled": True, "advancedLogging": True})
        actor = Player(binary, os.path.join(work, "actor"), None, managed={"MDMSerial": "REMOTE-ACTOR"},
                       netns=ns_b,
                       extra_env={"DBUS_SYSTEM_BUS_ADDRESS": bus_b, "DISPLAY": actor_display,
                                  "QTWEBENGINE_DISABLE_SANDBOX": "1", "PULSE_SERVER": pulse_address,
                                  "PULSE_SINK": "oblanto_actor"},
                       settings={"flingoType": "actor", "webservices_enabled": True, "advancedLogging": True,
                                 "RegisteredBefore": True, "playerisRegistered": True})
        write_film_group(controller.home)
        actor.start()
        controller.start()

        def actor_answers():
            return subprocess.run(["curl", "-s", "-o", "/dev/null", "--max-time", "5",
                                   "http://%s:8005/getvolume?x=1" % addr_b]).returncode == 0
        if not wait_for(actor_answers, 120):
            fail("the actor's API does not answer", actor.stderr)
        # The actor's name as discovery gives it, to know where the list sorts it.
        def actor_name():
            out = subprocess.run(["avahi-browse", "-rpt", "_oblanto._tcp"], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True).stdout
            for line in out.splitlines():
                fields = line.split(";")
                if fields[0] == "=" and 'serial=REMOTE-ACTOR' in line:
                    for txt in fields[9].split('" "'):
                        if txt.strip('"').startswith("name="):
                            return txt.strip('"')[5:]
            return None
        name = wait_for(actor_name, 120)
        if not name:
            fail("the actor is not announced", actor.stderr)
        order = sorted([name] + [n for n, _, _ in listeners], key=lambda s: s.lower())

        # The panel: a peer asks, the controller shows it; every screen is asked for its number.
        def open_panel():
            result = subprocess.run(["ip", "netns", "exec", ns_b, "curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                     "--max-time", "20", "-X", "POST", "-d", "{}",
                                     "http://%s:8005/listFlingoTargets" % addr_a],
                                    stdout=subprocess.PIPE, text=True)
            return result.stdout == "200"

        def numbers_right():
            for n, _, listener in listeners:
                ids = [json.loads(c["body"]).get("id") for c in listener.calls() if c["path"] == "/identifyScreen"]
                if not ids or ids[-1] != order.index(n) + 1:
                    return False
            return True
        # The panel numbers the screens listed when it shows: all three first.
        if not wait_for(lambda: controller.log_text().count("Bonjour add: ") >= 3, 120):
            fail("the controller did not find the three screens", controller.stderr)
        if not open_panel():
            fail("a peer's call did not open the panel", controller.stderr)
        if not wait_for(numbers_right, 30):
            calls = {n: l.calls() for n, _, l in listeners}
            fail("the screens were not numbered by their names (%s): %s" % (order, calls), controller.stderr)

        # The panel's header drawn: its rows are laid out and take presses.
        def panel_drawn():
            return count(screen_pixels(), lambda c: min(c) > 200, (0.42, 0.2, 0.58, 0.31), 1) > 20
        if not wait_for(panel_drawn, 30):
            fail("the panel did not show", controller.stderr)
        # A row selects its screen and closes the panel.
        click(panel_row(order.index(name)))
        if not wait_for(lambda: controller.settings().get("selectedFlingoScreen") == addr_b, 30):
            fail("the actor's row did not select it: %s" % controller.settings().get("selectedFlingoScreen"),
                 controller.stderr)

        # The film: dragged off the top edge of the controller's screen, it fills the actor's
        # screen, and the remote opens in its default layout with the film's tile filling the
        # touchpad.
        if not wait_for(lambda: bluish(pixel(screen_pixels(), W * 0.5, H * 0.12)) and not panel_drawn(), 60):
            fail("the controller does not show its film", controller.stderr)
        drag_film_off_top_edge()

        def film_at(box, tolerance=0.03):
            def there():
                now = blue_box(screen_pixels(actor_display))
                return now is not None and all(abs(a - b) < tolerance for a, b in zip(now, box))
            return there
        if not wait_for(film_at((0, 0, 1, 1)), 60):
            fail("the film dragged off the top edge did not fill the actor's screen: %s"
                 % (blue_box(screen_pixels(actor_display)),), actor.stderr)

        def double_click(point):
            xdotool("mousemove", point[0], point[1], "click", "--repeat", "2", "--delay", "80", "1")
        # A double click puts it into the centred window, a drag moves it up and to the left by a
        # tenth of the area, and a double click fills the actor's screen with it again.
        double_click(in_bottom_area(0.5, 0.5))
        if not wait_for(film_at((0.35, 0.35, 0.65, 0.65)), 60):
            fail("the double click did not put the film into the centred window: %s"
                 % (blue_box(screen_pixels(actor_display)),), controller.stderr)
        start = in_bottom_area(0.5, 0.5)
        drag(start, (start[0] - 0.1 * BOTTOM_AREA[2], start[1] - 0.1 * BOTTOM_AREA[3]), steps=20)
        if not wait_for(film_at((0.25, 0.25, 0.55, 0.55)), 60):
            fail("the film did not follow its tile: %s" % (blue_box(screen_pixels(actor_display)),), controller.stderr)
        double_click(in_bottom_area(0.4, 0.4))
        if not wait_for(film_at((0, 0, 1, 1)), 60):
            fail("the double click did not fill the actor's screen: %s" % (blue_box(screen_pixels(actor_display)),),
                 controller.stderr)

        # The slider, dragged to the left by 0.4 of its width, lowers the film's sound on the actor
        # from full volume to 0.6.
        before = wait_for(lambda: loudest(pulse_address, "oblanto_actor"), 60)
        if not before:
            fail("the actor plays no sound for its film", actor.stderr)
        sx, sy, sw, sh = bottom_volume_slider()
        drag((sx + sw * 0.7, sy + sh / 2), (sx + sw * 0.3, sy + sh / 2), steps=10)
        if not wait_for(lambda: loudest(pulse_address, "oblanto_actor") < before * 0.8, 60):
            fail("the slider did not lower the film's sound: %.3f, then %.3f"
                 % (before, loudest(pulse_address, "oblanto_actor")), actor.stderr)

        # Withdraw: the film goes from the actor's screen and its tile from the touchpad, which it
        # filled.
        def area_shot():
            shot = screen_pixels()
            x, y, w, h = (int(v) for v in BOTTOM_AREA)
            return [pixel(shot, x + i, y + j) for j in range(4, h - 4, 6) for i in range(4, w - 4, 6)]
        with_tile = area_shot()
        click(bottom_withdraw_button())
        if not wait_for(lambda: blue_box(screen_pixels(actor_display)) is None, 60):
            fail("the withdrawn film stayed on the actor", controller.stderr)
        def tile_gone():
            now = area_shot()
            return sum(1 for a, b in zip(now, with_tile) if not near(a, b, 30)) > len(now) / 2
        if not wait_for(tile_gone, 30):
            fail("the withdrawn film's tile stayed in the touchpad", controller.stderr)

        # The white board: the actor turns white, the remote shows its drawing layout.
        if not open_panel() or not wait_for(panel_drawn, 30):
            fail("the panel did not open again", controller.stderr)
        click(white_board_tile())
        if not wait_for(lambda: count(screen_pixels(actor_display), lambda c: c == (255, 255, 255),
                                      (0.1, 0.1, 0.9, 0.9), 16) > 2000, 60):
            fail("the actor's backdrop did not turn white", actor.stderr)

        # Drawing on in red (the second swatch; the first is white, as the board): a hooked stroke
        # that ends as an arrow on the actor, whose screen is the touchpad's, point for point.
        click(swatch(1))
        click(tool("draw"))
        time.sleep(0.5)
        hooked_stroke(actor_display)
        # The arrow replaces the free-hand line: its shaft across the stroke's frame, from the
        # bottom-left corner to the top-right one, and no line along the bottom any more. Its head
        # lies where the stroke ended, above and to the right of its start: at the top-right corner,
        # not at the bottom-left one.
        def arrow_shown():
            shot = screen_pixels(actor_display)
            return count(shot, reddish, ARROW_SHAFT, 1) > 5 and count(shot, reddish, STROKE_SHAFT, 1) == 0 and shot
        shot = wait_for(arrow_shown, 60)
        if not shot:
            fail("the hooked stroke did not end as an arrow on the actor", controller.stderr)
        if count(shot, reddish, HEAD_AT_END, 1) < 150 or count(shot, reddish, HEAD_AT_START, 1) > 0:
            fail("the arrow's head is not where its stroke ended: %d red points there, %d at its start"
                 % (count(shot, reddish, HEAD_AT_END, 1), count(shot, reddish, HEAD_AT_START, 1)))

        # The circle: at 0.5, 0.5 and 0.196875 × 0.35 of the actor's screen.
        click(tool("circle"))
        circle = (0.49, 0.5, 0.71, 0.86)
        if not wait_for(lambda: count(screen_pixels(actor_display), reddish, circle) > 40, 60):
            fail("the circle did not show on the actor", controller.stderr)

        # Its tile (drawing is off now): dragged up and left, the actor's circle follows.
        centre = in_pad(0.5 + 0.196875 / 2, 0.5 + 0.35 / 2)
        drag(centre, (centre[0] - 0.3 * W, centre[1] - 0.3 * PAD))
        moved = (0.19, 0.19, 0.41, 0.56)
        if not wait_for(lambda: count(screen_pixels(actor_display), reddish, moved) > 40
                        and count(screen_pixels(actor_display), reddish, (0.6, 0.6, 0.7, 0.85)) == 0, 60):
            fail("the circle did not follow its tile", controller.stderr)
        # A double click fills the actor's screen with it: its outline along the edges.
        moved_centre = (centre[0] - 0.3 * W, centre[1] - 0.3 * PAD)
        xdotool("mousemove", moved_centre[0], moved_centre[1], "click", "--repeat", "2", "--delay", "80", "1")
        if not wait_for(lambda: count(screen_pixels(actor_display), reddish, (0.0, 0.45, 0.03, 0.55), 1) > 5, 60):
            fail("the double click did not fill the actor's screen", controller.stderr)

        # Save: the actor's screen as a JPEG in the desktop folder, named by the time.
        click(save_button())
        if not wait_for(lambda: glob.glob(os.path.join(desktop, "Drawing-*.jpg")), 60):
            fail("no drawing was saved in %s" % desktop, controller.stderr)
        saved = glob.glob(os.path.join(desktop, "Drawing-*.jpg"))[0]
        kind = subprocess.run(["identify", "-format", "%m %w %h", saved], stdout=subprocess.PIPE, text=True).stdout
        if not kind.startswith("JPEG"):
            fail("the saved drawing is no JPEG: %s" % kind)
        own = os.path.join(work, "actor.png")
        subprocess.run(["import", "-display", actor_display, "-window", "root", own], check=True)
        same_size = os.path.join(work, "saved.png")
        subprocess.run(["convert", saved, "-resize", "1280x720!", same_size], check=True)
        compared = subprocess.run(["compare", "-metric", "RMSE", same_size, own, "null:"],
                                  stderr=subprocess.PIPE, text=True)
        rmse = float(compared.stderr.split("(")[1].split(")")[0]) if "(" in compared.stderr else 1.0
        if rmse > 0.1:
            fail("the saved drawing is far from the actor's screen: RMSE %s (%s)" % (rmse, kind))

        # Withdraw: the selected circle goes from the actor.
        click(withdraw_button())
        if not wait_for(lambda: count(screen_pixels(actor_display), reddish, (0.0, 0.45, 0.03, 0.55), 1) == 0, 60):
            fail("the withdrawn circle stayed on the actor", controller.stderr)
        print("remote on a pair: numbered list of 3, row selects, white board, arrow, circle moved, filled, "
              "saved (RMSE %.4f) and withdrawn" % rmse)
        passed = True
    finally:
        if not passed and os.environ.get("OBLANTO_KEEP_WORK"):
            for side, display in (("controller", os.environ.get("DISPLAY")), ("actor", actor_display)):
                if display:
                    subprocess.run(["import", "-display", display, "-window", "root",
                                    os.path.join(work, side + ".png")])
        for player in (controller, actor):
            if player:
                player.stop()
        end_processes(*processes)
        for ns in made_ns:
            subprocess.run(["ip", "netns", "del", ns])
        if os.environ.get("OBLANTO_KEEP_WORK"):
            print("kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
