#!/usr/bin/env python3
"""The controller's remote on a real pair of players: the controller on this namespace's X server
(side a of tests/support/with-dns-sd-pair), the actor in side b on an X server of its own, each
finding the other through its own DNS-SD daemon. Two more screens: avahi-publish records in side
b for addresses in a third namespace, each with a listener on port 8005 that records what it is
sent.

xdotool drives the controller's screen: the settings panel, opened by a peer's POST
/listFlingoTargets, lists the three screens sorted by name and each is asked to show its number;
a row selects the actor; the "WhiteBoard" tile opens the drawing layout on a white backdrop; a
stroke reaches the actor; the circle tool places a circle, whose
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
        # The actor's own X server, made in side b: a player's window covers its whole screen. Its
        # number is chosen here, far from the usual ones: an X server in a namespace does not see
        # the other namespaces' servers when it looks for a free number, and their socket files
        # all lie in one folder.
        actor_display = ":%d" % (400 + os.getpid() % 500)
        side_b(["Xvfb", actor_display, "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset"])
        if not wait_for(lambda: subprocess.run(["xdpyinfo", "-display", actor_display], stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL).returncode == 0, 60):
            fail("the actor's X server does not answer")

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

        home_a = os.path.join(work, "controller")
        desktop = os.path.join(home_a, "Desktop")
        controller = Player(binary, home_a, None, managed={"MDMSerial": "REMOTE-CONTROLLER"},
                            extra_env={"HOME": home_a, "XDG_DESKTOP_DIR": desktop, "QTWEBENGINE_DISABLE_SANDBOX": "1"},
                            settings={"flingoType": "controller", "enableFlingoTouchpad": True, "RegisteredBefore": True,
                                      "playerisRegistered": True,
                                      "webservices_enabled": True, "advancedLogging": True})
        actor = Player(binary, os.path.join(work, "actor"), None, managed={"MDMSerial": "REMOTE-ACTOR"},
                       netns=ns_b,
                       extra_env={"DBUS_SYSTEM_BUS_ADDRESS": bus_b, "DISPLAY": actor_display,
                                  "QTWEBENGINE_DISABLE_SANDBOX": "1"},
                       settings={"flingoType": "actor", "webservices_enabled": True, "advancedLogging": True,
                                 "RegisteredBefore": True, "playerisRegistered": True})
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

        # The white board: the actor turns white, the remote shows its drawing layout.
        if not open_panel() or not wait_for(panel_drawn, 30):
            fail("the panel did not open again", controller.stderr)
        click(white_board_tile())
        if not wait_for(lambda: count(screen_pixels(actor_display), lambda c: c == (255, 255, 255),
                                      (0.1, 0.1, 0.9, 0.9), 16) > 2000, 60):
            fail("the actor's backdrop did not turn white", actor.stderr)

        # Drawing on in red (the second swatch; the first is white, as the board): a stroke of about
        # 200 points, 184 steps of 3 to the right and a hook of 14 long steps back up-left. Whether
        # it ends as an arrow depends on how the moves fall into the recogniser's samples of 5
        # points, which a loaded X server changes by merging moves: the drawing tests hold the
        # recogniser; here the stroke has to reach the actor.
        click(swatch(1))
        click(tool("draw"))
        time.sleep(0.5)
        start = in_pad(0.2, 0.5)
        xdotool("mousemove", start[0], start[1], "mousedown", "1")
        for k in range(1, 185):
            xdotool("mousemove", start[0] + k * 3, start[1])
        corner = (start[0] + 552, start[1])
        for k in range(1, 15):
            xdotool("mousemove", corner[0] - k * 20, corner[1] - k * 20)
        xdotool("mouseup", "1")
        # Along its points, or across its frame once it is an arrow.
        def stroke_shown():
            shot = screen_pixels(actor_display)
            return (count(shot, reddish, (0.22, 0.47, 0.58, 0.53)) > 40
                    or count(shot, reddish, (0.40, 0.27, 0.44, 0.35), 1) > 5)
        if not wait_for(stroke_shown, 60):
            fail("the stroke did not show on the actor", controller.stderr)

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
        print("remote on a pair: numbered list of 3, row selects, white board, stroke, circle moved, filled, "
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
