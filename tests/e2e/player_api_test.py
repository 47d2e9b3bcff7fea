#!/usr/bin/env python3
"""The player program's local HTTP API on port 8005 against real peers. The player runs in a
network namespace of its own (so port 8005 is its own on its loopback, whatever else runs), on
the shipped default content, under a private X server.

Scenarios (argument 2):
  screen  curl on loopback: a POST of play with a numeric id and the name About shows About, getvolume prints 100.0, PUT answers 501,
          getscreenshot answers the About slide as a JPEG once the player is a Flingo actor,
          identifyScreen shows the number asked for,
          notification, rotate and opacity show on screen.
  peers   a second namespace joined by a veth pair: its calls are refused (403) until the token
          setting is set and sent (401 without it, 200 with it); headless chromium on pages of
          another port, by loopback and by the host name, tries every element, fetch, beacon,
          form and redirect at every address of the machine: nothing reaches the dispatch.
  menus   the menu demo's programmes and previews by getMenuInformation and getIcon from the
          loopback and a peer namespace, with and without the peer secret, and refused from a
          namespace outside the player's subnets.
  settings  edits of the settings file of the running player take effect without a restart: the
          display's rotation, size and origin on screen, the API's switch and its token by curl.
  load    while film.mp4 plays: ab -n 10000 -c 16 on getvolume (no crash, 200 or 503, frames keep
          coming); slowhttptest opening 300 slow request heads from 127.0.0.1, and every probe
          from 127.0.0.1 too is answered meanwhile; 16 heads trickling in a byte a second are
          closed at their deadline of 5 s; afterwards the local API's workers end.

Usage: player_api_test.py <oblanto binary> <scenario>   (under tests/support/with-xvfb, as root)
"""

import csv
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

from default_content_screen_test import near, pixel, read_ppm, screen
from player_harness import SOURCE, fail, veth_pair, wait_for

WIDTH, HEIGHT = 1920, 1080
ABOUT = (0x5A, 0x1E, 0x3A)
BLACK = (0, 0, 0)
PANEL = (0x20, 0x20, 0x20)


def skip(message):
    print("SKIP:", message)
    sys.exit(77)


def count(shot, colour, box, step=4, tolerance=24):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1, step) for x in range(x0, x1, step)
               if near(pixel(shot, x, y), colour, tolerance))


class Player:
    """The player program in a network namespace of its own, with its settings file."""

    def __init__(self, binary, settings, content=None):
        self.work = tempfile.mkdtemp(prefix="oblanto-api-")
        self.home = os.path.join(self.work, "home")
        os.makedirs(os.path.join(self.home, "config"))
        self.write_settings(settings)
        run = os.path.join(self.work, "run")
        os.makedirs(run, mode=0o700)
        self.log = os.path.join(self.work, "stderr")
        env = dict(os.environ, OBLANTO_HOME=self.home, XDG_RUNTIME_DIR=run, QT_QPA_PLATFORM="xcb",
                   QTWEBENGINE_DISABLE_SANDBOX="1", TZ="Etc/GMT")
        env.pop("OBLANTO_DEFAULT_CONTENT", None)
        if content:
            env["OBLANTO_DEFAULT_CONTENT"] = content(self.work)
        with open(self.log, "wb") as err:
            # unshare execs the shell in the new namespace, which execs the player: one process.
            self.process = subprocess.Popen(
                ["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$0"', binary],
                env=env, stdout=subprocess.DEVNULL, stderr=err)
        # Until unshare has made the namespace, the process's is this one's: a call entering it then
        # would reach whatever listens on port 8005 here.
        self.ns = "/proc/%d/ns/net" % self.process.pid
        if not wait_for(lambda: self.namespace_own() or not self.alive(), 60) or not self.alive():
            self.stop()
            fail("the player got no network namespace of its own", self.log)
        if not wait_for(lambda: self.curl("/getvolume?x=1")[0] in (200, 404), 60):
            self.stop()
            fail("the API did not answer on 127.0.0.1:8005", self.log)

    def write_settings(self, settings):
        path = os.path.join(self.home, "config", "settings.json")
        current = {}
        if os.path.exists(path):
            with open(path) as f:
                current = json.load(f)
        current.update(settings)
        temporary = path + ".new"
        with open(temporary, "w") as f:
            json.dump(current, f)
        os.rename(temporary, path)

    def namespace_own(self):
        try:
            return os.readlink(self.ns) != os.readlink("/proc/self/ns/net")
        except OSError:
            return False

    def inside(self, command, **kwargs):
        return subprocess.run(["nsenter", "--net=" + self.ns] + command, **kwargs)

    def curl(self, target, *options, host="127.0.0.1"):
        """(status, body) of one call from inside the player's namespace."""
        result = self.inside(["curl", "-s", "--max-time", "20", "-o", "-", "-w", "\n%{http_code}"] + list(options) +
                             ["http://%s:8005%s" % (host, target)], stdout=subprocess.PIPE)
        body, _, status = result.stdout.decode(errors="replace").rpartition("\n")
        return int(status or 0), body

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
        shutil.rmtree(self.work, ignore_errors=True)


def expect(player, target, status, body=None, *options):
    got, text = player.curl(target, *options)
    if got != status or (body is not None and text != body):
        fail("%s answered %s %r, expected %s %r" % (target, got, text, status, body), player.log)


def play_once_loaded(player, target, *options):
    """The first play of a scenario: the API may answer before the content group is loaded (its
    latest start does not wait for the first frame), with 404 until the element is there."""
    if not wait_for(lambda: player.curl(target, *options)[0] == 200, 60):
        got, text = player.curl(target, *options)
        fail("%s answered %s %r, expected 200" % (target, got, text), player.log)


def about_on_screen(shot):
    return near(pixel(shot, 5, HEIGHT // 2), ABOUT) and near(pixel(shot, WIDTH - 5, HEIGHT // 2), ABOUT)


def lasting_about(binary):
    """The shipped default content with its About slide on for ten minutes instead of 8 s, so that a busy
    machine looks at it before it moves on."""
    shipped = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(binary))), "share", "oblanto",
                           "DefaultContent")

    def copy(work):
        content = os.path.join(work, "DefaultContent")
        shutil.copytree(shipped, content)
        about = os.path.join(content, "welcome", "slides", "about.xml")
        with open(about, encoding="utf-8") as f:
            text = f.read()
        held = text.replace('duration="8" start="true" delay="0" loop="false" calculated="8"',
                            'duration="600" start="true" delay="0" loop="false" calculated="600"', 1)
        if held == text:
            fail("the About slide's timing is not where this test expects it: %s" % about)
        with open(about, "w", encoding="utf-8") as f:
            f.write(held)
        return content
    return copy


