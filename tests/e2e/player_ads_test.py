#!/usr/bin/env python3
"""The player program's ad plan, on the ad demo group, for today in New York. The player and the
fake management server share a network namespace of their own. (The player runs on the real
clock; the chosen moments of the walk are checked with oblanto-adtool run under faketime.) The player starts without
groups: debug/ads answers the empty list. A heartbeat brings a display group and a player group:
the plan is rebuilt and is, line for line, what oblanto-adtool plans for those groups;
single=true lists one loop of it. New player groups rebuild it again.

Usage: player_ads_test.py <oblanto binary> <oblanto-adtool binary>   (under tests/support/with-xvfb, as root)
"""

import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
from zoneinfo import ZoneInfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import (SOURCE, FakeServer, Player, answer, end_processes, fail,  # noqa: E402
                            rerun_in_own_network_namespace, wait_for, write_json)

ZONE = "America/New_York"




def plan_of_api(player_stderr, query):
    out = subprocess.run(["curl", "-s", "--max-time", "20", "http://127.0.0.1:8005/debug/ads?" + query],
                         capture_output=True, text=True)
    if out.returncode != 0:
        return None
    try:
        return json.loads(out.stdout)
    except ValueError:
        fail("debug/ads answered no JSON list: %r" % out.stdout[:300], player_stderr)


def local_now():
    return datetime.datetime.now(ZoneInfo(ZONE))


def plan_of_tool(tool, orders, content, groups, day):
    out = subprocess.run([tool, "plan", "--date", day, "--tz", ZONE, "--groups", groups, "--content-root", content, orders],
                         capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        fail("oblanto-adtool: " + out.stderr)
    return out.stdout.splitlines()[:-1]


def last_start(plan):
    """When the last play of a plan starts, in the plan's zone."""
    start = plan[-1].split(" - ", 1)[0]
    return datetime.datetime.fromisoformat(start).replace(tzinfo=ZoneInfo(ZONE))


def day_plans(tool, orders, content, groups, day):
    """A judge of the player's plan: today's, until the last play of today has started; from then
    on the scheduler walks on tomorrow's, which it takes up at once (either within a minute of that
    start)."""
    today = plan_of_tool(tool, orders, content, groups, day)
    following = (datetime.date.fromisoformat(day) + datetime.timedelta(days=1)).isoformat()
    tomorrow = plan_of_tool(tool, orders, content, groups, following)
    last = last_start(today)

    def expected(got):
        now = local_now()
        return ((got == today and now < last + datetime.timedelta(seconds=60))
                or (got == tomorrow and now > last - datetime.timedelta(seconds=60)))
    return today, tomorrow, expected


def main():
    rerun_in_own_network_namespace("OBLANTO_ADS_NETNS", required=True)
    binary, tool = sys.argv[1], sys.argv[2]
    # Today's plan is compared, so the test does not run across midnight.
    if not wait_for(lambda: local_now().time() < datetime.time(23, 58), 150):
        fail("it stays shortly before midnight")
    day = local_now().strftime("%Y-%m-%d")
    work = tempfile.mkdtemp(prefix="oblanto-ads-")
    server = None
    player = None
    try:
        content = os.path.join(work, "content")
        shutil.copytree(os.path.join(SOURCE, "examples", "AdDemo", "addemo"), os.path.join(content, "addemo"))
        orders = os.path.join(content, "addemo", "adscheduler", "orders.xml")
        server = FakeServer(os.path.join(work, "server"), {"answers": [answer(registration_status=0)]})
        player = Player(binary, work, server.url, extra_env={
            "OBLANTO_DEFAULT_CONTENT": content, "TZ": ZONE, "QTWEBENGINE_DISABLE_SANDBOX": "1"})
        # Never registered: the player plays the content it is given, and keeps what the server assigns.
        write_json(player.settings_file(), {"serverHost": server.url, "webservices_enabled": True})
        player.start()

        if not wait_for(lambda: plan_of_api(player.stderr, "number=0") is not None, 90):
            fail("debug/ads did not answer", player.stderr)
        if plan_of_api(player.stderr, "number=0") != []:
            fail("a player of no group plans ads: %r" % plan_of_api(player.stderr, "number=0")[:3], player.stderr)
        if not wait_for(lambda: "no valid positions found for adscheduler" in player.log_text(), 60):
            fail("the scheduler without groups said nothing", player.stderr)

        server.set_script({"answers": [answer(registration_status=0, displaygroups=["demo-display"],
                                              playergroups=["demo-lobby"])]})
        expected, _, is_lobby = day_plans(tool, orders, content, "demo-display,demo-lobby", day)
        got = wait_for(lambda: (plan_of_api(player.stderr, "number=0") or None), 90)
        if not got or not is_lobby(got):
            fail("the player's plan differs from oblanto-adtool's: %r ... against %r ..." % ((got or [])[:3], expected[:3]),
                 player.stderr)
        if not any("Coffee corner" in line for line in got):
            fail("the display group's booking is not planned")
        groups_file = os.path.join(player.home, "data", "settings", "adscheduler", "displaygroups.json")
        with open(groups_file, encoding="utf-8") as f:
            if json.load(f) != ["demo-display"]:
                fail("displaygroups.json does not hold the server's display groups")
        loop = plan_of_api(player.stderr, "number=0&single=true")
        # The plan is the opening placeholder, then the loop again and again.
        if not loop or [line.split(" - ", 1)[1] for line in got[1:1 + len(loop)]] != loop:
            fail("single=true is not one loop of the plan: %r" % (loop or [])[:3])

        server.set_script({"answers": [answer(registration_status=0, displaygroups=["demo-display"],
                                              playergroups=["demo-evening"])]})
        evening, _, is_evening = day_plans(tool, orders, content, "demo-display,demo-evening", day)
        if evening == expected:
            fail("the evening group plans the lobby's day")
        got = wait_for(lambda: is_evening(plan_of_api(player.stderr, "number=0")), 90)
        if not got:
            fail("new player groups did not rebuild the plan: %r" % plan_of_api(player.stderr, "number=0")[:3],
                 player.stderr)
        if player.stop() != 0:
            fail("the player did not end cleanly", player.stderr)
        print("PASS: %d plays for the lobby, %d for the evening" % (len(expected), len(evening)))
    finally:
        if player:
            end_processes(player.process)
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
