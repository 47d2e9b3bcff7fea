"""Two players of one world-sync group on one X server that share no network: namespace S holds
the object store (s3rver), A the master with the management server giving out the sync
credentials, B the slave, each of A and B joined to S by a veth pair of its own and S forwarding
nothing, so no datagram passes between A and B. A uploads its document about every second (two
reads a second apart show two uuids), B follows A's slides through the store while socat in B
hears no datagram; the local API's sync?id= with an empty identifier stops B's watchdog, another
one set again follows; A killed, B leaves sync 12 s after the master's last upload.

    world_sync_players_test.py <oblanto>
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sync_players  # noqa: E402
from sync_players import FrameLog, Namespaces  # noqa: E402

import player_harness  # noqa: E402
from player_harness import end_processes, fail, wait_for  # noqa: E402

LEFT = "No Connection to Master for 12 Seconds"
SERIAL = "WORLD-A"


def skip(message):
    print("SKIP:", message)
    sys.exit(77)


def curl(ns, letter, url):
    r = subprocess.run(ns.exec_prefix(letter) + ["curl", "-s", "--max-time", "20", url], capture_output=True)
    return r.stdout


def api(ns, path):
    r = subprocess.run(ns.exec_prefix("b") + ["curl", "-s", "--max-time", "20", "-o", "/dev/null", "-w", "%{http_code}",
                                              "http://127.0.0.1:8005" + path], capture_output=True)
    return int(r.stdout or 0)


def followed(master, slave, since):
    """Changes of the slave made by the master's announcements after `since`."""
    return [p for p in sync_players.paired_by_cause(FrameLog(master.frame_log), FrameLog(slave.frame_log))
            if p[2] > since]


