#!/usr/bin/env python3
"""The player program against the fake management server where texts, keys and kills could leave
it silent or trusting the wrong server:

  utf8    an object store that answers a download with an error text that is not UTF-8: the task
          reports it (as valid text) and the heartbeats go on, each verified by the server;
  pin     a pinned server key that cannot be read: answers signed by another key (and bringing
          that key along) are never acted on, and every heartbeat says why in the log;
  move    a SIGKILL inside the server move (after the new server was tested, while the old one
          hears of the move) and another after the switch: the player still verifies the old
          server after the first, and the new one after the second.

Usage: player_trust_faults_test.py <oblanto binary> utf8|pin|move   (under tests/support/with-xvfb)
"""

import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import FakeServer, Player, answer, fail, wait_for  # noqa: E402

NOW = time.time() * 1000


def task(uuid, tasktype, offset, **fields):
    return dict({"uuid": uuid, "tasktype": tasktype, "taskdone": 0, "date": NOW + offset}, **fields)


def ended(server, uuid, limit, stderr):
    state = wait_for(lambda: (server.reported(uuid) or {}).get("taskdone", 0) != 0 and server.reported(uuid), limit)
    if not state:
        fail("%s was not reported ended: %s" % (uuid, json.dumps(server.reported(uuid))), stderr)
    return state


def object_store_error_text(binary, work):
    """The store lists nothing but answers 503 with bytes that are not UTF-8 in its message."""
    server = FakeServer(os.path.join(work, "server"))
    bad = b"<Error><Code>SlowDown</Code><Message>Reduce your rate \xff\xfe\xc3 now</Message></Error>"
    credentials = {"key": "K", "secret": "S", "token": "T", "region": "eu-central-1", "folder": "groups/G2",
                   "bucket": "content",
                   "expires": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(time.time() + 86400))}
    server.set_script({
        "routes": {"/1.0/s3credentials/": [{"status": 200, "payload": credentials}]},
        "get_routes": {"/content/groups/G2/timestamp": [{"status": 200, "body": "v1"}],
                       "/content": [{"status": 503, "body_hex": bad.hex(), "content_type": "application/xml"}]},
        "answers": [answer([task("dl-1", "contentdownload", 0, taskid="G2", definition={})], contentgroups=["G2"])]})
    # The management server plays the object store here: s3rver cannot be made to answer such bytes.
    player = Player(binary, work, server.url, extra_env={"OBLANTO_S3_ENDPOINT": server.url})
    try:
        player.start()
        quoted = lambda: any("Error while downloading object store answered 503 SlowDown" in
                             ((b["heartbeat"].get("tasks") or {}).get("dl-1") or {}).get("message", "")
                             for b in server.beats())
        if not wait_for(quoted, 90):
            fail("no heartbeat carried the download error: %s" % json.dumps(server.reported("dl-1")), player.stderr)
        first = next(i for i, b in enumerate(server.beats())
                     if "503" in ((b["heartbeat"].get("tasks") or {}).get("dl-1") or {}).get("message", ""))
        message = server.beats()[first]["heartbeat"]["tasks"]["dl-1"]["message"]
        if "Reduce your rate \ufffd\ufffd\ufffd now" not in message:
            fail("the error text did not arrive as valid text: %r" % message)
        # The heartbeat goes on after it, every beat signed and verified.
        if not wait_for(lambda: len(server.beats()) >= first + 4, 60):
            fail("the heartbeat stopped after the download error (%d beats)" % len(server.beats()), player.stderr)
        if not all(b["verified"] for b in server.beats()):
            fail("a heartbeat was not verified by the server")
        if player.stop() != 0:
            fail("the player did not end in order", player.stderr)
        print("an object-store error text that is not UTF-8 went out as valid text; the heartbeat went on")
    finally:
        player.kill()
        server.stop()


