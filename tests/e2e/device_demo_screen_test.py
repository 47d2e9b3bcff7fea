#!/usr/bin/env python3
"""The player program plays the device demo group (examples/DeviceDemo) as its default content,
under a window manager: during the first slide xclock runs as the player's child, in front of the
player; when the slide ends its window and its process are gone and the player is back on top; the next round starts it again, and the player's end ends it too.
The demo's fake light runs on a port of its own for the scanner slide.

Usage: device_demo_screen_test.py <oblanto binary>   (under tests/support/with-xvfb, WITH_WM=1)
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, end_processes, fail, wait_for  # noqa: E402


def run(*args):
    result = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=20)
    return result.stdout if result.returncode == 0 else ""


def windows():
    """(window id, pid, class) of every window the window manager lists."""
    found = []
    for line in run("wmctrl", "-l", "-p", "-x").splitlines():
        fields = line.split()
        if len(fields) >= 4:
            found.append((int(fields[0], 16), int(fields[2]), fields[3]))
    return found


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, ValueError, IndexError):
        return 0


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stacking():
    text = run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [int(w.strip(), 16) for w in text.split("#", 1)[1].split(",")] if "#" in text else []


def above(window):
    return "_NET_WM_STATE_ABOVE" in run("xprop", "-id", str(window), "_NET_WM_STATE")


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-device-demo-")
    light = player = None
    try:
        light = subprocess.Popen([sys.executable, os.path.join(SOURCE, "scripts/fake-light"),
                                  "--port", "0"], stdout=subprocess.PIPE, text=True)
        first = light.stdout.readline().split()
        if len(first) != 2 or first[0] != "port":
            fail("the fake light did not start")
        content = os.path.join(work, "content")
        shutil.copytree(os.path.join(SOURCE, "examples/DeviceDemo/devicedemo"), os.path.join(content, "devicedemo"))
        slide = os.path.join(content, "devicedemo/slides/light-scanner.xml")
        with open(slide, encoding="utf-8") as f:
            text = f.read().replace("127.0.0.1:8097", "127.0.0.1:" + first[1])
        with open(slide, "w", encoding="utf-8") as f:
            f.write(text)
        run_dir = os.path.join(work, "run")
        os.makedirs(run_dir, mode=0o700)
        log = os.path.join(work, "player.log")
        # The machine lists the demo's program: nothing runs while the list is empty.
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "config"))
        with open(os.path.join(home, "config", "settings.json"), "w", encoding="utf-8") as f:
            json.dump({"allowedApplications": ["/usr/bin/xclock"]}, f)
        env = dict(os.environ, OBLANTO_HOME=home, OBLANTO_DEFAULT_CONTENT=content,
                   QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=run_dir)
        with open(log, "w") as out:
            player = subprocess.Popen([binary], env=env, stdout=out, stderr=subprocess.STDOUT)

        def player_window():
            return next((w for w, pid, _ in windows() if pid == player.pid), 0)

        def clock():
            return next(((w, pid) for w, pid, cls in windows()
                         if cls.startswith("xclock.") and parent_of(pid) == player.pid), None)

        if not wait_for(player_window, 60):
            fail("no player window", log)
        seen = wait_for(clock, 90)
        if not seen:
            fail("xclock did not come with its slide", log)
        window, pid = seen
        # xclock takes no focus: in front is the top of the window manager's stacking order.
        if not wait_for(lambda: stacking()[-1:] == [window], 30):
            fail("xclock is not in front of the player: stacking %s, xclock %d" % (stacking(), window), log)

        if not wait_for(lambda: clock() is None and not alive(pid), 60):
            fail("xclock stayed after its slide", log)
        if not wait_for(lambda: above(player_window()) and stacking()[-1:] == [player_window()], 30):
            fail("the player did not come back on top: stacking %s" % stacking(), log)

        again = wait_for(clock, 90)
        if not again:
            fail("xclock did not come with the next round", log)
        player.send_signal(signal.SIGTERM)
        player.wait(timeout=60)
        if not wait_for(lambda: not alive(again[1]), 30):
            fail("xclock outlived the player", log)
        print("xclock in front during its slide, gone after it with its process, back next round, ended with the player")
    finally:
        end_processes(player, light)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
