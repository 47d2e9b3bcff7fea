#!/usr/bin/env python3
"""The player program and an advertising app, end to end: the fake management server sends the
app's settings ("updateplayerappsettings"), then a content update ("updateappcontent"); nginx
serves the app's playlist and its two pictures (slowly, so that heartbeats see the progress);
the files land in external/demoapp/ with the local index, the server hears the progress and
"Done", the outside system hears the done request (its address filled from the task's
definition), and a dynamic component of the live content shows the app's pictures.

Usage: player_ad_apps_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, FakeServer, Player, answer, end_processes, fail, screen_pixels, wait_for  # noqa: E402


def png(path, rgb, size=(320, 180)):
    """A picture of one colour, with a random-looking tail so that it is not tiny."""
    w, h = size
    raw = b"".join(b"\x00" + bytes(rgb) * w for _ in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b""))


def start_nginx(prefix, www):
    for attempt in range(8):
        port = 21000 + (os.getpid() * 7 + attempt * 131) % 9000
        with open(os.path.join(prefix, "nginx.conf"), "w", encoding="utf-8") as f:
            f.write("""error_log %(p)s/error.log;
events { worker_connections 64; }
http {
  log_format t '$msec $request_uri $status';
  access_log %(p)s/access.log t;
  types { image/png png; application/json json; }
  client_body_temp_path %(p)s/tb; proxy_temp_path %(p)s/tp; fastcgi_temp_path %(p)s/tf;
  uwsgi_temp_path %(p)s/tu; scgi_temp_path %(p)s/ts;
  server {
    listen 127.0.0.1:%(port)d;
    root %(www)s;
    location /media/ { limit_rate 64k; }
    location /done { return 204; }
  }
}
""" % {"p": prefix, "port": port, "www": www})
        process = subprocess.Popen(["/usr/sbin/nginx", "-p", prefix, "-e", prefix + "/error.log", "-c",
                                    prefix + "/nginx.conf", "-g", "daemon off; master_process off;"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        if process.poll() is None:
            return process, port
    fail("nginx did not start")


def access(prefix):
    path = os.path.join(prefix, "access.log")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.split() for line in f if line.strip()]


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-ad-apps-")
    server = player = nginx = None
    try:
        www = os.path.join(work, "www")
        os.makedirs(os.path.join(www, "media"))
        png(os.path.join(www, "media", "red.png"), (255, 0, 0))
        png(os.path.join(www, "media", "green.png"), (0, 255, 0))
        prefix = os.path.join(work, "nginx")
        os.makedirs(prefix)
        nginx, port = start_nginx(prefix, www)
        base = "http://127.0.0.1:%d" % port
        with open(os.path.join(www, "playlist.json"), "w", encoding="utf-8") as f:
            json.dump({"playlists": [{"items": [
                {"id": "r", "name": "red", "newFileName": "r", "downloadURL": base + "/media/red.png",
                 "duration": 3, "type": "image"},
                {"id": "g", "name": "green", "newFileName": "g", "downloadURL": base + "/media/green.png",
                 "duration": 3, "type": "image"}]}]}, f)

        server = FakeServer(os.path.join(work, "server"))
        player = Player(binary, work, server.url)
        # The live content: one slide of 4 s whose dynamic component plays the app.
        group = os.path.join(player.home, "data", "live", "adapps")
        shutil.copytree(os.path.join(SOURCE, "examples", "DynamicDemo", "dynamic-demo"), group)
        slide = os.path.join(group, "slides", "feed.xml")
        with open(slide, encoding="utf-8") as f:
            text = f.read()
        text = text.replace('dynamicmediasource="url" media_feed="http://127.0.0.1:8765/feed.xml"',
                            'dynamicmediasource="app" media_app="advertising.demoapp"')
        text = text.replace('contentfit="fit"', 'contentfit="stretch"').replace('height="0.85"', 'height="1"')
        text = text.replace('duration="86400"', 'duration="4"').replace('calculated="86400"', 'calculated="4"')
        with open(slide, "w", encoding="utf-8") as f:
            f.write(text)

        now = time.time() * 1000
        settings_task = {"uuid": "set-1", "tasktype": "updateplayerappsettings", "taskdone": 0, "date": now,
                         "definition": {"appIdentifier": "advertising.demoapp", "settings": {
                             "playlistUrl": base + "/playlist.json", "mediaDoneUrl": base + "/done?app=demoapp&tags={{#tags}}{{.}}-{{/tags}}",
                             "useWebproxy": False}}}
        server.set_script({"answers": [answer([settings_task], contentgroups=["adapps"])]})
        player.start()

        state = wait_for(lambda: (server.reported("set-1") or {}).get("taskdone") and server.reported("set-1"), 90)
        if not state or state.get("taskdone") != 1:
            fail("the app settings task ended as %s" % json.dumps(state), player.stderr)
        if not wait_for(lambda: any(r[1] == "/playlist.json" for r in access(prefix)), 30):
            fail("the new app never asked for its playlist", player.stderr)

        content_task = {"uuid": "content-1", "tasktype": "updateappcontent", "taskdone": 0, "date": now + 1,
                        "definition": {"appIdentifier": "advertising.demoapp", "tags": [1, "a"]}}
        server.set_script({"answers": [answer([content_task], contentgroups=["adapps"])]})
        done = wait_for(lambda: (server.reported("content-1") or {}).get("taskdone") and server.reported("content-1"), 120)
        if not done or done.get("taskdone") != 1 or done.get("message") != "Done":
            fail("the content update ended as %s" % json.dumps(done), player.stderr)
        messages = [((b["heartbeat"].get("tasks") or {}).get("content-1") or {}).get("message") for b in server.beats()]
        if not any(m and m.startswith("Download In Progress: ") and m.endswith("%") for m in messages):
            fail("no heartbeat carried the progress: %s" % messages, player.stderr)
        # The task's definition fills the done address as it came, a list of mixed kinds too.
        if not any(r[1] == "/done?app=demoapp&tags=1-a-" for r in access(prefix)):
            fail("the outside system did not hear the done request: %s" % [r[1] for r in access(prefix)])

        folder = os.path.join(player.home, "data", "external", "demoapp")
        listed = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        if listed != ["g.png", "playlistIndex.json", "r.png"]:
            fail("external/demoapp holds %s" % listed, player.stderr)

        # The dynamic component shows the app's pictures.
        def colours():
            w, h, data = screen_pixels()
            i = ((h // 2) * w + w // 2) * 3
            return data[i], data[i + 1], data[i + 2]
        seen = set()

        def both():
            r, g, b = colours()
            if r > 200 and g < 60 and b < 60:
                seen.add("red")
            if g > 200 and r < 60 and b < 60:
                seen.add("green")
            return len(seen) == 2
        if not wait_for(both, 60):
            fail("the screen showed %s of the app's pictures (now %r)" % (sorted(seen), colours()), player.stderr)
        if player.stop() != 0:
            fail("the player did not end in order", player.stderr)
        print("ok")
    finally:
        if player:
            player.kill()
        end_processes(nginx, server.process if server else None)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
