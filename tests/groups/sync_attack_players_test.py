"""A host of the slave's network that plays master, each in a network namespace of its own, the
slave on an X server: announcements an hour ahead naming every slide do not stop its slide loop; a
flood of them at 10,000 a second for 15 s leaves its memory within 150 MB of where it was, its
slides changing and its log a few lines longer; and with a group key, a signed message stamped
100 s ahead and sent again 125 s later is not obeyed twice.

    sync_attack_players_test.py <oblanto>
"""

import base64
import hashlib
import hmac
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_sync_peer  # noqa: E402
import sync_players  # noqa: E402
from sync_players import FrameLog, Namespaces  # noqa: E402

from player_harness import fail, wait_for  # noqa: E402

SLIDES = ["n%d" % i for i in range(1, 11)]
KEY = bytes(range(32))


def skip(message):
    print("SKIP:", message)
    sys.exit(77)


def own_changes(player, since):
    return [s for s in FrameLog(player.frame_log).slides if s[0] > since]


def resident_mb(player):
    with open("/proc/%d/status" % player.process.pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def signed(encoded):
    """The message with the tag of the group key in its field 100, as a master with the key sends it."""
    tag = hmac.new(KEY, encoded, hashlib.sha256).digest()
    return encoded + bytes([0xA2, 0x06, 32]) + tag


class Sender:
    """Sends to the sync group from the attacker's namespace, by this script run there."""

    def __init__(self, ns):
        self.ns = ns

    def send_all(self, datagrams, per_second=None, seconds=None):
        script = os.path.join(tempfile.mkdtemp(prefix="sync-attack-"), "datagrams")
        with open(script, "wb") as f:
            for d in datagrams:
                f.write(len(d).to_bytes(4, "big") + d)
        command = self.ns.exec_prefix("a") + [sys.executable, os.path.abspath(__file__), "--send", script,
                                              str(per_second or 0), str(seconds or 0)]
        subprocess.run(command, check=True, timeout=120)
        shutil.rmtree(os.path.dirname(script), ignore_errors=True)


def send_main(path, per_second, seconds):
    """In the attacker's namespace: the datagrams of the file, once, or round and round at the rate
    for the time."""
    datagrams = []
    with open(path, "rb") as f:
        data = f.read()
    i = 0
    while i < len(data):
        n = int.from_bytes(data[i:i + 4], "big")
        datagrams.append(data[i + 4:i + 4 + n])
        i += 4 + n
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    group = ("239.255.1.10", 48500)
    if per_second <= 0:
        for d in datagrams:
            sock.sendto(d, group)
        return
    end = time.monotonic() + seconds
    sent = 0
    start = time.monotonic()
    while time.monotonic() < end:
        for _ in range(100):
            sock.sendto(datagrams[sent % len(datagrams)], group)
            sent += 1
        ahead = sent / per_second - (time.monotonic() - start)
        if ahead > 0:
            time.sleep(ahead)
    print("sent %d" % sent)


def announcements(pb, rounds=1):
    """replace_composition an hour ahead from every slide."""
    out = []
    for r in range(rounds):
        for source in SLIDES:
            out.append(fake_sync_peer.build(pb, {"action": "replace_composition", "syncid": SLIDES[(r + 1) % 10],
                                                 "from_id": source, "timecode": 3599.0, "identifier": "demo",
                                                 "timestamp": time.time() + 3599}))
    return out


def main():
    binary = sys.argv[1]
    if os.geteuid() != 0:
        skip("network namespaces need root")
    pb = fake_sync_peer.generated_module()
    work = tempfile.mkdtemp(prefix="oblanto-sync-attack-")
    ns = Namespaces(["a", "b"])
    b = None
    try:
        content = sync_players.content_copy(work, seconds=2)
        b = sync_players.make_player(binary, os.path.join(work, "b"), ns.names["b"],
                                     sync_players.sync_settings(False), content)
        b.start()
        if not wait_for(lambda: len(own_changes(b, 0)) >= 3, 90):
            fail("the slave did not play its slides", b.stderr)
        sender = Sender(ns)

        # Five (here ten) datagrams, one from each slide, announcing a change an hour ahead.
        burst = time.monotonic()
        sender.send_all(announcements(pb))
        if not wait_for(lambda: len(own_changes(b, burst)) >= 4, 60):
            fail("after the announcements the slave changed slides %d times in 60 s" % len(own_changes(b, burst)),
                 b.stderr)
        print("slides changed %d times after the burst" % len(own_changes(b, burst)))

        # The flood: 10,000 a second for 15 s.
        lines_before = b.log_text().count("\n")
        before = resident_mb(b)
        flood = time.monotonic()
        sender.send_all(announcements(pb, 100), per_second=10000, seconds=15)
        after_flood = time.monotonic()
        if not wait_for(lambda: len(own_changes(b, after_flood)) >= 3, 60):
            fail("after the flood the slave changed slides %d times in 60 s" % len(own_changes(b, after_flood)),
                 b.stderr)
        wait_for(lambda: resident_mb(b) - before < 150, 30)
        grown = resident_mb(b) - before
        written = b.log_text().count("\n") - lines_before
        print("flood: %.0f MB resident before, %.0f MB grown, %d log lines, %d slide changes during it"
              % (before, grown, written, len([s for s in own_changes(b, flood) if s[0] < after_flood])))
        if grown >= 150:
            fail("the flood left the slave %.0f MB larger" % grown, b.stderr)
        if written > 1000:
            fail("the flood wrote %d log lines" % written, b.stderr)
        if b.stop() != 0:
            fail("the slave did not end cleanly", b.stderr)

        # With a group key: a signed message stamped 100 s ahead, sent again 125 s later.
        b = sync_players.make_player(binary, os.path.join(work, "keyed"), ns.names["b"],
                                     sync_players.sync_settings(False), content,
                                     managed={"sync.groupKey": base64.b64encode(KEY).decode()})
        b.start()
        if not wait_for(lambda: len(own_changes(b, 0)) >= 3, 90):
            fail("the keyed slave did not play its slides", b.stderr)
        cause = str(uuid.uuid4()).upper()
        play = signed(fake_sync_peer.build(pb, {"action": "play_composition", "syncid": "n7", "timecode": 0.5,
                                                "identifier": "demo", "clock": time.time() + 100, "uuid": cause,
                                                "statusid": ["MANUEL PLAY"]}))
        sender.send_all([play])

        def obeyed():
            return len([s for s in FrameLog(b.frame_log).slides if s[2] == cause])
        if not wait_for(lambda: obeyed() >= 1, 30):
            fail("the keyed slave did not obey the signed message", b.stderr)
        time.sleep(125)
        replay = time.monotonic()
        sender.send_all([play])
        time.sleep(5)
        if obeyed() != 1:
            fail("the signed message was obeyed %d times, the last %.1f s after it was sent again"
                 % (obeyed(), FrameLog(b.frame_log).slides[-1][0] - replay), b.stderr)
        b.stop()
        print("PASS")
    finally:
        if b and b.process:
            b.kill()
        ns.remove()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--send":
        send_main(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
    else:
        main()
