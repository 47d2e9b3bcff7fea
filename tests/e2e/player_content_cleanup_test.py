#!/usr/bin/env python3
"""The player program under a management server that assigns it no content group: the data
folder is cleared of what the player does not keep there, while the player's instance lock and
the web engine's storage stay, so a second player on the same folders is still refused.

Usage: player_content_cleanup_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, fail, wait_for  # noqa: E402


def main():
    player = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-content-cleanup-")
    server = None
    process = None
    try:
        home = os.path.join(work, "home")
        keys = os.path.join(home, "config", "keys")
        os.makedirs(keys)
        shutil.copy(os.path.join(SOURCE, "tests", "fixtures", "heartbeat", "player_test_key.pem"),
                    os.path.join(keys, "HeartBeat.key"))
        os.chmod(os.path.join(keys, "HeartBeat.key"), 0o600)
        managed = os.path.join(work, "managed.json")
        with open(managed, "w", encoding="utf-8") as f:
            json.dump({"MDMSerial": "CLEANUP-E2E"}, f)
        os.chmod(managed, 0o600)

        script = os.path.join(work, "script.json")
        with open(script, "w", encoding="utf-8") as f:
            json.dump({"answers": [{"payload": {"registration_status": 1, "heartbeat_frequency": 1,
                                                "contentgroups": [], "tasks": []}}]}, f)
        log = os.path.join(work, "requests.jsonl")
        port_file = os.path.join(work, "port")
        server = subprocess.Popen(["/usr/bin/python3", os.path.join(SOURCE, "tests", "server", "fake_management_server.py"),
                                   "--port-file", port_file, "--script", script, "--log", log],
                                  stdout=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(port_file), 20):
            fail("the fake server did not start")
        with open(port_file, encoding="utf-8") as f:
            port = int(f.read())
        with open(os.path.join(home, "config", "settings.json"), "w", encoding="utf-8") as f:
            json.dump({"serverHost": "http://127.0.0.1:%d" % port, "RegisteredBefore": True,
                       "playerisRegistered": True}, f)

        # What a player that showed web pages keeps, and what no player keeps.
        data = os.path.join(home, "data")
        cookies = os.path.join(data, "web", "web", "Cookies")
        os.makedirs(os.path.dirname(cookies))
        open(cookies, "wb").close()
        stray = os.path.join(data, "stray.zip")
        open(stray, "wb").close()
        os.makedirs(os.path.join(data, "stray-folder"))

        env = dict(os.environ, OBLANTO_HOME=home, OBLANTO_MANAGED_CONFIG=managed, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=os.path.join(work, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        stderr = os.path.join(work, "stderr")
        process = subprocess.Popen([player], env=env, stdout=subprocess.DEVNULL, stderr=open(stderr, "wb"))

        def verified_beats():
            if not os.path.exists(log):
                return 0
            with open(log, encoding="utf-8") as f:
                return sum(1 for line in f if json.loads(line).get("path") == "/1.0/heartbeat"
                           and json.loads(line).get("verified"))

        if not wait_for(lambda: not os.path.exists(stray) and not os.path.exists(os.path.join(data, "stray-folder")), 90):
            fail("the data folder was not cleaned: %s" % sorted(os.listdir(data)), stderr)
        # A few more answers without a group: each cleans again.
        beats = verified_beats()
        if not wait_for(lambda: verified_beats() >= beats + 2, 60):
            fail("the heartbeats stopped", stderr)
        left = sorted(os.listdir(data))
        if "oblanto.lock" not in left:
            fail("the instance lock was removed: %s" % left, stderr)
        if not os.path.exists(cookies):
            fail("the web engine's storage was removed: %s" % left, stderr)

        second = subprocess.run([player], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        if second.returncode != 1 or ("another player is running (process %d" % process.pid).encode() not in second.stderr:
            fail("a second player was not refused: %d %r" % (second.returncode, second.stderr[-500:]), stderr)

        process.send_signal(signal.SIGTERM)
        try:
            status = process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail("the player did not end within 30 s of SIGTERM", stderr)
        process = None
        if status != 0:
            fail("the player ended with %d" % status, stderr)
        print("no content group: the data folder cleaned down to %s, a second player refused" % left)
    finally:
        if process:
            process.kill()
            process.wait()
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