def scenario_screen(player):
    # An id that is no text is passed over: the name decides.
    play_once_loaded(player, "/play", "-X", "POST", "-d", '{"id":42,"name":"About"}')
    if not wait_for(lambda: about_on_screen(screen()), 30):
        fail("About did not come on screen; left edge %s" % (pixel(screen(), 5, HEIGHT // 2),), player.log)
    expect(player, "/getvolume?x=1", 200, "100.0")
    got, _ = player.curl("/play", "-X", "PUT")
    if got != 501:
        fail("PUT /play answered %s" % got)
    # Nothing plays what no element is called.
    expect(player, "/play?name=Nothing", 404)

    # The screenshot is for Flingo actors only; it is a picture of the screen, About on it.
    expect(player, "/getscreenshot", 404)
    player.write_settings({"flingoType": "actor"})
    picture = os.path.join(player.work, "screenshot.jpg")
    headers = os.path.join(player.work, "screenshot.headers")
    def screenshot_status():
        result = player.inside(["curl", "-s", "--max-time", "20", "-o", picture, "-D", headers, "-w", "%{http_code}",
                                "http://127.0.0.1:8005/getScreenShot"], stdout=subprocess.PIPE)
        return result.stdout.decode()
    if not wait_for(lambda: screenshot_status() == "200", 30):
        fail("getscreenshot answered %s as an actor" % screenshot_status(), player.log)
    with open(headers, encoding="latin-1") as f:
        head = f.read().lower()
    if "content-type: image/jpeg" not in head or "accept-ranges: bytes" not in head:
        fail("getscreenshot headers: %r" % head)
    shot = read_ppm(subprocess.run(["convert", "jpg:" + picture, "-depth", "8", "ppm:-"], check=True,
                                   stdout=subprocess.PIPE).stdout)
    if shot[:2] != (WIDTH, HEIGHT) or not near(pixel(shot, 5, HEIGHT // 2), ABOUT, 24):
        fail("getscreenshot is %sx%s with %s at the left edge" % (shot[0], shot[1], pixel(shot, 5, HEIGHT // 2)))
    # The controller asks the actor to show its number: white digits on a black disc at the top
    # left, a tenth of the screen's width across, 16 points in; a number that is no number is refused.
    side, margin = WIDTH // 10, 16
    middle = margin + side // 2
    def strokes(shot):
        """The white strokes down the disc's middle (a 1 has one, a 3 three), none without the disc."""
        if not all(near(pixel(shot, x, y), BLACK, 24)
                   for x, y in ((middle, margin + 4), (margin + 4, middle), (margin + side - 5, middle))):
            return None
        rows = [any(near(pixel(shot, x, y), (255, 255, 255), 80) for x in range(middle - 3, middle + 4))
                for y in range(margin + 8, margin + side - 8)]
        return sum(1 for i, white in enumerate(rows) if white and (i == 0 or not rows[i - 1]))
    if strokes(screen()) is not None:
        fail("a number is shown before it was asked for")
    expect(player, "/identifyScreen?id=three", 400)
    expect(player, "/identifyScreen?id=1", 200)
    if not wait_for(lambda: strokes(screen()) == 1, 20):
        fail("no 1 on a black disc at the top left after identifyScreen: %s strokes" % strokes(screen()), player.log)
    # The number goes after its few seconds; a number asked while one is shown would share its
    # time, which a loaded machine can spend on the pictures above.
    if not wait_for(lambda: strokes(screen()) is None, 30):
        fail("the number stayed on screen: %s strokes" % strokes(screen()), player.log)
    expect(player, "/identifyScreen?id=3", 200)
    if not wait_for(lambda: strokes(screen()) == 3, 20):
        fail("no 3 on the disc after identifyScreen?id=3: %s strokes" % strokes(screen()), player.log)
    player.write_settings({"flingoType": "off"})

    # The notification comes on screen in its dark panel, with its text in white.
    expect(player, "/notification?headline=Notice&text=The%20lobby%20closes%20at%20six&duration=60", 200)
    band = (WIDTH // 4, 0, 3 * WIDTH // 4, HEIGHT // 4)
    if not wait_for(lambda: count(screen(), PANEL, band, 8, 12) > 50 and count(screen(), (255, 255, 255), band) > 50, 20):
        fail("no notification drawn at the top of the screen", player.log)

    # Opacity 0 takes the title away; getopacity reads it back.
    title = (int(WIDTH * 0.2), int(HEIGHT * 0.26), int(WIDTH * 0.8), int(HEIGHT * 0.38))
    if not wait_for(lambda: count(screen(), (255, 255, 255), title) > 50, 20):
        fail("the title of About is not on screen", player.log)
    before = count(screen(), (255, 255, 255), title)
    expect(player, "/opacity?opacity=0&id=about-title", 200)
    if not wait_for(lambda: count(screen(), (255, 255, 255), title) < before / 10, 20):
        fail("the title stayed visible after opacity 0 (%d white points before)" % before, player.log)
    expect(player, "/getopacity?id=about-title", 200, "0.0")

    # A quarter turn: the player's picture stands upright in the middle, the sides are black.
    expect(player, "/rotate?angle=90", 200)
    def turned():
        shot = screen()
        return near(pixel(shot, 5, HEIGHT // 2), BLACK, 4) and near(pixel(shot, WIDTH // 2, 5), ABOUT)
    if not wait_for(turned, 20):
        fail("the player view did not turn; left edge %s" % (pixel(screen(), 5, HEIGHT // 2),), player.log)
    # Back by half of that: the picture stands askew at 45 degrees, its corners cut off by the
    # screen's edges, black between.
    expect(player, "/rotate?angle=-45", 200)
    def askew():
        shot = screen()
        return (near(pixel(shot, WIDTH // 2 - HEIGHT // 2 - 20, HEIGHT // 2), ABOUT) and
                near(pixel(shot, WIDTH // 2 + HEIGHT // 2 - 20, 5), BLACK, 4) and near(pixel(shot, 5, 5), BLACK, 4))
    if not wait_for(askew, 20):
        shot = screen()
        fail("the player view did not stand at 45 degrees: %s %s" % (
            pixel(shot, WIDTH // 2 - HEIGHT // 2 - 20, HEIGHT // 2), pixel(shot, WIDTH // 2 + HEIGHT // 2 - 20, 5)),
            player.log)
    expect(player, "/rotate?angle=nan", 400)
    expect(player, "/volume?level=50.5", 400)
    expect(player, "/volume?level=50", 200)
    expect(player, "/getvolume?x=1", 200, "50.0")
    if not player.alive():
        fail("the player ended", player.log)
    print("screen: About shown, volume read and set, PUT refused, screenshot and number as an actor, notification, "
          "opacity and rotation by a quarter and an eighth of a turn on screen")


def scenario_settings(player):
    """Each setting the file changes while the player runs, and what shows it."""
    play_once_loaded(player, "/play?name=About")
    if not wait_for(lambda: about_on_screen(screen()), 30):
        fail("About did not come on screen; left edge %s" % (pixel(screen(), 5, HEIGHT // 2),), player.log)

    def turned():
        shot = screen()
        return near(pixel(shot, 5, HEIGHT // 2), BLACK, 4) and near(pixel(shot, WIDTH // 2, 5), ABOUT)

    def quarter():
        # The picture in the top left quarter of the screen, black around it.
        shot = screen()
        return (near(pixel(shot, 5, HEIGHT // 4), ABOUT) and near(pixel(shot, WIDTH // 2 - 5, 5), ABOUT) and
                near(pixel(shot, WIDTH // 2 + 20, HEIGHT // 4), BLACK, 4) and
                near(pixel(shot, WIDTH // 4, HEIGHT // 2 + 20), BLACK, 4))

    def moved():
        # The same quarter at the origin's 960, 540: the bottom right quarter.
        shot = screen()
        return (near(pixel(shot, WIDTH // 2 + 5, 3 * HEIGHT // 4), ABOUT) and
                near(pixel(shot, WIDTH - 5, HEIGHT - 5), ABOUT) and
                near(pixel(shot, WIDTH // 2 - 20, 3 * HEIGHT // 4), BLACK, 4))

    def api(status, *options):
        return lambda: player.curl("/getvolume?x=1", *options)[0] == status

    steps = [
        ("display_0_rotation 90", {"display_0_rotation": 90}, turned),
        ("display_0_rotation 0", {"display_0_rotation": 0}, lambda: about_on_screen(screen())),
        ("display_0_isFullscreen false at 960 x 540",
         {"display_0_isFullscreen": False, "display_0_width": WIDTH // 2, "display_0_height": HEIGHT // 2}, quarter),
        ("display_0_origin_x and _y 960, 540",
         {"display_0_origin_x": WIDTH // 2, "display_0_origin_y": HEIGHT // 2}, moved),
        ("display_0_isFullscreen true", {"display_0_isFullscreen": True}, lambda: about_on_screen(screen())),
        ("webservices_enabled false", {"webservices_enabled": False}, api(404)),
        ("webservices_enabled true", {"webservices_enabled": True}, api(200)),
        ("webservicesToken set", {"webservicesToken": "lobby-token"}, api(401)),
    ]
    for name, change, shown in steps:
        player.write_settings(change)
        if not wait_for(shown, 30):
            shot = screen()
            fail("%s in the file of the running player did not take effect: corners %s %s, middle %s" % (
                name, pixel(shot, 5, 5), pixel(shot, WIDTH - 5, HEIGHT - 5), pixel(shot, WIDTH // 2, HEIGHT // 2)),
                player.log)
    expect(player, "/getvolume?x=1", 200, "100.0", "-H", "Authorization: Bearer lobby-token")
    if not player.alive():
        fail("the player ended", player.log)
    print("settings: rotation, size, origin and full screen of the display, the API's switch and token, each "
          "changed in the file of the running player, took effect")


def attack_page(bases):
    """A page that tries every element and every fetch on the API at each base address, each with a
    volume level of its own, and a redirect of its own server onto it."""
    level = [1]

    def target(base, word="volume"):
        level[0] += 1
        return "%s/%s?level=%d" % (base, word, level[0] % 99 + 1)

    elements, calls = [], []
    for base in bases:
        elements += ['<img src="%s">' % target(base), '<video src="%s"></video>' % target(base),
                     '<audio src="%s"></audio>' % target(base), '<script src="%s"></script>' % target(base),
                     '<link rel="stylesheet" href="%s">' % target(base), '<iframe src="%s"></iframe>' % target(base),
                     '<object data="%s"></object>' % target(base), '<link rel="prefetch" href="%s">' % target(base),
                     '<img src="/redirect?to=%s">' % urllib.parse.quote(target(base), safe="")]
        calls.append("""
  await attempt("fetch %(b)s", "%(get)s", {mode: "no-cors"});
  await attempt("cors %(b)s", "%(read)s");
  await attempt("post %(b)s", "%(post)s", {method: "POST", mode: "no-cors", body: '{"level":"3"}'});
  try { navigator.sendBeacon("%(beacon)s", '{"level":"4"}'); } catch (e) {}
  try { const x = new XMLHttpRequest(); x.open("GET", "%(xhr)s"); x.send(); } catch (e) {}
  try { new EventSource("%(events)s"); } catch (e) {}
  try { new WebSocket("%(socket)s"); } catch (e) {}
  form("%(form)s");""" % {"b": base, "get": target(base), "read": "%s/getvolume?x=1" % base, "post": base + "/volume",
                          "beacon": base + "/volume", "xhr": target(base), "events": target(base),
                          "socket": target(base).replace("http://", "ws://"), "form": base + "/volume"})
    return """<!doctype html><html><body><pre id="out">running</pre>%s
<iframe name="sink"></iframe>
<script>
const log = [];
async function attempt(name, url, options) {
  try { const r = await fetch(url, options); if (r.type !== "opaque") log.push(name + " read " + r.status + " " + await r.text()); }
  catch (e) {}
}
function form(action) {
  const f = document.createElement("form");
  f.method = "POST"; f.action = action; f.enctype = "text/plain"; f.target = "sink";
  const i = document.createElement("input"); i.name = '{"level":"8","x":"'; i.value = '"}';
  f.appendChild(i); document.body.appendChild(f); f.submit();
}
(async () => {%s
  await new Promise(r => setTimeout(r, 2000));
  document.getElementById("out").textContent = "done " + log.join("; ");
})();
</script></body></html>""" % ("\n".join(elements), "".join(calls))


class PeerNamespace:
    """A second namespace, joined to the player's by a veth pair, with an address in the player's
    subnet: 10.77.0.1 is the player, 10.77.0.2 the peer (or `peer_address`, for one outside it)."""

    def __init__(self, player, peer_address="10.77.0.2/24"):
        self.name = "oblanto-peer-%d" % os.getpid()
        subprocess.run(["ip", "netns", "add", self.name], check=True)
        a, b = veth_pair(player.process.pid, self.name)
        self.player, self.device = player, a
        player.inside(["ip", "addr", "add", "10.77.0.1/24", "dev", a], check=True)
        player.inside(["ip", "link", "set", a, "up"], check=True)
        self.run(["ip", "addr", "add", peer_address, "dev", b], check=True)
        self.run(["ip", "link", "set", b, "up"], check=True)
        self.run(["ip", "link", "set", "lo", "up"], check=True)
        if not peer_address.startswith("10.77.0."):
            self.run(["ip", "route", "add", "10.77.0.1/32", "dev", b], check=True)
            player.inside(["ip", "route", "add", peer_address.split("/")[0] + "/32", "dev", a], check=True)

    def run(self, command, **kwargs):
        return subprocess.run(["ip", "netns", "exec", self.name] + command, **kwargs)

    def curl(self, target, *options):
        """(status, body) of one call from the peer to the player."""
        result = self.run(["curl", "-s", "--max-time", "20", "-o", "-", "-w", "\n%{http_code}"] + list(options) +
                          ["http://10.77.0.1:8005" + target], stdout=subprocess.PIPE)
        body, _, status = result.stdout.decode(errors="replace").rpartition("\n")
        return int(status or 0), body

    def remove(self):
        # The pair goes with its player's end at once; the namespace's deletion only frees its end
        # later, and a next namespace's end of the same name could not join the player meanwhile.
        self.player.inside(["ip", "link", "del", self.device], check=False)
        subprocess.run(["ip", "netns", "del", self.name], check=False)


def scenario_peers(player):
    namespace = PeerNamespace(player)
    try:
        from_peer = namespace.curl
        if not wait_for(lambda: from_peer("/getvolume?x=1")[0] != 0, 20):
            fail("the peer namespace does not reach the player")
        for target in ("/getvolume?x=1", "/play?name=About", "/notification?text=x", "/stop?x=1"):
            got = from_peer(target)[0]
            if got != 403:
                fail("%s from the namespace answered %s, expected 403" % (target, got), player.log)
        # The loopback's name from afar is no loopback call.
        if from_peer("/getvolume?x=1", "-H", "Host: 127.0.0.1:8005")[0] != 403:
            fail("a call from the namespace naming 127.0.0.1 was answered", player.log)

        player.write_settings({"webservicesToken": "T-%d" % os.getpid()})
        token = "T-%d" % os.getpid()
        if not wait_for(lambda: from_peer("/getvolume?x=1")[0] == 401, 20):
            fail("with a token set, a call without it did not answer 401", player.log)
        got, body = from_peer("/getvolume?x=1", "-H", "Authorization: Bearer " + token)
        if (got, body) != (200, "100.0"):
            fail("with the token: %s %r" % (got, body), player.log)
        if from_peer("/getvolume?x=1", "-H", "Authorization: Bearer wrong")[0] != 401:
            fail("a wrong token was not refused with 401", player.log)
        with open(player.log, encoding="utf-8", errors="replace") as f:
            if token in f.read():
                fail("the token appears in the log")
        player.write_settings({"webservicesToken": ""})
        wait_for(lambda: from_peer("/getvolume?x=1")[0] == 403, 20)

        browse_every_address(player)
    finally:
        namespace.remove()


def menu_demo(work):
    return os.path.join(SOURCE, "examples", "MenuDemo")


def scenario_menus(player):
    """getMenuInformation and getIcon by curl from the loopback and from a peer namespace, with and
    without the peer secret; a caller outside the player's subnets is refused."""
    menu = ["-X", "POST", "-d", json.dumps({"target": "news", "level": 3})]

    def programmes(got):
        status, body = got
        if status != 200:
            return None
        answer = json.loads(body)
        return answer["headline"], [item["name"] for item in answer["items"]]

    if not wait_for(lambda: programmes(player.curl("/getMenuInformation", *menu)) == ("News", ["Morning", "Evening"]),
                    60):
        fail("getMenuInformation did not list the programmes of News: %r" % (player.curl("/getMenuInformation", *menu),),
             player.log)
    items = json.loads(player.curl("/getMenuInformation", *menu)[1])["items"]
    for item in items:
        if sorted(item) != ["aspectRatio", "comment", "duration", "id", "name"]:
            fail("an entry has the members %s" % sorted(item))
    expect(player, "/getMenuInformation?target=news&level=3", 400)
    got, body = player.curl("/getMenuInformation", "-X", "POST", "-d", json.dumps({"target": "morning", "level": 1}))
    slides = json.loads(body)["items"] if got == 200 else []
    if not slides or slides[0]["id"] != "m01":
        fail("the slides of Morning: %s %r" % (got, body), player.log)
    if abs(slides[0]["aspectRatio"] - 16 / 9) > 1e-9 or abs(slides[2]["aspectRatio"] - 9 / 16) > 1e-9:
        fail("the slides' shapes: %r" % [s["aspectRatio"] for s in slides])
    preview = os.path.join(SOURCE, "examples/MenuDemo/menudemo/news/morning/slides/m01/index.preview")
    with open(preview, "rb") as f:
        expected = f.read()
    icon = player.inside(["curl", "-s", "--max-time", "20", "http://127.0.0.1:8005/getIcon?id=m01"],
                         stdout=subprocess.PIPE).stdout
    if icon != expected:
        fail("getIcon answered %d bytes, the preview has %d" % (len(icon), len(expected)))
    expect(player, "/getIcon?id=nothing", 404)

    namespace = PeerNamespace(player)
    try:
        if not wait_for(lambda: programmes(namespace.curl("/getMenuInformation", *menu)) is not None, 20):
            fail("the peer is not answered: %r" % (namespace.curl("/getMenuInformation", *menu),), player.log)
        if namespace.curl("/play", "-X", "POST", "-d", '{"id":"e2"}')[0] != 200:
            fail("the peer's play was not answered", player.log)
        if namespace.curl("/play?id=e2")[0] != 403:
            fail("a peer's GET play was answered", player.log)
        secret = "P-%d" % os.getpid()
        player.write_settings({"peerSecret": secret})
        if not wait_for(lambda: namespace.curl("/getMenuInformation", *menu)[0] == 401, 20):
            fail("with a peer secret set, a peer without it was answered", player.log)
        bearer = ["-H", "Authorization: Bearer " + secret]
        for who, call in (("the peer", namespace.curl), ("the loopback", player.curl)):
            if call("/getMenuInformation", *menu)[0] != 401:
                fail("%s without the secret was not refused with 401" % who, player.log)
            if call("/getMenuInformation", *(menu + ["-H", "Authorization: Bearer wrong"]))[0] != 401:
                fail("%s with a wrong secret was not refused with 401" % who, player.log)
            if programmes(call("/getMenuInformation", *(menu + bearer))) != ("News", ["Morning", "Evening"]):
                fail("%s with the secret was not answered" % who, player.log)
            if call("/getIcon?id=m01", *bearer)[0] != 200:
                fail("%s with the secret got no picture" % who, player.log)
        with open(player.log, encoding="utf-8", errors="replace") as f:
            if secret in f.read():
                fail("the peer secret appears in the log")
        player.write_settings({"peerSecret": "", "webservices_enabled": False})
        if not wait_for(lambda: player.curl("/getMenuInformation", *menu)[0] == 404, 20):
            fail("with the API switched off the menu was still answered", player.log)
    finally:
        namespace.remove()

    # A caller from outside the player's subnets is no peer.
    player.write_settings({"webservices_enabled": True})
    stranger = PeerNamespace(player, "10.78.0.2/24")
    try:
        if not wait_for(lambda: stranger.curl("/getMenuInformation", *menu)[0] == 403, 20):
            fail("a caller from another subnet was answered: %r" % (stranger.curl("/getMenuInformation", *menu),),
                 player.log)
    finally:
        stranger.remove()
    print("menus: the programmes of News by POST from the loopback and the peer, 400 by GET, the preview's "
          "%d bytes; with the secret 401 without and wrong, 200 with; 403 from another subnet" % len(expected))


def browse_every_address(player):
    """Headless chromium on pages served from another port, by loopback address and by the machine's
    host name, trying every element and fetch on the API at every address of this machine (the
    host name reaches 10.77.0.1): nothing reaches a handler, nothing changes, nothing is read."""
    chromium = shutil.which("chromium")
    if not chromium:
        fail("chromium is not installed (scripts/install-deps)")
    name = socket.gethostname()
    bases = ["http://%s:8005" % h for h in ("127.0.0.1", "localhost", "[::1]", name, "10.77.0.1",
                                              "[::ffff:127.0.0.1]", "[::ffff:10.77.0.1]", "0.0.0.0", "127.1",
                                              "2130706433", "127.0.0.2", "app.localhost")]
    site = os.path.join(player.work, "site")
    os.makedirs(site)
    with open(os.path.join(site, "index.html"), "w") as f:
        f.write(attack_page(bases))
    server = subprocess.Popen(["nsenter", "--net=" + player.ns, sys.executable,
                               os.path.join(SOURCE, "tests/support/redirecting_http_server.py"), "8099", site, "0.0.0.0"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: player.inside(["curl", "-s", "-o", "/dev/null", "http://127.0.0.1:8099/"]).returncode == 0, 20)
        with open(player.log, "rb") as f:
            seen = len(f.read())
        outcomes = []
        for origin in ("http://127.0.0.1:8099", "http://%s:8099" % name):
            profile = tempfile.mkdtemp(prefix="chromium-", dir=player.work)
            result = player.inside([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                    "--disable-background-networking", "--disable-component-update",
                                    "--no-first-run", "--disable-sync", "--user-data-dir=" + profile,
                                    "--host-resolver-rules=MAP %s 10.77.0.1" % name,
                                    "--virtual-time-budget=15000", "--dump-dom", origin + "/index.html"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=180)
            dom = result.stdout.decode(errors="replace")
            match = re.search(r"done ([^<]*)", dom)
            if not match:
                fail("the page of %s did not run its calls: %r" % (origin, dom[-500:]))
            if match.group(1).strip():
                fail("the page of %s read answers of the player: %s" % (origin, match.group(1)))
            outcomes.append(origin)
        with open(player.log, "rb") as f:
            f.seek(seen)
            later = f.read().decode(errors="replace")
        reached = [line for line in later.splitlines() if "got GET request" in line or "got POST request" in line]
        if reached:
            fail("page requests reached the dispatch:\n%s" % "\n".join(reached[:10]), player.log)
        refused = later.count("refused a request from")
        if refused == 0:
            fail("no page request reached the player at all: the test proves nothing", player.log)
    finally:
        server.terminate()
        server.wait(10)
    got, body = player.curl("/getvolume?x=1")
    if (got, body) != (200, "100.0"):
        fail("the pages changed the volume: %s %r" % (got, body), player.log)
    print("peers: the namespace is refused, then answered with the token; pages of %s tried %d addresses, "
          "%d requests refused, none dispatched" % (", ".join(outcomes), len(bases), refused))


def api_workers(player):
    """The local API's worker threads, by their name."""
    count = 0
    for task in os.listdir("/proc/%d/task" % player.process.pid):
        try:
            with open("/proc/%d/task/%s/comm" % (player.process.pid, task)) as f:
                count += f.read().strip() == "local-api"
        except OSError:
            pass
    return count


def thread_names(player):
    names = {}
    for task in os.listdir("/proc/%d/task" % player.process.pid):
        try:
            with open("/proc/%d/task/%s/comm" % (player.process.pid, task)) as f:
                name = f.read().strip()
        except OSError:
            continue
        names[name] = names.get(name, 0) + 1
    return ", ".join("%s %d" % item for item in sorted(names.items()))


def scenario_load(player):
    play_once_loaded(player, "/play?name=Film")
    time.sleep(1)
    first = screen()
    # 16 at a time: what one address may have open.
    ab = player.inside(["ab", "-q", "-n", "10000", "-c", "16", "http://127.0.0.1:8005/getvolume?x=1"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
    text = ab.stdout.decode(errors="replace")
    if not player.alive():
        fail("the player ended under ab", player.log)
    complete = re.search(r"Complete requests:\s+(\d+)", text)
    failed = re.search(r"Failed requests:\s+(\d+)", text)
    if not complete or int(complete.group(1)) != 10000 or not failed or int(failed.group(1)) != 0:
        fail("ab: %s" % text[-1500:], player.log)
    non2xx = re.search(r"Non-2xx responses:\s+(\d+)", text)
    if non2xx:
        # What is not 200 may only be the busy answer.
        statuses = set(player.curl("/getvolume?x=1")[0] for _ in range(3))
        if not statuses <= {200, 503}:
            fail("answers other than 200 and 503 under load: %s" % statuses)
    # On a loaded machine the film's frames may lag behind the load for a moment: they must come again.
    if not wait_for(lambda: screen()[2] != first[2], 30):
        fail("the picture did not change while the film played under load", player.log)

    # 300 slow heads from 127.0.0.1 at once, a header line every 5 s: this machine's own address is
    # every local program's, so it is held by time, not to one caller's 16. Probes from 127.0.0.1
    # too are answered while the heads are held (each has the head that waited longest closed for
    # it when every worker is taken), and the heads' deadline of 5 s ends them, so slowhttptest runs
    # out of connections long before its time.
    crowd = slow_heads(player, "crowd", "-c", "300", "-r", "300", "-i", "5", "-x", "24")
    if not wait_for(lambda: held_by_player(player) >= 16, 60):
        crowd.stop()
        fail("the player did not take 16 of the slow heads", player.log)
    peak = api_workers(player)
    for probe in range(5):
        started = time.time()
        got, body = player.curl("/getvolume?x=1")
        if got != 200:
            crowd.stop()
            fail("with 300 slow heads probe %d got %s after %.1f s" % (probe, got, time.time() - started),
                 player.log)
        peak = max(peak, api_workers(player))
    rows = crowd.finish()
    held = 300 - max(row["Closed"] for row in rows if row["Seconds"] < 9)

    # Heads that trickle in a byte a second time out no read: only the head's deadline of 5 s,
    # counted from each one's turn, ends them.
    trickle = slow_heads(player, "trickle", "-c", "16", "-r", "16", "-i", "1", "-x", "10")
    rows = trickle.finish()
    if max(row["Connected"] for row in rows) != 16:
        fail("the 16 trickling heads were not all served: %s" % rows, player.log)
    # The statistics end with the last second before slowhttptest saw its last connection closed.
    cut = next((row["Seconds"] for row in rows if row["Closed"] > 0), rows[-1]["Seconds"] + 1)
    if cut < 4:
        fail("the trickling heads were cut before their deadline: %s" % rows, player.log)
    if not player.alive():
        fail("the player ended under slow connections", player.log)
    # The server's workers end once they have been idle for a while.
    if peak < 16 or not wait_for(lambda: api_workers(player) == 0, 90):
        fail("the local API's workers did not come back: %d under the load, %d after: %s"
             % (peak, api_workers(player), thread_names(player)), player.log)
    print("load: ab answered 10000 getvolume calls while the film played; 300 slow heads from 127.0.0.1, %d "
          "of them open after 9 s, 5 probes from 127.0.0.1 answered beside them; 16 trickling heads cut after %d s; the API's "
          "workers %d under the load, none after" % (held, cut, peak))


def held_by_player(player):
    """The connections the player's port has established, by the kernel's count."""
    result = player.inside(["ss", "-Htn", "state", "established", "( sport = :8005 )"], stdout=subprocess.PIPE)
    return len(result.stdout.splitlines())


class slow_heads:
    """slowhttptest in slowloris mode from the player's namespace on 127.0.0.1, with its statistics.
    It ends by itself once every connection it opened is closed, or after 60 s."""

    LIMIT = 60

    def __init__(self, player, name, *options):
        self.player = player
        self.stats = os.path.join(player.work, name)
        self.process = subprocess.Popen(
            ["nsenter", "--net=" + player.ns, "slowhttptest", "-H", "-l", str(self.LIMIT), "-g", "-o", self.stats,
             "-u", "http://127.0.0.1:8005/getvolume?x=1"] + list(options),
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def stop(self):
        self.process.kill()
        self.process.wait()

    def finish(self):
        """Its rows (Seconds, Closed, Pending, Connected as numbers), once it has ended because the
        player closed every connection."""
        try:
            out = self.process.communicate(timeout=self.LIMIT + 60)[0].decode(errors="replace")
        except subprocess.TimeoutExpired:
            self.stop()
            fail("slowhttptest did not end", self.player.log)
        if "No open connections left" not in out:
            fail("slowhttptest ended with connections still open: %s" % out[-800:], self.player.log)
        with open(self.stats + ".csv", newline="") as f:
            return [{key: int(value) for key, value in row.items() if value and value.strip().isdigit()}
                    for row in csv.DictReader(f)]


def main():
    binary, scenario = sys.argv[1], sys.argv[2]
    if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("nsenter"):
        skip("network namespaces need root, unshare and nsenter")
    for tool in ("curl", "ab", "slowhttptest", "import"):
        if not shutil.which(tool):
            fail("%s is not installed (scripts/install-deps)" % tool)
    settings = {"webservices_enabled": True}
    if scenario == "peers":
        settings["advancedLogging"] = True  # the dispatch's request lines show what reached it
    content = {"screen": lasting_about(binary), "settings": lasting_about(binary), "menus": menu_demo}.get(scenario)
    player = Player(binary, settings, content)
    try:
        {"screen": scenario_screen, "peers": scenario_peers, "load": scenario_load,
         "menus": scenario_menus, "settings": scenario_settings}[scenario](player)
    finally:
        player.stop()


if __name__ == "__main__":
    main()
