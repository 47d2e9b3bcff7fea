#!/usr/bin/env python3
"""The player program itself against the fake management server and s3rver: a content-download
task brings a group into "live" and the running playback loads it (a play task then finds its
program); the playback tasks report the states the running playback made; a changed object is
all that moves the second time; SIGTERM still ends the player in order.

Usage: player_binary_tasks_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, fail, put_object, start_s3rver, wait_for  # noqa: E402


def main():
    player = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-binary-tasks-")
    server = None
    process = None
    store = None
    try:
        home = os.path.join(work, "home")
        keys = os.path.join(home, "config", "keys")
        os.makedirs(keys)
        shutil.copy(os.path.join(SOURCE, "tests", "fixtures", "heartbeat", "player_test_key.pem"),
                    os.path.join(keys, "HeartBeat.key"))
        os.chmod(os.path.join(keys, "HeartBeat.key"), 0o600)
        managed = os.path.join(work, "managed.json")
        with open(managed, "w", encoding="utf-8") as f:
            json.dump({"MDMSerial": "BINARY-E2E"}, f)
        os.chmod(managed, 0o600)

        # The shipped group, as group "G2" in the object store, with its timestamp object.
        store, endpoint = start_s3rver(os.path.join(work, "s3"))
        group = os.path.join(os.environ["OBLANTO_BINARY_DIR"], "share", "oblanto", "DefaultContent", "welcome")
        extra = os.path.join(work, "notes.txt")
        with open(extra, "w", encoding="utf-8") as f:
            f.write("first notes")
        stamp = os.path.join(work, "timestamp")
        with open(stamp, "w", encoding="utf-8") as f:
            f.write("v1")
        total = 0
        for folder, _, names in os.walk(group):
            for name in names:
                path = os.path.join(folder, name)
                put_object(endpoint, "groups/G2/" + os.path.relpath(path, group), path)
                total += os.path.getsize(path)
        put_object(endpoint, "groups/G2/notes.txt", extra)
        put_object(endpoint, "groups/G2/timestamp", stamp)
        total += len("first notes") + len("v1")
        credentials = {"key": "S3RVER", "secret": "S3RVER", "token": "SESSION-TOKEN",
                       "expires": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(time.time() + 86400)),
                       "region": "eu-central-1", "folder": "groups/G2", "bucket": "content"}
        routes = {"/1.0/s3credentials/": [{"status": 200, "payload": credentials}]}

        now = time.time() * 1000

        def answer(tasks):
            with open(script + ".tmp", "w", encoding="utf-8") as f:
                json.dump({"routes": routes, "answers": [{"payload": {
                    "registration_status": 1, "heartbeat_frequency": 1, "contentgroups": ["G2"], "tasks": tasks}}]}, f)
            os.rename(script + ".tmp", script)

        download = {"uuid": "dl-1", "tasktype": "contentdownload", "taskid": "G2", "taskdone": 0, "date": now,
                    "definition": {}}
        tasks = [
            {"uuid": "play-1", "tasktype": "play", "taskdone": 0, "date": now + 1,
             "definition": {"id": "default-program"}},
            {"uuid": "play-2", "tasktype": "play", "taskdone": 0, "date": now + 2,
             "definition": {"id": "no-such-group"}},
            {"uuid": "info-1", "tasktype": "showsysteminfo", "taskdone": 0, "date": now + 3},
            {"uuid": "sched-1", "tasktype": "activatescheduler", "taskdone": 0, "date": now + 4},
            {"uuid": "stop-1", "tasktype": "stop", "taskdone": 0, "date": now + 5},
            # The screens can be grabbed under X: the next heartbeat carries a picture. The
            # schedule's server cannot be reached.
            {"uuid": "shot-1", "tasktype": "screenshot", "taskdone": 0, "date": now + 6},
            {"uuid": "onoff-1", "tasktype": "updateonoffschedules", "taskdone": 0, "date": now + 7,
             "definition": {"url": "http://127.0.0.1:9/onoff"}},
        ]
        script = os.path.join(work, "script.json")
        answer([download])
        log = os.path.join(work, "requests.jsonl")
        port_file = os.path.join(work, "port")
        server = subprocess.Popen(["/usr/bin/python3", os.path.join(SOURCE, "tests", "server", "fake_management_server.py"),
                                   "--port-file", port_file, "--script", script, "--log", log],
                                  stdout=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(port_file), 20):
            fail("the fake server did not start")
        with open(port_file, encoding="utf-8") as f:
            port = int(f.read())
        os.makedirs(os.path.join(home, "config"), exist_ok=True)
        with open(os.path.join(home, "config", "settings.json"), "w", encoding="utf-8") as f:
            json.dump({"serverHost": "http://127.0.0.1:%d" % port, "RegisteredBefore": True,
                       "playerisRegistered": True}, f)

        env = dict(os.environ, OBLANTO_HOME=home, OBLANTO_MANAGED_CONFIG=managed, QT_QPA_PLATFORM="xcb",
                   OBLANTO_S3_ENDPOINT=endpoint,
                   XDG_RUNTIME_DIR=os.path.join(work, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        stderr = os.path.join(work, "stderr")
        # A player killed while it took its lock left the lock file empty: that keeps nobody out.
        os.makedirs(os.path.join(home, "data"), exist_ok=True)
        open(os.path.join(home, "data", "oblanto.lock"), "wb").close()
        process = subprocess.Popen([player], env=env, stdout=subprocess.DEVNULL, stderr=open(stderr, "wb"))

        def beats():
            out = []
            if os.path.exists(log):
                with open(log, encoding="utf-8") as f:
                    for line in f:
                        entry = json.loads(line)
                        if entry.get("path") == "/1.0/heartbeat" and entry.get("heartbeat"):
                            out.append(entry)
            return out

        def reported(uuid):
            state = None
            for beat in beats():
                state = (beat["heartbeat"].get("tasks") or {}).get(uuid, state)
            return state

        def final(uuid, limit=60):
            state = wait_for(lambda: (reported(uuid) or {}).get("taskdone", 0) != 0 and reported(uuid), limit)
            if not state:
                fail("%s did not end: %s" % (uuid, json.dumps(reported(uuid))), stderr)
            return state

        done = final("dl-1")
        if done.get("message") != "Done syncing and copying" or done.get("taskdone") != 1:
            fail("the download ended as " + json.dumps(done), stderr)
        if done.get("bytes_total") != total or done.get("bytes_downloaded") != total:
            fail("the download moved %s of %s bytes, not %d" % (done.get("bytes_downloaded"), done.get("bytes_total"), total))
        # A second player on the same folders is refused while the first runs, and names it.
        second = subprocess.run([player], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        if second.returncode != 1 or ("another player is running (process %d" % process.pid).encode() not in second.stderr:
            fail("a second player was not refused: %d %r" % (second.returncode, second.stderr[-500:]), stderr)

        live = os.path.join(home, "data", "live", "G2")
        with open(os.path.join(live, "index.xml"), "rb") as a, open(os.path.join(group, "index.xml"), "rb") as b:
            if a.read() != b.read():
                fail("live/G2/index.xml is not the stored object")

        # The playback tasks: the play by id finds the downloaded group's program.
        answer(tasks)
        expected = {
            "play-1": ("started playlist with id: default-program", 1),
            "play-2": ("Failed to start playlist with id: no-such-group", 2),
            "info-1": ("Activated infobar", 1),
            "sched-1": ("Activated scheduler", 1),
            "stop-1": ("stopped playback", 1),
            "shot-1": ("handled Screenshot", 1),
            "onoff-1": ("Failed to update OnOff schedule: ", 2),
        }
        ended = lambda: all((reported(u) or {}).get("taskdone", 0) != 0 for u in expected)
        if not wait_for(ended, 60):
            fail("not every task ended: " + json.dumps({u: reported(u) for u in expected}), stderr)
        for uuid, (message, done) in expected.items():
            state = reported(uuid)
            # The schedule's failure ends with the network's own words.
            said = state.get("message") or ""
            if (said != message and not (uuid == "onoff-1" and said.startswith(message))) or state.get("taskdone") != done:
                fail("%s reported %s, not %r (%d)" % (uuid, json.dumps(state), message, done))
        def screenshots():
            return [p for b in beats() for p in b.get("parts") or [] if p.get("name") == "screenshot"]
        if not wait_for(lambda: screenshots(), 30):
            fail("no heartbeat carried a screenshot", stderr)
        for shot in screenshots():
            size = shot.get("jpeg_size")
            if not size or size[0] > 520 or size[1] > 292:
                fail("the screenshot is no JPEG within 520 x 292: %r" % (shot,))
        if not all(b["verified"] for b in beats()):
            fail("a heartbeat was not signed by the player key")
        # The info bar's state is kept and mirrored by the monitoring section.
        if not wait_for(lambda: any(b["heartbeat"].get("infobar") is True for b in beats()), 20):
            fail("no heartbeat says the info bar shows")

        # One object changes: it and the timestamp are all that move.
        with open(extra, "w", encoding="utf-8") as f:
            f.write("the second notes")
        with open(stamp, "w", encoding="utf-8") as f:
            f.write("v22")
        put_object(endpoint, "groups/G2/notes.txt", extra)
        put_object(endpoint, "groups/G2/timestamp", stamp)
        answer([dict(download, uuid="dl-2", date=now + 10)])
        again = final("dl-2")
        if again.get("taskdone") != 1 or again.get("bytes_total") != len("the second notes") + len("v22"):
            fail("the second download was " + json.dumps(again), stderr)
        with open(os.path.join(live, "notes.txt"), encoding="utf-8") as f:
            if f.read() != "the second notes":
                fail("live/G2/notes.txt was not replaced")

        process.send_signal(signal.SIGTERM)
        try:
            status = process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail("the player did not end within 30 s of SIGTERM", stderr)
        process = None
        if status != 0:
            fail("the player ended with %d" % status, stderr)
        print("content downloaded and played, tasks reported as the running player made them; orderly stop")
    finally:
        if process:
            process.kill()
            process.wait()
        if server:
            server.terminate()
            server.wait()
        if store:
            store.terminate()
            store.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