def main():
    binary = sys.argv[1]
    if os.geteuid() != 0:
        skip("network namespaces need root")
    for tool in ("ip", "socat", "curl"):
        if not shutil.which(tool):
            fail("%s is not installed (scripts/install-deps)" % tool)
    work = tempfile.mkdtemp(prefix="oblanto-world-")
    ns = Namespaces(["s", "a", "b"], separate=True)
    processes = []
    a = b = None
    try:
        store, endpoint = player_harness.start_s3rver(os.path.join(work, "s3"), address="0.0.0.0",
                                                      prefix=ns.exec_prefix("s"), bucket="sync")
        processes.append(store)
        port = endpoint.rsplit(":", 1)[1]
        for_a = "http://%s:%s" % (ns.hub_addresses["a"], port)
        for_b = "http://%s:%s" % (ns.hub_addresses["b"], port)
        expires = time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(time.time() + 86400))
        credentials = {"key": "S3RVER", "secret": "S3RVER", "token": "SESSION-TOKEN", "expires": expires}
        # The management server's sync route in A, for the master's credentials; it answers nothing
        # else, so neither player registers and both play their default content.
        folder = os.path.join(work, "credentials")
        os.makedirs(folder)
        player_key = os.path.join(folder, "player.pub")
        subprocess.run(["openssl", "rsa", "-in", os.path.join(player_harness.SOURCE, "tests", "fixtures", "heartbeat",
                                                               "player_test_key.pem"),
                        "-RSAPublicKey_out", "-out", player_key], check=True, capture_output=True)
        script = os.path.join(folder, "script.json")
        player_harness.write_json(script, {"/1.0/synccredentials/": [{"status": 200, "payload": credentials}]})
        port_file = os.path.join(folder, "port")
        server = subprocess.Popen(ns.exec_prefix("a") + [
            "/usr/bin/python3", os.path.join(player_harness.SOURCE, "tests", "content", "fake_credentials_server.py"),
            "--port-file", port_file, "--script", script, "--log", os.path.join(folder, "requests.jsonl"),
            "--player-key", player_key])
        processes.append(server)
        if not wait_for(lambda: os.path.exists(port_file), 30):
            fail("the credentials server did not start")
        with open(port_file, encoding="utf-8") as f:
            server_url = "http://127.0.0.1:%s" % f.read().strip()
        # A datagram reaching B would show here.
        heard = os.path.join(work, "heard.bin")
        listener = subprocess.Popen(ns.exec_prefix("b") + [
            "socat", "-u", "UDP4-RECV:48500,ip-add-membership=239.255.1.10:0.0.0.0,reuseaddr", "CREATE:" + heard])
        processes.append(listener)

        content = sync_players.content_copy(work, seconds=3)
        a = sync_players.make_player(
            binary, os.path.join(work, "a"), ns.names["a"],
            sync_players.sync_settings(True, identifier=SERIAL, sync_world=True, sync_download_frequency=1.0,
                                       serverHost=server_url),
            content, managed={"MDMSerial": SERIAL, "worldSync.bucket": "sync", "worldSync.region": "us-east-1",
                              "worldSync.endpoint": for_a, "worldSync.allowPlainHttp": True})
        b = sync_players.make_player(
            binary, os.path.join(work, "b"), ns.names["b"],
            sync_players.sync_settings(False, identifier=SERIAL, window=(490, 0, 480, 270), sync_world=True,
                                       sync_download_frequency=1.0),
            content, managed={"MDMSerial": "WORLD-B", "worldSync.readBase": for_b + "/sync/",
                              "worldSync.allowPlainHttp": True})
        a.start()
        b.start()

        # The document, read in S twice a second apart: two uploads.
        url = "http://127.0.0.1:%s/sync/player/%s/worldSync.json" % (port, SERIAL)

        def document():
            try:
                return json.loads(curl(ns, "s", url))
            except ValueError:
                return None
        if not wait_for(lambda: (document() or {}).get("uuid"), 90):
            fail("no document in the store after 90 s", a.stderr)
        # An upload still under way holds back the next, and a loaded machine's store can take longer
        # than a second to answer: of ten pairs of reads a second apart, one must show two uuids.
        for _ in range(10):
            first = (document() or {}).get("uuid")
            time.sleep(1.0)  # the interval between the two reads is what the check is about
            second = (document() or {}).get("uuid")
            if first and second and second != first:
                break
        else:
            fail("the document did not change within a second in ten tries: %r, %r" % (first, second), a.stderr)
        print("uploads %s, then %s" % (first, second))

        # B follows A's slide changes through the store alone.
        since = time.monotonic()
        if not wait_for(lambda: len(followed(a, b, since)) >= 5, 120):
            fail("the slave followed %d changes of the master" % len(followed(a, b, since)), b.stderr)
        pairs = followed(a, b, since)
        skews = [abs(t_b - t_a) * 1000 for _, t_a, t_b in pairs]
        print("followed %d changes, skew p50 %.0f ms" % (len(pairs), sync_players.percentile(skews, 50)))
        # In step, not a status behind: one made before the slave's change does not replace it.
        if sync_players.percentile(skews, 50) > 500:
            fail("the slave's changes came %r s after the master's" % [round(t_b - t_a, 3) for _, t_a, t_b in pairs])

        # An empty identifier: no reading, no watchdog, so no leaving; then the master's again.
        if api(ns, "/sync?id=") != 200:
            fail("sync?id= did not answer 200", b.stderr)
        quiet = time.monotonic()
        left_before = b.log_text().count(LEFT)
        time.sleep(15)  # longer than the watchdog: what must not come is the point
        if b.log_text().count(LEFT) != left_before:
            fail("the slave's watchdog ran on with an empty identifier", b.stderr)
        # A change the slave had scheduled before may still come on a loaded machine.
        if followed(a, b, quiet + 4):
            fail("the slave followed with an empty identifier", b.stderr)
        if api(ns, "/sync?id=" + SERIAL) != 200:
            fail("sync?id=%s did not answer 200" % SERIAL, b.stderr)
        back = time.monotonic()
        if not wait_for(lambda: len(followed(a, b, back)) >= 2, 60):
            fail("the slave did not follow again", b.stderr)

        # The master gone: the slave leaves 12 s after the last document it applied.
        left_before = b.log_text().count(LEFT)
        a.kill()
        killed = time.monotonic()
        killed_at = time.time()
        # The slave's last document is at best the store's last one, made `age` seconds before the
        # kill; a loaded store answers late, so uploads and polls can lag a second or two behind.
        last = (document() or {}).get("timestamp")
        age = killed_at - last if isinstance(last, (int, float)) else 0.0
        if not wait_for(lambda: b.log_text().count(LEFT) > left_before, 60):
            fail("the slave did not leave its stopped master", b.stderr)
        silence = time.monotonic() - killed
        earliest = min(10.0, 12.0 - age - 2.5)
        if not earliest <= silence <= 40.0:
            fail("the slave left %.1f s after the master stopped, expected about 12 s after its last document, "
                 "made %.1f s before (master restarts: %d)" % (
                     silence, age, a.log_text().count("no world-sync upload succeeded")), b.stderr)
        print("left the master %.1f s after it stopped, its last document %.1f s old" % (silence, age))
        if os.path.exists(heard) and os.path.getsize(heard) > 0:
            fail("a datagram reached the slave's namespace")
        if b.stop() != 0:
            fail("the slave did not end cleanly", b.stderr)
        print("PASS")
    finally:
        end_processes(*processes)
        for p in (a, b):
            if p and p.process:
                p.kill()
        ns.remove()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