def unreadable_pinned_key(binary, work):
    server = FakeServer(os.path.join(work, "server"))
    # Signed with the server's own key, which the answer brings along: trusting it on first use
    # would run the task.
    server.set_script({"answers": [answer([task("info-1", "showsysteminfo", 0)])]})
    player = Player(binary, work, server.url, managed={"ServerPublicKey": "-----BEGIN PUBLIC KEY-----\nbm90IGEga2V5\n"
                                                                           "-----END PUBLIC KEY-----"})
    try:
        player.start()
        # Nothing is adopted, so the interval stays at its 30 s: two beats take that long.
        if not wait_for(lambda: len(server.beats()) >= 2, 120):
            fail("fewer than two heartbeats: %d" % len(server.beats()), player.stderr)
        time.sleep(2)  # room for a task that should not run
        if server.reported("info-1"):
            fail("a task of an answer that could not be verified ran: %s" % json.dumps(server.reported("info-1")))
        settings = player.settings()
        if "lastSuccessfulHeartbeat" in settings or os.path.exists(
                os.path.join(player.home, "config", "keys", "oblanto.ServerPublicKey.pub")):
            fail("the answer was taken for verified: %s" % json.dumps(settings))
        said = player.log_text().count("the pinned server key cannot be read")
        if said < 2:
            fail("the log does not say at each beat that no answer is trusted (%d times)" % said, player.stderr)
        player.stop()
        print("an unreadable pinned key trusted no answer and said so at each beat")
    finally:
        player.kill()
        server.stop()


def kills_during_a_server_move(binary, work):
    old = FakeServer(os.path.join(work, "old"))
    new = FakeServer(os.path.join(work, "new"))
    move = task("mv", "setheartbeaturl", 0, definition={"heartbeatUrl": new.url})
    # The old server takes its time with the heartbeat that tells it of the move: the player waits
    # inside the move, tested but not switched, and is killed there.
    old.set_script({"answers": [answer([move], delay=60, delay_when_reported=["mv"])]})
    new.set_script({"answers": [answer()]})
    player = Player(binary, work, old.url)
    try:
        player.start()
        told = lambda: any(((b["heartbeat"].get("tasks") or {}).get("mv") or {}).get("taskdone") == 1 for b in old.beats())
        if not wait_for(lambda: new.beats() and told(), 90):
            fail("the move did not get to the old server's answer (new: %d beats)" % len(new.beats()), player.stderr)
        player.kill()
        if player.settings().get("serverHost") != old.url:
            fail("the address changed before the move was done: %s" % player.settings().get("serverHost"))

        # Restarted: the old server's answers still verify, so its next task runs.
        old.set_script({"epoch": 2, "answers": [answer([task("info-1", "showsysteminfo", 10)])]})
        player.start()
        done = ended(old, "info-1", 90, player.stderr)
        if done.get("taskdone") != 1:
            fail("after the kill the old server's task ended as %s" % json.dumps(done), player.stderr)

        # The move again; this time it is killed after the switch, before the new server answered.
        new_beats = len(new.beats())
        new.set_script({"epoch": 2, "answers": [answer(), answer(delay=60)]})  # the test beat, then late
        old.set_script({"epoch": 3,
                        "answers": [answer([task("mv-2", "setheartbeaturl", 20, definition={"heartbeatUrl": new.url})])]})
        switched = lambda: player.settings().get("serverHost") == new.url and len(new.beats()) >= new_beats + 2
        if not wait_for(switched, 90):
            fail("the player did not switch to the new server", player.stderr)
        player.kill()
        new.set_script({"epoch": 3, "answers": [answer([task("info-2", "showsysteminfo", 30)])]})
        player.start()
        done = ended(new, "info-2", 90, player.stderr)
        if done.get("taskdone") != 1:
            fail("after the second kill the new server's task ended as %s" % json.dumps(done), player.stderr)
        if os.path.exists(os.path.join(player.home, "config", "keys", "serverMove.json")):
            fail("the move is still on record after the new server answered verifiably")
        if not all(b["verified"] for b in new.beats()):
            fail("a heartbeat to the new server was not signed by the player")
        player.stop()
        print("killed inside the server move and after it: the player verified the old, then the new server")
    finally:
        player.kill()
        old.stop()
        new.stop()


def main():
    binary, scenario = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="oblanto-trust-faults-")
    try:
        {"utf8": object_store_error_text, "pin": unreadable_pinned_key, "move": kills_during_a_server_move}[scenario](
            binary, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
