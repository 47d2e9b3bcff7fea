#!/usr/bin/env python3
"""The player program takes the server's machine tasks with systemd's services played by
python-dbusmock on a private bus that stands for the system bus, and its tools replaced by
recording scripts: a time zone set over timedated ("Changed timezone."), a Monday-to-Friday
07:30-22:00 schedule put in force as the next 07:30 wake alarm and a booked shutdown, and a
shutdown that calls logind's PowerOff only once the server no longer lists the task, and a
restart of the player that ends it with the status its systemd unit restarts it on; the local
API's sleep asks logind to suspend. Nothing reaches the machine's own bus or tools; as root the
whole test runs in a network namespace of its own, so the local API's port is its own too.

Usage: player_machine_tasks_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import FakeServer, Player, answer, fail, wait_for  # noqa: E402

PASSWORD = "Right horse 42"
MOCKS = [
    ("org.freedesktop.login1", "/org/freedesktop/login1", ["--template", "logind"]),
    ("org.freedesktop.timedate1", "/org/freedesktop/timedate1", ["--template", "timedated"]),
    ("org.freedesktop.systemd1", "/org/freedesktop/systemd1", ["--template", "systemd"]),
    ("org.freedesktop.hostname1", "/org/freedesktop/hostname1",
     ["org.freedesktop.hostname1", "/org/freedesktop/hostname1", "org.freedesktop.hostname1"]),
]


def gdbus(address, *args):
    r = subprocess.run(["gdbus", "call", "--address", address] + list(args), capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        fail("gdbus %s: %s" % (" ".join(args), r.stderr))
    return r.stdout


def calls(address, name, path):
    """The methods the mock received, as the text gdbus prints of GetCalls."""
    return gdbus(address, "--dest", name, "--object-path", path, "--method", "org.freedesktop.DBus.Mock.GetCalls")


def tools(folder):
    """A sudo that records its arguments and the password line, then runs a tool of this folder
    (and nothing else), and recording rtcwake, ethtool and systemctl."""
    os.makedirs(folder)
    with open(os.path.join(folder, "sudo"), "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\n"
                "if [ \"$1\" = -S ]; then IFS= read -r pw; printf '%%s\\n' \"$pw\" >> '%(d)s/sudo.stdin'; fi\n"
                "printf '%%s|' \"$@\" >> '%(d)s/sudo.log'; echo >> '%(d)s/sudo.log'\n"
                "while [ \"$1\" != -- ]; do shift; done; shift\n"
                "case \"$1\" in '%(d)s'/*) exec \"$@\";; esac\n"
                "exit 0\n" % {"d": folder})
    for name in ("rtcwake", "ethtool", "systemctl", "timedatectl", "hostnamectl", "install"):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nprintf '%s|%%s\\n' \"$*\" >> '%s/tools.log'\n" % (name, folder))
    for name in os.listdir(folder):
        os.chmod(os.path.join(folder, name), 0o755)


def lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def next_workday_0730(now):
    """The next Monday-to-Friday 07:30 after the current minute, in UTC (the player's zone here)."""
    today = now.replace(second=0, microsecond=0)
    for days in range(8):
        day = today + datetime.timedelta(days=days)
        candidate = day.replace(hour=7, minute=30)
        if day.weekday() < 5 and (days > 0 or candidate > today):
            return candidate
    return None


def in_private_network():
    """Runs this test again in a network namespace of its own (root only); False when it cannot."""
    if os.environ.get("OBLANTO_PRIVATE_NET") == "1":
        return True
    if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip"):
        return False
    env = dict(os.environ, OBLANTO_PRIVATE_NET="1")
    status = subprocess.run(["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', sys.executable,
                             os.path.abspath(__file__)] + sys.argv[1:], env=env).returncode
    sys.exit(status)


def api_status(target):
    r = subprocess.run(["curl", "-s", "--max-time", "20", "-o", "/dev/null", "-w", "%{http_code}",
                        "http://127.0.0.1:8005" + target], capture_output=True, text=True)
    return int(r.stdout or 0)


def main():
    binary = sys.argv[1]
    private_network = in_private_network()
    work = tempfile.mkdtemp(prefix="oblanto-machine-tasks-")
    bus = server = player = None
    mocks = []
    try:
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                               text=True)
        address = bus.stdout.readline().strip()
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address, DBUS_SESSION_BUS_ADDRESS=address)
        for name, path, args in MOCKS:
            mocks.append(subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system"] + args, env=env,
                                          stdout=subprocess.DEVNULL))
        for name, path, _ in MOCKS:
            if not wait_for(lambda: subprocess.run(["gdbus", "introspect", "--address", address, "--dest", name,
                                                    "--object-path", path], capture_output=True).returncode == 0, 30):
                fail("the mock %s did not come up" % name)
        mock = "org.freedesktop.DBus.Mock.AddMethod"
        gdbus(address, "--dest", "org.freedesktop.login1", "--object-path", "/org/freedesktop/login1", "--method", mock,
              "org.freedesktop.login1.Manager", "ScheduleShutdown", "st", "", "")
        gdbus(address, "--dest", "org.freedesktop.login1", "--object-path", "/org/freedesktop/login1", "--method", mock,
              "org.freedesktop.login1.Manager", "CancelScheduledShutdown", "", "b", "ret = True")

        folder = os.path.join(work, "tools")
        tools(folder)
        schedule = {}
        for day in ("monday", "tuesday", "wednesday", "thursday", "friday"):
            schedule.update({day + "fromon": True, day + "from": "07:30", day + "tomode": "off", day + "to": "22:00"})
        server = FakeServer(os.path.join(work, "server"))
        routes = {"/9.5/b2xjf9ew/gdofjwz": [{"status": 200, "body": PASSWORD}],
                  "/onoff": [{"status": 200, "json": schedule}]}
        now = time.time() * 1000
        machine_tasks = [
            {"uuid": "tz-1", "tasktype": "changetimezone", "taskdone": 0, "date": now,
             "definition": {"timezone": "Europe/Berlin"}},
            {"uuid": "onoff-1", "tasktype": "updateonoffschedules", "taskdone": 0, "date": now + 1,
             "definition": {"url": server.url + "/onoff"}},
            {"uuid": "off-1", "tasktype": "shutdownos", "taskdone": 0, "date": now + 2},
        ]
        server.set_script({"routes": routes, "answers": [answer(machine_tasks)]})
        player = Player(binary, work, server.url,
                        extra_env={"DBUS_SYSTEM_BUS_ADDRESS": address, "OBLANTO_TOOL_FOLDER": folder, "TZ": "Etc/UTC"})
        if private_network:
            with open(player.settings_file(), encoding="utf-8") as f:
                settings = json.load(f)
            settings["webservices_enabled"] = True
            with open(player.settings_file(), "w", encoding="utf-8") as f:
                json.dump(settings, f)
        player.start()

        ended = lambda: all((server.reported(u) or {}).get("taskdone", 0) != 0 for u in ("tz-1", "onoff-1", "off-1"))
        if not wait_for(ended, 90):
            fail("not every task ended: %s" % {u: server.reported(u) for u in ("tz-1", "onoff-1", "off-1")},
                 player.stderr)
        zone = server.reported("tz-1")
        if zone.get("message") != "Changed timezone." or zone.get("taskdone") != 1:
            fail("the time zone task reported %s" % zone, player.stderr)
        timedated = calls(address, "org.freedesktop.timedate1", "/org/freedesktop/timedate1")
        if "'SetTimezone', [<'Europe/Berlin'>, <false>]" not in timedated:
            fail("timedated was not asked for Europe/Berlin: %s" % timedated)

        onoff = server.reported("onoff-1")
        script_is_roots = os.geteuid() == 0
        if script_is_roots:
            if onoff.get("message") != "OnOff schedule changed successfully" or onoff.get("taskdone") != 1:
                fail("the schedule task reported %s" % onoff, player.stderr)
            wake = next_workday_0730(datetime.datetime.now(datetime.timezone.utc))
            expected = "rtcwake|-m no -t %d" % int(wake.timestamp())
            if not wait_for(lambda: expected in lines(os.path.join(folder, "tools.log")), 20):
                fail("the wake alarm is not the next 07:30 (%s): %s" % (expected, lines(os.path.join(folder, "tools.log"))))
            logind = calls(address, "org.freedesktop.login1", "/org/freedesktop/login1")
            if "'ScheduleShutdown', [<'poweroff'>" not in logind:
                fail("no shutdown was booked with logind: %s" % logind)
            if PASSWORD not in lines(os.path.join(folder, "sudo.stdin")):
                fail("the sudo rules script did not get the task's password on its input")
        elif onoff.get("taskdone") != 2:
            fail("a schedule whose sudo rules script root does not own alone succeeded: %s" % onoff)
        if any(PASSWORD in line for line in lines(os.path.join(folder, "sudo.log"))) or PASSWORD in player.log_text():
            fail("the password is on a command line or in the log")

        off = server.reported("off-1")
        if off.get("message") != "Player will shut down" or off.get("taskdone") != 1:
            fail("the shutdown task reported %s" % off, player.stderr)
        time.sleep(2)
        if "'PowerOff'" in calls(address, "org.freedesktop.login1", "/org/freedesktop/login1"):
            fail("the machine was shut down while the server still listed the task")
        server.set_script({"routes": routes, "answers": [answer([])]})
        if not wait_for(lambda: "'PowerOff', [<false>]" in calls(address, "org.freedesktop.login1",
                                                                   "/org/freedesktop/login1"), 60):
            fail("logind was not asked to power off once the server dropped the task", player.stderr)

        # The local API's sleep: answered at once, the machine suspended through logind.
        if private_network:
            if not wait_for(lambda: api_status("/sleep?x=1") == 200, 60):
                fail("the local API's sleep answered %s" % api_status("/sleep?x=1"), player.stderr)
            if not wait_for(lambda: "'Suspend', [<false>]" in calls(address, "org.freedesktop.login1",
                                                                    "/org/freedesktop/login1"), 30):
                fail("logind was not asked to suspend after the local API's sleep", player.stderr)

        # A restart of the player: announced, then the player ends with the status its unit
        # starts it again on, once the server dropped the task.
        restart = {"uuid": "restart-1", "tasktype": "restartmediabrowser", "taskdone": 0, "date": now + 3}
        server.set_script({"routes": routes, "answers": [answer([restart])]})
        if not wait_for(lambda: (server.reported("restart-1") or {}).get("message") == "oblanto will restart", 60):
            fail("the restart was not announced: %s" % server.reported("restart-1"), player.stderr)
        if player.process.poll() is not None:
            fail("the player ended while the server still listed the restart")
        server.set_script({"routes": routes, "answers": [answer([])]})
        try:
            status = player.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            fail("the player did not end for its restart", player.stderr)
        player.process = None
        if status != 75:
            fail("the player ended with %d, not the restart status 75" % status, player.stderr)
        print("time zone set over timedated, the schedule's next 07:30 is the wake alarm, shutdown after the server "
              "saw it, %sthe restart ends the player with status 75"
              % ("the local API's sleep suspends through logind, " if private_network else ""))
    finally:
        if player:
            player.kill()
        if server:
            server.stop()
        for p in mocks + ([bus] if bus else []):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
