#!/usr/bin/env python3
"""The player program plays the device demo (examples/DeviceDemo) started by the README's own
lines: its demo() function on a fresh home whose settings list xclock, and the demo's fake light
on its port. Under a window manager, during the first slide xclock runs as the player's child, in
front of the player; when the slide ends its window and its process are gone and the player is
back on top; the scanner slide sends its red to the light; the next round starts xclock again, and
the player's end ends it too. The demo names its light's port (8097): the test runs in a network
namespace of its own, where a demo running beside the tests does not hold it.

Usage: device_demo_screen_test.py <oblanto binary>   (under tests/support/with-xvfb, WITH_WM=1)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import (SOURCE, Started, end_processes, environment_of, fail, readme_demo,  # noqa: E402
                            rerun_in_own_network_namespace, start_readme_line, wait_for)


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
    rerun_in_own_network_namespace("OBLANTO_DEVICE_DEMO_NETNS")
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-device-demo-")
    light = shell = None
    home = ""
    try:
        # The README's light, on the demo's port.
        light = subprocess.Popen([sys.executable, os.path.join(SOURCE, "scripts/fake-light")],
                                 stdout=subprocess.PIPE, text=True)
        first = light.stdout.readline().split()
        if first != ["port", "8097"]:
            fail("the fake light did not start on the demo's port: %s" % first)
        requests = []
        threading.Thread(target=lambda: requests.extend(iter(light.stdout.readline, "")), daemon=True).start()
        function, command = readme_demo("DeviceDemo")
        if "allowedApplications" not in command or "/usr/bin/xclock" not in command:
            fail("the README's DeviceDemo line lists no xclock: %s" % command)
        log = os.path.join(work, "player.log")
        shell = start_readme_line(function, command, binary, work, log)
        player = Started(shell)
        if not wait_for(player.find, 60):
            fail("the README's line started no player", log)
        home = environment_of(player.pid).get(b"OBLANTO_HOME", b"").decode()
        if not home.startswith(work):
            fail("the player runs on no fresh home: %r" % home, log)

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

        # The scanner slide's red, at full brightness.
        if not wait_for(lambda: any("red=255.0" in r and "green=0.0" in r and "blue=0.0" in r for r in requests), 60):
            fail("the light got no red from the scanner slide: %s" % requests[-5:], log)

        again = wait_for(clock, 90)
        if not again:
            fail("xclock did not come with the next round", log)
        player.send_signal(signal.SIGTERM)
        shell.wait(timeout=60)
        if not wait_for(lambda: not alive(again[1]), 30):
            fail("xclock outlived the player", log)
        print("by the README's lines: xclock in front during its slide, gone after it with its process, the light "
              "red, xclock back next round, ended with the player")
    finally:
        end_processes(shell, light)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
